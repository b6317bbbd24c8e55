/*
 * Gives plain QLabel objects an accessibility interface that exposes their text and the place of
 * each character. The installed factory makes a LabelAccess for a label, and its text methods work
 * from LabelShownText and LabelCharacterRect. Offsets count in the shown text, after markup and
 * mnemonic marks are gone, so both functions must agree on that text. To place a character, the
 * label's text room is worked out, the text is laid out again as plain or rich text, and the line
 * holding the offset gives the rectangle. Nothing is cached, so answers follow the label's present
 * text, font and size.
 */
#include "corvane/controls/label_text_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace corvane::controls {
namespace {

// AutoText is decided by the same Qt test the label uses, so the layout chosen here matches what
// is drawn.
bool IsRichText(const QLabel& label) {
    return label.textFormat() == Qt::RichText ||
           (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

bool IsTextLabel(const QLabel& label) {
    return label.pixmap().isNull() && label.picture().isNull() && label.movie() == nullptr;
}

// "&&" as "&", a lone '&' dropped: the words a mnemonic shows.
QString WithoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // Steps past the '&' and lets the next character through unexamined: "Save && E&xit"
            // becomes "Save & Exit". An '&' at the very end is dropped.
            if (++i >= text.size()) break;
        }
        out += text[i];
    }
    return out;
}

// The room the label gives its text (QLabel's own arithmetic: contents, less
// margin, less indent on the aligned sides).
QRect TextRoom(const QLabel& label, Qt::Alignment align) {
    QRect room = label.contentsRect();
    const int margin = label.margin();
    room.adjust(margin, margin, -margin, -margin);
    int indent = label.indent();
    // A negative indent means automatic: half an 'x' for a framed label, none without a frame.
    if (indent < 0 && label.frameWidth() > 0)
        indent = label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        // With margin 2 and indent 10, left-aligned text starts 12 pixels inside the contents;
        // centred text is not indented.
        if (align & Qt::AlignLeft) room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight) room.setRight(room.right() - indent);
        if (align & Qt::AlignTop) room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom) room.setBottom(room.bottom() - indent);
    }
    return room;
}

QRectF Between(const QTextLine& line, int offset, QPointF origin) {
    const qreal from = line.cursorToX(offset);
    // The last character of a line ends at the line's natural width, since the next offset already
    // belongs to the following line.
    const qreal to = offset + 1 < line.textStart() + line.textLength()
                         ? line.cursorToX(offset + 1)
                         : line.x() + line.naturalTextWidth();
    // In right-to-left text the next cursor place lies to the left, so the smaller x is the edge
    // and the width is made positive.
    return QRectF(origin.x() + std::min(from, to), origin.y() + line.y(), std::abs(to - from),
                  line.height());
}

// Plain text as QPainter::drawText lays it out in the room: lines of the
// room's width when wrapping, each aligned across, the block aligned down.
QRectF PlainCharacterRect(const QLabel& label, const QString& shown, int offset, QRect room,
                          Qt::Alignment align) {
    QString text = shown;
    // QTextLayout breaks lines at the separator character, not at '\n'. The swap is one for one,
    // so offsets stay valid.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(label.font()).leading();
    qreal height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Without wrapping a line gets practically endless width, so text that overruns the label
        // is measured at its full length.
        line.setLineWidth(label.wordWrap() ? room.width() : 1e6);
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // May turn negative: a block 32 high centred in a room of 20 starts at -6, above the room.
    qreal down = 0;
    if (align & Qt::AlignBottom)
        down = room.height() - height;
    else if (align & Qt::AlignVCenter)
        down = (room.height() - height) / 2;
    const QTextLine line = layout.lineForTextPosition(offset);
    if (!line.isValid()) return {};
    qreal across = 0;
    if (align & Qt::AlignRight)
        across = room.width() - line.naturalTextWidth();
    else if (align & Qt::AlignHCenter)
        across = (room.width() - line.naturalTextWidth()) / 2;
    return Between(line, offset, QPointF(room.x() + across, room.y() + down));
}

