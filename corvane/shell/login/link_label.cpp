/*
 * Draws a line of text that acts as a link and gives it an accessibility object of its own.
 * Pointer entry and exit flip one hover flag and ask for a repaint, which takes colour and
 * underline from that flag. A left click, Space and the accessible press action all end in
 * Follow(), so clicked() is the one signal an owner has to connect.
 */
#include "corvane/shell/login/link_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvane::shell {

namespace {

constexpr int kLinkFontPixels = 12;

// A link for a screen reader and for tools that drive the program: its role
// and a press action besides the widget's own.
class AccessibleLink final : public QAccessibleWidget {
public:
    explicit AccessibleLink(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<LinkLabel*>(widget())->Follow();
        else
            QAccessibleWidget::doAction(action);
    }
};

// Qt offers objects of other classes here too; null leaves those to the other factories.
QAccessibleInterface* MakeAccessibleLink(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(LinkLabel::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new AccessibleLink(static_cast<LinkLabel*>(object));
    return nullptr;
}

}  // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // The static's initialiser runs for the first link only, so later links do not install the
    // factory again.
    static const bool factory_installed = [] {
        QAccessible::installFactory(MakeAccessibleLink);
        return true;
    }();
    (void)factory_installed;
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QSize LinkLabel::sizeHint() const {
    QFont font = this->font();
    // The same pixel size as in paintEvent; otherwise the measured width would not match the drawn
    // text.
    font.setPixelSize(kLinkFontPixels);
    const QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(text_) + 2, metrics.height()};
}

void LinkLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(kLinkFontPixels);
    font.setUnderline(hovered_);
    painter.setFont(font);
    painter.setPen(palette().color(hovered_ ? QPalette::LinkVisited : QPalette::Link));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text_);
}

void LinkLabel::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void LinkLabel::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void LinkLabel::Follow() {
    emit clicked();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the link does nothing, so a press can be taken back by dragging off it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Follow();
    }
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        Follow();
        return;
    }
    // The base class ignores the key, which lets it travel on to the parent.
    QWidget::keyPressEvent(event);
}

}  // namespace corvane::shell
