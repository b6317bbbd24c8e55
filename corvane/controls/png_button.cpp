#include "corvane/controls/png_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "corvane/controls/look.h"
#include "corvane/controls/look_colours.h"
#include "corvane/controls/skin_image.h"
#include "corvane/lang/lang_table.h"

namespace corvane::controls {
namespace {

constexpr int kMinCaptionPixels = 10;
constexpr int kMaxCaptionPixels = 13;

// A picture button for a screen reader and for tools that drive the
// program: a button that presses, named by its name or its words, and
// checked or not when it belongs to a group with a current one.
class AccessiblePngButton final : public QAccessibleWidget {
public:
    explicit AccessiblePngButton(PngButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && button()->accessibleName().isEmpty()) {
            QString words = button()->text();
            return words.remove(QLatin1Char('&'));
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        state.checkable = button()->InGroup();
        state.checked = button()->Current();
        return state;
    }
    QStringList actionNames() const override {
        if (!button()->isEnabled()) return QAccessibleWidget::actionNames();
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // Later, as Qt's own buttons do: a press that opens a modal box
            // would otherwise hold the screen reader's call until it closes.
            button()->animateClick();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    PngButton* button() const { return static_cast<PngButton*>(widget()); }
};

QAccessibleInterface* MakeAccessiblePngButton(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(PngButton::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new AccessiblePngButton(static_cast<PngButton*>(object));
    return nullptr;
}

}  // namespace

PngButton::PngButton(QWidget* parent) : QPushButton(parent) {
    static const bool factory_installed = [] {
        QAccessible::installFactory(MakeAccessiblePngButton);
        return true;
    }();
    (void)factory_installed;
    // The picture is drawn over whatever the dialog shows: no background.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
}

bool PngButton::LoadPngImage(const QString& path) {
    QImage image = LoadImageFile(path.toStdString());
    const bool loaded = !image.isNull();
    AdoptImage(std::move(image));
    return loaded;
}

bool PngButton::LoadSkinPng(std::string_view name) {
    QImage image = LoadSkinImage(name);
    const bool loaded = !image.isNull();
    AdoptImage(std::move(image));
    return loaded;
}

void PngButton::AdoptImage(QImage image) {
    image_ = std::move(image);
    frame_width_ = image_.width() / kPngButtonFrames;
    for (int i = 0; i < kPngButtonFrames; ++i) {
        // A frame's mean colour, transparent parts counting as nothing.
        const QImage mean =
            image_.isNull() ? QImage()
                            : image_.copy(i * frame_width_, 0, frame_width_, image_.height())
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                  .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QRgb c = mean.isNull() ? qRgba(255, 255, 255, 0) : mean.pixel(0, 0);
        dark_frames_[static_cast<size_t>(i)] = qAlpha(c) > 128 && qGray(c) < 150;
    }
    setFixedSize(frame_width_, image_.isNull() ? 0 : image_.height());
    update();
}

void PngButton::SetLangText(std::string_view key) {
    setText(lang::GetLangText(key));
    UpdateToolTip();
}

void PngButton::SetAccessibleKey(std::string_view key) {
    setAccessibleName(lang::GetLangText(key));
    UpdateToolTip();
}

void PngButton::SetCaption(std::string_view key, QRect area) {
    SetCaptionText(lang::GetLangText(key), area);
}

void PngButton::SetCaptionText(const QString& text, QRect area) {
    has_caption_ = true;
    caption_area_ = area;
    setText(text);
    UpdateToolTip();
    update();
}

void PngButton::UpdateToolTip() {
    // The tooltip says what the picture does not: everything for a picture
    // alone, the longer name where the drawn words are short.
    const QString name = accessibleName().isEmpty() ? text() : accessibleName();
    setToolTip(has_caption_ && name == text() ? QString() : name);
}

QRect PngButton::CaptionArea() const {
    return caption_area_.isEmpty() ? rect().adjusted(4, 0, -4, 0) : caption_area_;
}

QFont PngButton::CaptionFont() const {
    // About half the height of a one-line button, a little smaller where
    // that keeps the words on one line; never below a readable size.
    const QRect area = CaptionArea();
    int pixels =
        std::clamp(std::min(area.height(), height()) / 2, kMinCaptionPixels, kMaxCaptionPixels);
    QFont font = look::PixelFont(pixels, true);
    while (pixels > kMinCaptionPixels &&
           QFontMetrics(font).horizontalAdvance(text()) > area.width()) {
        font.setPixelSize(--pixels);
    }
    return font;
}

void PngButton::SetDisabledLook(bool on) {
    disabled_look_ = on;
    update();
}

void PngButton::SetToggleMode(bool on) {
    toggle_mode_ = on;
    update();
}

void PngButton::SetChecked(bool on) {
    checked_ = on;
    update();
}

void PngButton::SetCurrent(bool on) {
    const bool changed = on != current_;
    in_group_ = true;
    current_ = on;
    update();
    if (changed && QAccessible::isActive()) {
        QAccessible::State state;
        state.checked = true;
        QAccessibleStateChangeEvent event(this, state);
        QAccessible::updateAccessibility(&event);
    }
}

int PngButton::FrameIndex() const {
    if (disabled_look_ || !isEnabled()) return 3;
    if (toggle_mode_ && pointer_left_) return checked_ ? 3 : 0;
    if (isDown() || Current()) return 2;
    if (hovered_) return toggle_mode_ && checked_ ? 2 : 1;
    return 0;
}

void PngButton::paintEvent(QPaintEvent*) {
    if (image_.isNull() || frame_width_ <= 0) return;
    QPainter painter(this);
    // An owner may size the button other than its picture: scale smoothly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect source(FrameIndex() * frame_width_, 0, frame_width_, image_.height());
    painter.drawImage(rect(), image_, source);
    if (has_caption_) {
        // Ink for the picture under the words: white on a dark (accent)
        // frame, dark ink on a light one, grey when disabled.
        const bool dark = dark_frames_[static_cast<size_t>(FrameIndex())];
        QColor ink = dark ? look::kOnAccent : look::kInk;
        if (FrameIndex() == 3 && !dark) ink = look::kDisabledInk;
        painter.setPen(ink);
        painter.setFont(CaptionFont());
        painter.drawText(CaptionArea(), Qt::AlignCenter | Qt::TextWordWrap, text());
    }
    if (Current() && isEnabled()) {
        // The pressed frame alone could be a press in passing: the ring says
        // the button stays chosen.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(look::kAccentPressed, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
    if (hasFocus() && !text().isEmpty()) {
        // Keyboard users see where they are; the pictures have no focus look.
        QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PngButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    pointer_left_ = false;
    update();
    QPushButton::enterEvent(event);
}

void PngButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    if (toggle_mode_) pointer_left_ = true;
    update();
    QPushButton::leaveEvent(event);
}

void PngButton::mousePressEvent(QMouseEvent* event) {
    if (toggle_mode_ && event->button() == Qt::LeftButton) checked_ = !checked_;
    QPushButton::mousePressEvent(event);
    update();
}

void PngButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click is a second press, not something else.
    mousePressEvent(event);
}

void PngButton::mouseReleaseEvent(QMouseEvent* event) {
    QPushButton::mouseReleaseEvent(event);
    update();
}

void PngButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QPushButton::changeEvent(event);
}

}  // namespace corvane::controls
