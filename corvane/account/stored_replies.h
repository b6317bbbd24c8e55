// Tells the GUI thread each time an account exchange has stored its reply,
// so that a reply that comes after its asker went on (a request of the
// sign-in, late) is read when it comes.
#pragma once

#include <QObject>

#include "corvane/account/sppacket.h"

namespace corvane::account {

class StoredReplies : public QObject {
    Q_OBJECT
public:
    // The one notifier, made on first use on the GUI thread; null before
    // the application object exists.
    static StoredReplies* instance();

signals:
    void Stored(corvane::account::AccountRequest request);

private:
    using QObject::QObject;
};

// Any thread: `request`'s reply is in its reply file now. Told on the GUI
// thread from its event loop.
void NoteStoredReply(AccountRequest request);

}  // namespace corvane::account
