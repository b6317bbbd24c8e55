#include "corvane/controls/transparent_list_box.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "corvane/lang/lang_table.h"

namespace corvane::controls {
namespace {

const QColor kItemLine(200, 200, 200);
const QColor kDisabledText(140, 140, 140);
constexpr int kItemFontPixels = 20;
constexpr int kDetailFontPixels = 15;
constexpr int kKindLeft = 145;
constexpr int kTimeFromRight = 135;

}  // namespace

MessageItemTexts ItemTextsFor(const MessageEntry& entry, MessageKind kind,
                              const QString& previous_kind) {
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
        if (!entry) return;
        const MessageItemTexts texts = ItemTextsFor(*entry, list_->kind_);
        QColor color = list_->text_color_;
        if (option.state & QStyle::State_Selected) color = list_->selected_text_color_;
        if (!list_->isEnabled()) color = kDisabledText;
        painter->save();
        painter->setPen(kItemLine);
        painter->drawLine(item.left(), item.bottom(), item.right(), item.bottom());
        painter->setPen(color);
        const int left = item.left(), top = item.top(), right = item.right();
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs;
        painter->setFont(list_->item_font_);
        painter->drawText(QRect(QPoint(left, top + 3), QPoint(right, top + 24)), flags,
                          texts.title);
        QFont detail(QStringLiteral("Arial"));
        detail.setPixelSize(kDetailFontPixels);
        detail.setWeight(QFont::Light);
        painter->setFont(detail);
        painter->drawText(QRect(QPoint(left, top + 29), QPoint(right, top + 44)), flags,
                          texts.sender);
        painter->drawText(QRect(QPoint(left + kKindLeft, top + 5), QPoint(right, top + 20)), flags,
                          texts.kind);
        painter->drawText(QRect(QPoint(left, top + 49), QPoint(right, top + 64)), flags,
                          texts.content);
        painter->drawText(QRect(right - kTimeFromRight, top + 3, kTimeFromRight, kDetailFontPixels),
                          flags, texts.time);
        painter->restore();
    }

private:
    CTransparentListBox* list_;
};

CTransparentListBox::CTransparentListBox(QWidget* parent)
    : QListWidget(parent),
      text_color_(palette().color(QPalette::WindowText)),
      selected_text_color_(palette().color(QPalette::HighlightedText)) {
    // The dialog's picture shows through the list: nothing is filled.
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    setUniformItemSizes(true);
    setItemDelegate(new MessageItemDelegate(this));
    item_font_.setPixelSize(kItemFontPixels);
    item_font_.setBold(true);
    connect(this, &QListWidget::currentRowChanged, viewport(), [this] { viewport()->update(); });
}

void CTransparentListBox::SetFontAndColors(const QString& face, const QColor& text,
                                           const QColor& selected_text, bool shadow,
                                           const QColor& shadow_color, int shadow_offset) {
    item_font_ = QFont(face);
    item_font_.setPixelSize(kItemFontPixels);
    item_font_.setBold(true);
    text_color_ = text;
    selected_text_color_ = selected_text;
    shadow_ = shadow;
    shadow_color_ = shadow_color;
    shadow_offset_ = shadow_offset;
    viewport()->update();
}

void CTransparentListBox::SetItemHeight(int height) {
    item_height_ = height;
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
    if (!source_) return std::nullopt;
    return source_(number);
}

}  // namespace corvane::controls
