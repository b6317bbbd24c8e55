/*
 * Maps a Qt widget to a Windows window class name, style bits and control id. `describe_widget`
 * answers null with an empty description, otherwise lets `classify_widget` choose name and style
 * and then adds the id from the widget's property. The choice is a chain of type tests where the
 * first match wins, so a derived class must be tested before its base.
 */
#include "glimra/widget_class.h"

#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeView>

#include "glimra/classify.h"

namespace glimra {
namespace {

// Alignment bits of a Windows static control; left alignment is 0 and needs no constant.
constexpr uint32_t kSsCenter = 0x1;
constexpr uint32_t kSsRight = 0x2;

WidgetClass named(const char* name, uint32_t style = 0) {
    return WidgetClass{QString::fromLatin1(name), style, 0};
}

// The popup's container is a private Qt class, out of reach of a cast, so it is recognised by name
// among the ancestors.
bool inside_combo_popup(const QWidget* widget) {
    for (const QObject* o = widget->parent(); o != nullptr; o = o->parent())
        if (qstrcmp(o->metaObject()->className(), "QComboBoxPrivateContainer") == 0) return true;
    return false;
}

// `qobject_cast` also accepts subclasses, so a widget derived from QPushButton, say, is described
// as a button without an entry of its own.
WidgetClass classify_widget(const QWidget* w) {
    if (qobject_cast<const QDialog*>(w) != nullptr) {
        // A dialog embedded in another widget, or one with the frameless hint, gets style 0.
        const bool framed = w->isWindow() && !w->windowFlags().testFlag(Qt::FramelessWindowHint);
        return named("#32770", framed ? kWsDlgFrame : 0);
    }
    if (auto* b = qobject_cast<const QCheckBox*>(w))
        return named("Button", b->isTristate() ? kBsAuto3State : kBsAutoCheckBox);
    if (qobject_cast<const QRadioButton*>(w) != nullptr) return named("Button", kBsAutoRadioButton);
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        // The kinds are alternatives, while push-like is a bit added to either: a checkable
        // default button carries kBsDefPushButton and kBsPushLike.
        const uint32_t kind = b->isDefault() ? kBsDefPushButton : kBsPushButton;
        return named("Button", kind | (b->isCheckable() ? kBsPushLike : 0));
    }
    if (qobject_cast<const QGroupBox*>(w) != nullptr) return named("Button", kBsGroupBox);
    // QTipLabel, the private class behind QToolTip, derives from QLabel, so below the next test it
    // would come out as "Static".
    if (qstrcmp(w->metaObject()->className(), "QTipLabel") == 0) return named("tooltips_class32");
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const Qt::Alignment a = l->alignment();
        const uint32_t style =
            a.testFlag(Qt::AlignHCenter) ? kSsCenter : (a.testFlag(Qt::AlignRight) ? kSsRight : 0);
        return named("Static", style);
    }
    if (qobject_cast<const QKeySequenceEdit*>(w) != nullptr) return named("msctls_hotkey32");
    if (qobject_cast<const QLineEdit*>(w) != nullptr ||
        qobject_cast<const QTextEdit*>(w) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(w) != nullptr)
        return named("Edit");
    if (qobject_cast<const QComboBox*>(w) != nullptr) return named("ComboBox");
    if (qobject_cast<const QScrollBar*>(w) != nullptr) return named("ScrollBar");
    if (qobject_cast<const QHeaderView*>(w) != nullptr) return named("SysHeader32");
    if (qobject_cast<const QTreeView*>(w) != nullptr) return named("SysTreeView32");
    if (qobject_cast<const QTableView*>(w) != nullptr) return named("SysListView32");
    if (auto* v = qobject_cast<const QListView*>(w)) {
        // Must come before the view mode is looked at, or a combo box's drop-down list would pass
        // for an ordinary list.
        if (inside_combo_popup(w)) return named("ComboLBox");
        return named(v->viewMode() == QListView::IconMode ? "SysListView32" : "ListBox");
    }
    if (qobject_cast<const QSlider*>(w) != nullptr) return named("msctls_trackbar32");
    if (qobject_cast<const QProgressBar*>(w) != nullptr) return named("msctls_progress32");
    // QDateTimeEdit derives from QAbstractSpinBox and has to be tested first, or it would become
    // an up-down control.
    if (qobject_cast<const QDateTimeEdit*>(w) != nullptr) return named("SysDateTimePick32");
    if (qobject_cast<const QAbstractSpinBox*>(w) != nullptr) return named("msctls_updown32");
    if (qobject_cast<const QCalendarWidget*>(w) != nullptr) return named("SysMonthCal32");
    if (qobject_cast<const QTabWidget*>(w) != nullptr || qobject_cast<const QTabBar*>(w) != nullptr)
        return named("SysTabControl32");
    if (qobject_cast<const QStatusBar*>(w) != nullptr) return named("msctls_statusbar32");
    if (qobject_cast<const QToolBar*>(w) != nullptr) return named("ToolbarWindow32");
    if (qobject_cast<const QMenu*>(w) != nullptr) return named("#32768");
    if (qobject_cast<const QMainWindow*>(w) != nullptr) return named("Afx:400000");
    // Anything else keeps its Qt class name, so a plain QWidget gives "QWidget".
    return WidgetClass{QString::fromLatin1(w->metaObject()->className()), 0, 0};
}

}  // namespace

WidgetClass describe_widget(const QWidget* widget) {
    if (widget == nullptr) return {};
    WidgetClass c = classify_widget(widget);
    // An unset property is an invalid QVariant, which converts to 0.
    c.control_id = widget->property(kControlIdProperty).toInt();
    return c;
}

}  // namespace glimra
