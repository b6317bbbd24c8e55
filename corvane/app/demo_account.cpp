/*
 * Turns the demonstration account's flag into a refusal of changes and disables widgets by it,
 * skipping null entries and enabling none.
 */
#include "corvane/app/demo_account.h"

#include <QWidget>

#include "corvane/app/shell_state.h"

namespace corvane::app {

bool ChangesRefused() {
    return g_demoAccount.load() != 0;
}

void DisableWhileDemo(std::initializer_list<QWidget*> widgets) {
    if (!ChangesRefused()) return;
    for (QWidget* widget : widgets) {
        if (widget) widget->setEnabled(false);
    }
}

}  // namespace corvane::app
