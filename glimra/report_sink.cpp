#include "glimra/report_sink.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace glimra {
namespace {

ReportSink& current_sink() {
    static ReportSink sink;
    return sink;
}

void show_message_box(const QString& text) {
    // A box needs a widget application and its thread; without them the text
    // goes to Qt's log so it is not lost.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        qWarning("glimra: %s", qUtf8Printable(text));
        return;
    }
    QMessageBox::information(nullptr, QString(), text);
}

}  // namespace

void set_report_sink(ReportSink sink) {
    current_sink() = std::move(sink);
}

void report(const QString& text) {
    if (current_sink())
        current_sink()(text);
    else
        show_message_box(text);
}

}  // namespace glimra
