// The thumbnail list of the browsers: a model of rows (a thumbnail, a
// device, a name and a size line), a delegate that draws them at 70 pixels
// each, and a view with extended selection.
//
// The model takes a whole finished table at once (`Replace`), made on a
// worker; thumbnails arrive one by one from the loader. Painting a row whose
// thumbnail is not there yet asks the loader for it first, so what is on
// screen decodes before the rest.
#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <string_view>
#include <vector>

namespace corvane::recordings {

inline constexpr int kListItemHeight = 70;
// The thumbnail's place in a row.
inline constexpr int kThumbLeft = 5;
inline constexpr int kThumbTop = 5;
inline constexpr int kThumbWidth = 100;
inline constexpr int kThumbHeight = 60;
// Text: the device at the left of the first line and the size at its
// right, then the name on the lines below, broken at its separators (never
// inside a number) and cut with an ellipsis when it needs more lines than
// the row has; the tooltip holds the whole path.
inline constexpr int kTextLeft = 107;
inline constexpr int kTextRightMargin = 4;
inline constexpr int kDeviceLineTop = 3;
inline constexpr int kNameLineTop = 21;
// The badge over the thumbnail's top right corner.
inline constexpr int kBadgeLeft = 85;
inline constexpr int kBadgeTop = 8;
inline constexpr int kBadgeSize = 15;

struct MediaRow {
    QString path;  // the file the row stands for (the tooltip)
    QString name;
    QString device;
    QString size;
};

class MediaListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit MediaListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void Replace(std::vector<MediaRow> rows);
    void Clear() { Replace({}); }
    void SetThumbnail(int row, const QImage& image);
    const MediaRow* Row(int row) const;
    // The thumbnail of a row (null while none), and whether it came.
    const QImage& Thumbnail(int row) const;
    bool ThumbnailKnown(int row) const;
    // Asked for by the delegate when it paints a row still waiting.
    void SetThumbnailWanted(std::function<void(int row)> wanted) { wanted_ = std::move(wanted); }
    void Want(int row) const {
        if (wanted_) wanted_(row);
    }

private:
    std::vector<MediaRow> rows_;
    std::vector<QImage> thumbnails_;
    std::vector<uint8_t> known_;
    std::function<void(int)> wanted_;
};

class MediaListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MediaListDelegate(const MediaListModel* model, QImage badge, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const MediaListModel* model_;
    QImage badge_;
};

// The count line: the language text of `key` with the number in its "%1"
// (after it when a text has none).
QString CountText(std::string_view key, int count);

// Gives a list's parts a screen reader can reach (its header and scroll
// bars) the list's own name.
void NameListParts(QAbstractItemView* view, const QString& name);

class MediaListView : public QListView {
    Q_OBJECT
public:
    MediaListView(MediaListModel* model, QImage badge, QWidget* parent = nullptr);
    // Selected rows, highest first.
    std::vector<int> SelectedRowsDescending() const;
};

}  // namespace corvane::recordings
