/*
 * Installs itself on the application object, so it sees a key press before the widget it is meant
 * for and can swallow Enter for one window.
 */
#include "corvane/devsettings/key_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace corvane::devsettings {

EnterKeyFilter::EnterKeyFilter(QWidget* window) : QObject(window), window_(window) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

EnterKeyFilter::~EnterKeyFilter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool EnterKeyFilter::IsSwallowedKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool EnterKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !window_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // window() gives the nearest top-level widget, so a separate dialog opened from this window
    // keeps its Enter.
    if (!widget || widget->window() != window_) return false;
    if (!IsSwallowedKey(static_cast<QKeyEvent*>(event)->key())) return false;
    window_->update();
    return true;
}

}  // namespace corvane::devsettings
