/*
 * Walks the widgets below a root and reports those a person could operate but a screen reader
 * could not name. Type, ownership by another control, visibility and enabled state filter the list
 * before SpokenName is asked.
 */
#include "corvane/controls/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QWidget>

#include "corvane/controls/bitmap_slider.h"
#include "corvane/controls/round_button_ctrl.h"

namespace corvane::controls {
namespace {

// qobject_cast also matches subclasses, so a button derived from QAbstractButton counts without
// being listed; a plain label does not.
bool usable_control(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const CBitmapSlider*>(w) ||
           qobject_cast<const CRoundButtonCtrl*>(w);
}

// Parts of another control (a combo box's own edit and list, a spin box's
// edit) are named by that control.
bool inner_part(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
            return true;
        if (p->isWindow()) break;
    }
    return false;
}

}  // namespace

QString SpokenName(const QWidget* widget) {
    if (!widget) return {};
    if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
    // Qt owns the interface, so it must not be deleted here; it may be null for a widget without
    // one.
    QAccessibleInterface* face =
        QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    return face ? face->text(QAccessible::Name) : QString();
}

QStringList ControlsWithoutNames(const QWidget* root) {
    QStringList missing;
    if (!root) return missing;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if `root` were shown, so a window can be
        // checked without opening it.
        if (!usable_control(w) || inner_part(w) || !w->isVisibleTo(root) || !w->isEnabled())
            continue;
        // A name made of spaces alone counts as missing.
        if (SpokenName(w).trimmed().isEmpty())
            missing << (w->objectName().isEmpty()
                            ? QString::fromLatin1(w->metaObject()->className())
                            : w->objectName());
    }
    return missing;
}

}  // namespace corvane::controls
