// The list of pushed messages, drawn over its dialog's background: each item
// shows a title and its kind, the time at the right, a sender and the
// content, in the program's font and ink, with a light line along its
// bottom; a chosen item in the highlight colours.
//
// Items are numbers into the owner's message table; the owner hands the
// list a source that gives the entry of a number (the list keeps no copy).
#pragma once

#include <QFont>
#include <QListWidget>
#include <QString>
#include <functional>
#include <optional>

namespace corvane::controls {

inline constexpr int kMessageListDefaultItemHeight = 20;

enum class MessageKind { kAlarm = 0, kSystem = 1 };

// One entry of a message table as the list needs it.
struct MessageEntry {
    QString title;
    QString sender;
    QString content;
    QString time;
    int message_type = 0;  // alarm messages: 0 to 5
};

// What one item shows.
struct MessageItemTexts {
    QString title, sender, kind, content, time;
};

// The texts of an entry: an alarm's kind text follows its message type
// (types 1 to 3 also replace the content); a system message has no sender
// and no kind. An alarm type outside 0 to 5 keeps `previous_kind`.
MessageItemTexts ItemTextsFor(const MessageEntry& entry, MessageKind kind,
                              const QString& previous_kind = {});

class CTransparentListBox : public QListWidget {
    Q_OBJECT
public:
    using EntrySource = std::function<std::optional<MessageEntry>(int number)>;

    explicit CTransparentListBox(QWidget* parent = nullptr);

    void SetItemHeight(int height);
    int ItemHeight() const { return item_height_; }
    void SetMessageKind(MessageKind kind);
    MessageKind Kind() const { return kind_; }
    void SetEntrySource(EntrySource source);
    // Adds an item for entry `number` of the table.
    void AddEntry(int number);

    std::optional<MessageEntry> EntryOf(int number) const;
    const QFont& ItemFont() const { return item_font_; }

private:
    friend class MessageItemDelegate;

    int item_height_ = kMessageListDefaultItemHeight;
    QFont item_font_;
    MessageKind kind_ = MessageKind::kAlarm;
    EntrySource source_;
};

}  // namespace corvane::controls
