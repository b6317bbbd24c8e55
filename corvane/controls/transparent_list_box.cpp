/*
 * Draws a list whose rows hold a number instead of the message: the delegate asks the owner's
 * source for the entry each time it paints, ItemTextsFor turns that into the words to show, and
 * paint lays them out. The delegate reads the list's height, font and kind directly, so a setter
 * stores its value and refreshes the view. The source and the kind must be set before AddEntry,
 * which works out an item's accessible text once, at that moment.
 */
#include "corvane/controls/transparent_list_box.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "corvane/controls/look.h"
#include "corvane/controls/look_colours.h"
#include "corvane/lang/lang_table.h"

namespace corvane::controls {
namespace {

constexpr int kItemFontPixels = 16;
constexpr int kDetailFontPixels = 13;
constexpr int kDetailLineHeight = 17;
constexpr int kTextMargin = 8;

}  // namespace

MessageItemTexts ItemTextsFor(const MessageEntry& entry, MessageKind kind,
                              const QString& previous_kind) {
    // Everything is copied from the entry first, and the branches below change only what the kind
    // or type calls for.
    MessageItemTexts texts{entry.title, entry.sender, previous_kind, entry.content, entry.time};
    if (kind == MessageKind::kSystem) {
        texts.sender.clear();
        texts.kind.clear();
        return texts;
    }
    switch (entry.message_type) {
        case 0:
            texts.kind = lang::GetLangText("MsgType.Zero");
            break;
        case 1:
            texts.kind = lang::GetLangText("MsgType.one");
            texts.content = lang::GetLangText("MsgInfo.Body");
            break;
        case 2:
        case 3:
            texts.kind = lang::GetLangText("MsgType.two");
            texts.content = lang::GetLangText("MsgInfo.Sound");
            break;
        case 4:
            texts.kind = lang::GetLangText("MsgType.four");
            break;
        case 5:
            texts.kind = lang::GetLangText("MsgType.five");
            break;
        // An unknown type keeps the previous kind; paint passes none, so its rows then show no
        // kind text.
        default:
            break;
    }
    return texts;
}

class MessageItemDelegate final : public QStyledItemDelegate {
public:
    explicit MessageItemDelegate(CTransparentListBox* list)
        : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), list_->item_height_};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect item = option.rect;
        const auto entry = list_->EntryOf(index.data(Qt::UserRole).toInt());
        // A number the source does not know leaves the row blank; returning before save keeps save
        // and restore paired.
        if (!entry) return;
        const MessageItemTexts texts = ItemTextsFor(*entry, list_->kind_);
        const QPalette& palette = list_->palette();
        const bool selected = option.state & QStyle::State_Selected;
        QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QColor soft = selected ? ink : look::kInkSoft;
        if (!list_->isEnabled()) ink = soft = palette.color(QPalette::Disabled, QPalette::Text);
        painter->save();
        // One pixel stays unfilled at the bottom for the dividing line.
        if (selected) painter->fillRect(item.adjusted(0, 0, 0, -1), palette.highlight());
        painter->setPen(palette.color(QPalette::Mid));
        painter->drawLine(item.left(), item.bottom(), item.right(), item.bottom());
        // Time at the right, the title and its kind at the left, then the
        // sender and the content: each within the item, however wide.
        const QRect text_area = item.adjusted(kTextMargin, 0, -kTextMargin, 0);
        const int flags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs;
        const QFont detail = look::PixelFont(kDetailFontPixels);
        painter->setFont(detail);
        painter->setPen(soft);
        // The time is measured first because the title gets what is left: with text from x 8 to
        // 291 and a time 60 wide, the time starts at 232 and the title must end by 223.
        const int time_width = painter->fontMetrics().horizontalAdvance(texts.time);
        painter->drawText(QRect(text_area.right() - time_width + 1, item.top() + 6, time_width,
                                kDetailLineHeight),
                          flags | Qt::AlignRight, texts.time);
        const int title_right = text_area.right() - time_width - kTextMargin;
        painter->setFont(list_->item_font_);
        painter->setPen(ink);
        // Kept for placing the kind text further down, when the painter already has the smaller
        // font.
        const QFontMetrics title_metrics = painter->fontMetrics();
        // A long time in a narrow list can make the room negative, so it is held at 0.
        const QString title = title_metrics.elidedText(texts.title, Qt::ElideRight,
                                                       std::max(0, title_right - text_area.left()));
        painter->drawText(
            QRect(QPoint(text_area.left(), item.top() + 3), QPoint(title_right, item.top() + 24)),
            flags | Qt::AlignLeft, title);
        painter->setFont(detail);
        painter->setPen(soft);
        // Measured on the shortened title: one 100 wide, starting at 8, puts the kind at 124.
        const int kind_left =
            text_area.left() + title_metrics.horizontalAdvance(title) + kTextMargin * 2;
        painter->drawText(QRect(QPoint(kind_left, item.top() + 6),
                                QPoint(title_right, item.top() + 6 + kDetailLineHeight)),
                          flags | Qt::AlignLeft, texts.kind);
        // The rows sit at fixed offsets from the top, whatever the item height; the content below
        // reaches 65 pixels down.
        painter->drawText(QRect(QPoint(text_area.left(), item.top() + 29),
                                QPoint(text_area.right(), item.top() + 29 + kDetailLineHeight)),
                          flags | Qt::AlignLeft, texts.sender);
        painter->setPen(ink);
        painter->drawText(QRect(QPoint(text_area.left(), item.top() + 48),
                                QPoint(text_area.right(), item.top() + 48 + kDetailLineHeight)),
                          flags | Qt::AlignLeft, texts.content);
        painter->restore();
    }

private:
    CTransparentListBox* list_;
};

CTransparentListBox::CTransparentListBox(QWidget* parent)
    : QListWidget(parent), item_font_(look::PixelFont(kItemFontPixels, true)) {
    // The dialog's background shows through the list: nothing is filled.
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // Items take the list's width: nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt may measure one item for all, which holds because every row takes the list's one height.
    setUniformItemSizes(true);
    // The view does not take ownership; the delegate is the list's child and goes with it.
    setItemDelegate(new MessageItemDelegate(this));
    connect(this, &QListWidget::currentRowChanged, viewport(), [this] { viewport()->update(); });
}

void CTransparentListBox::SetItemHeight(int height) {
    item_height_ = height;
    // The stored height serves items added later; those already there need a new hint and a fresh
    // layout.
    for (int row = 0; row < count(); ++row)
        item(row)->setSizeHint(QSize(0, height));
    doItemsLayout();
}

void CTransparentListBox::SetMessageKind(MessageKind kind) {
    kind_ = kind;
    viewport()->update();
}

void CTransparentListBox::SetEntrySource(EntrySource source) {
    source_ = std::move(source);
    viewport()->update();
}

void CTransparentListBox::AddEntry(int number) {
    const auto entry = EntryOf(number);
    // A number without an entry still gets its row, only without accessible text.
    auto* row = new QListWidgetItem(this);
    row->setData(Qt::UserRole, number);
    row->setSizeHint(QSize(0, item_height_));
    // A screen reader reads an item by its title and content.
    if (entry) {
        const MessageItemTexts texts = ItemTextsFor(*entry, kind_);
        row->setData(Qt::AccessibleTextRole, texts.title + QStringLiteral(", ") + texts.content);
    }
}

std::optional<MessageEntry> CTransparentListBox::EntryOf(int number) const {
    // Calling an empty std::function throws, so a list without a source answers that it knows no
    // entry.
    if (!source_) return std::nullopt;
    return source_(number);
}

}  // namespace corvane::controls