// Rich text as the label's document lays it out: no frame margin, the
// room's width, the whole document aligned down inside the room.
QRectF RichCharacterRect(const QLabel& label, int offset, QRect room, Qt::Alignment align) {
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setHtml(label.text());
    QTextOption option = document.defaultTextOption();
    option.setAlignment(align);
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    document.setDefaultTextOption(option);
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setMargin(0);
    document.rootFrame()->setFrameFormat(frame);
    // The width has to be set before the height is read, because wrapping decides how tall the
    // document is.
    document.setTextWidth(room.width());
    const qreal height = document.size().height();
    qreal down = 0;
    if (align & Qt::AlignVCenter)
        down = std::max((room.height() - height) / 2, 0.0);
    else if (align & Qt::AlignBottom)
        down = std::max(room.height() - height, 0.0);
    const QTextBlock block = document.findBlock(offset);
    if (!block.isValid() || block.layout() == nullptr) return {};
    // The layout counts from its own block: with paragraphs "ab" and "cd", offset 3 is position 0
    // of the second, as the paragraph break takes one place.
    const int in_block = offset - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(in_block);
    if (!line.isValid()) return {};
    return Between(line, in_block, QPointF(room.x(), room.y() + down) + block.layout()->position());
}

// QLabel's interface as Qt makes it (its name, a picture's role, the
// control it labels), and its text.
class LabelAccess final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LabelAccess(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QLabel* label() const { return static_cast<QLabel*>(widget()); }

    // Worked out on each call, since a label can change between text and picture during its life.
    QAccessible::Role role() const override {
        return IsTextLabel(*label()) ? QAccessible::StaticText : QAccessible::Graphic;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && label()->accessibleName().isEmpty())
            return WithoutMnemonics(IsRichText(*label()) ? LabelShownText(*label())
                                                         : label()->text());
        return QAccessibleWidget::text(t);
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        // The buddy is added to what the base class finds, so a reader can tie the label to its
        // control.
        if ((match & QAccessible::Labelled) && label()->buddy())
            found.append(
                {QAccessible::queryAccessibleInterface(label()->buddy()), QAccessible::Labelled});
        return found;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Picture labels offer no text interface. The cast matters because the result is a void
        // pointer: the text base lies at another address than the object itself.
        if (type == QAccessible::TextInterface && IsTextLabel(*label()))
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Text: nothing to select, no cursor.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        // `end` is exclusive: 0 to 3 of "Volume" gives "Vol".
        return LabelShownText(*label()).mid(start, end - start);
    }
    int characterCount() const override {
        return static_cast<int>(LabelShownText(*label()).size());
    }
    QRect characterRect(int offset) const override {
        const QRect rect = LabelCharacterRect(*label(), offset);
        // A null rectangle stays null, so the caller can still tell that the offset has no place.
        return rect.isNull() ? rect : QRect(label()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = label()->mapFromGlobal(point);
        const int count = characterCount();
        // Each step lays the whole text out again, so the cost grows quickly with long labels.
        for (int i = 0; i < count; ++i)
            if (LabelCharacterRect(*label(), i).contains(local)) return i;
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        // No attributes to report, so the whole text counts as one run.
        return {};
    }
};

// Qt asks with each class name up an object's inheritance chain, so a subclass without its own
// interface also arrives here under QLabel's name. Returning null lets Qt go on looking.
QAccessibleInterface* MakeLabelAccess(const QString& class_name, QObject* object) {
    // QLabel itself only: a label class with an interface of its own keeps it.
    if (class_name != QLatin1String(QLabel::staticMetaObject.className())) return nullptr;
    if (auto* label = qobject_cast<QLabel*>(object)) return new LabelAccess(label);
    return nullptr;
}

}  // namespace

void InstallLabelTextAccess() {
    // A static local runs its initialiser once, so repeated calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(MakeLabelAccess);
        return true;
    }();
    (void)installed;
}

QString LabelShownText(const QLabel& label) {
    if (IsRichText(label)) {
        QTextDocument document;
        document.setHtml(label.text());
        return document.toPlainText();
    }
    // A label treats '&' as a mnemonic only when it has a buddy: "R&D" stays as it is without one
    // and shows as "RD" with one.
    return label.buddy() ? WithoutMnemonics(label.text()) : label.text();
}

QRect LabelCharacterRect(const QLabel& label, int offset) {
    const QString shown = LabelShownText(label);
    if (offset < 0 || offset >= shown.size() || !IsTextLabel(label)) return {};
    // Turns the alignment into actual left or right for the layout direction, which the tests in
    // the helpers rely on.
    const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    const QRect room = TextRoom(label, align);
    const QRectF rect = IsRichText(label) ? RichCharacterRect(label, offset, room, align)
                                          : PlainCharacterRect(label, shown, offset, room, align);
    // Rounds outward to whole pixels, so 10.2 to 17.6 becomes 10 to 18 and neighbours may share a
    // pixel column.
    return rect.toAlignedRect();
}

}  // namespace corvane::controls
