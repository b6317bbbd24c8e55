/*
 * Carries word of a stored reply to the GUI thread: NoteStoredReply queues a call on the
 * application object, and that call fetches the notifier and emits Stored.
 */
#include "corvane/account/stored_replies.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace corvane::account {

StoredReplies* StoredReplies::instance() {
    static QPointer<StoredReplies> notifier;
    QCoreApplication* app = QCoreApplication::instance();
    if (!notifier && app && QThread::currentThread() == app->thread())
        notifier = new StoredReplies(app);
    return notifier;
}

void NoteStoredReply(AccountRequest request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Queued even from the GUI thread, so Stored is not emitted inside the caller.
    QMetaObject::invokeMethod(
        app,
        [request] {
            if (StoredReplies* notifier = StoredReplies::instance()) emit notifier->Stored(request);
        },
        Qt::QueuedConnection);
}

}  // namespace corvane::account
