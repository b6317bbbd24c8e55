/*
 * Builds a page with a device filter, a snapshot list and a preview, and keeps the three in step.
 * A new filter choice sets the listing's filter and reloads it; a new current row goes to Choose,
 * which has side_worker_ read the picture and queue the result back to the GUI thread. chosen_
 * holds the row in force, or -1 for none, and preview_generation_ tells the newest picture from
 * one that arrives late.
 */
#include "corvane/recordings/snapshot_browser.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "corvane/controls/plain_text.h"
#include "corvane/devices/media_folders.h"
#include "corvane/lang/lang_table.h"
#include "corvane/recordings/snapshot_preview.h"
#include "corvane/shell/notice.h"

namespace corvane::recordings {

namespace {

// The list's column is as wide as the recordings page's, so a photo's whole
// name fits beside its picture on two lines; the preview takes the rest.
constexpr int kColumnRight = 250;
constexpr int kColumnWidth = 240;
constexpr int kPreviewFrameGap = 6;
constexpr int kPreviewInset = 6;
constexpr int kLeftButtonRight = 200;
constexpr int kRightButtonRight = 90;
constexpr int kButtonWidth = 73;
constexpr int kButtonHeight = 28;

QString Text(std::string_view key) {
    return lang::GetLangText(key);
}

// Returns the widget with its own type, so that creating, naming and storing it fit in one
// expression.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

SnapshotBrowser::SnapshotBrowser(QWidget* parent, SnapshotBrowserOptions options)
    : shell::SnapshotsBrowserPage(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("snapshotsBrowser"));
    setAutoFillBackground(true);
    if (!options_.devices) options_.devices = FilterDevices;
    if (!options_.folder) options_.folder = [] { return devices::ReadMediaFolders().snapshots; };
    // Made before the widgets, because the list view below is built on its model and the handlers
    // use it.
    listing_ = std::make_unique<MediaListing>(MediaKind::kSnapshots, options_.folder);

    frame_ = Named(new QGroupBox(Text("SEEPHOTOS.STAPHOTOS"), this), "snapshotPreviewFrame");
    preview_ = Named(new SnapshotPreview(this), "snapshotPreview");
    preview_->setAccessibleName(Text("SEEPHOTOS.STAPHOTOS"));
    preview_->SetEmptyText(Text("SEEPHOTOS.NoPreview"));
    connect(preview_, &SnapshotPreview::DoubleClicked, this, &SnapshotBrowser::ToggleMode);

    filter_ = Named(new DeviceFilterBox(this), "snapshotsDeviceFilter");
    connect(filter_, &DeviceFilterBox::Chosen, this, [this] {
        listing_->SetFilter(filter_->Filter());
        Refresh();
    });
    list_ = Named(new MediaListView(listing_->model(), QImage(), this), "snapshotsList");
    NameListParts(list_, Text("LEFTTOP.SEEPHOTOS"));
    list_->installEventFilter(this);
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // An invalid index means that no row is current; chosen_ is then left to the
                // methods that empty the list.
                if (current.isValid()) Choose(current.row());
            });
    count_ = Named(new QLabel(this), "snapshotsCount");
    count_->setTextFormat(Qt::PlainText);
    delete_ = Named(new QPushButton(Text("SEEPHOTOS.BUTDEL"), this), "snapshotsDelete");
    refresh_ = Named(new QPushButton(Text("SEEPHOTOS.BUTRE"), this), "snapshotsRefresh");
    connect(delete_, &QPushButton::clicked, this, &SnapshotBrowser::DeleteSelected);
    connect(refresh_, &QPushButton::clicked, this, &SnapshotBrowser::Refresh);
    connect(listing_.get(), &MediaListing::Listed, this, &SnapshotBrowser::UpdateCount);
    UpdateCount(0);

    // The listing follows the device choice (the first one is made while
    // the page is still hidden).
    connect(filter_, &DeviceFilterBox::Filled, this, [this](bool changed) {
        listing_->SetFilter(filter_->Filter());
        // The filter is set in either case, but an unchanged device list does not cost a second
        // walk of the folder.
        if (changed) Refresh();
        emit DevicesListed();
    });
    // Comes after the connections above, so that no Filled signal can be missed.
    filter_->Start(devices_worker_, options_.devices);
}

SnapshotBrowser::~SnapshotBrowser() {
    // Both threads are joined while the page's members still exist, since a running job may use
    // them through this.
    devices_worker_.Stop();
    side_worker_.Stop();
}

int SnapshotBrowser::FileCount() const {
    return listing_->Count();
}

void SnapshotBrowser::ClearFiles() {
    listing_->Clear();
    chosen_ = -1;
    UpdateCount(0);
}

void SnapshotBrowser::LoadFolder() {
    // The devices' ask refused its thread is asked again: their answer
    // lists anew.
    filter_->RestartRefused();
    listing_->Load();
}

void SnapshotBrowser::UpdateCount(int count) {
    count_->setText(CountText("SeePhotos.AllPicNum", count));
}

void SnapshotBrowser::Choose(int row) {
    chosen_ = row;
    const std::filesystem::path file = listing_->FileOf(row);
    list_->setToolTip(controls::PlainToolTip(QString::fromStdString(file.string())));
    // The number goes with the request. If one row is chosen as 5 and another as 6 before the
    // first is read, picture 5 finds 6 in force on its return and is dropped.
    const uint64_t generation = ++preview_generation_;
    // Drops reads that have not started, so quick movement through the list does not pile up work.
    // A read already running goes on, and the generation check discards its picture.
    side_worker_.Clear();
    const bool posted = side_worker_.Post([this, generation, file] {
        // An invalid size means no scaling: the preview needs the full picture for its natural
        // mode.
        QImage picture = ReadScaledPicture(file, QSize());
        QMetaObject::invokeMethod(
            this,
            [this, generation, picture = std::move(picture)] {
                // Runs on the GUI thread, as do the changes to preview_generation_, so the counter
                // needs no lock.
                if (generation != preview_generation_) return;
                preview_->SetPicture(picture);
                emit PreviewReady();
            },
            Qt::QueuedConnection);
    });
    // Refused: no picture rather than the one chosen before.
    if (!posted) {
        preview_->SetPicture(QImage());
        emit PreviewReady();
    }
}

void SnapshotBrowser::ToggleMode() {
    if (chosen_ < 0) return;
    if (preview_->mode() == PreviewMode::kFit) {
        // ShowNatural may refuse, for instance for a picture as wide as the frame; the double
        // click then leaves the mode at fit.
        preview_->ShowNatural();
    } else {
        preview_->ShowFit();
    }
}

void SnapshotBrowser::DeleteSelected() {
    if (listing_->Count() == 0) {
        shell::ShowInfoNotice("Leftop.DelPhoto", this);
        return;
    }
    preview_->SetPicture(QImage());
    // Makes a picture still being read out of date, so it cannot appear in the preview just
    // emptied.
    ++preview_generation_;
    // The selected rows are read before the model is cleared, which would leave nothing to read.
    listing_->Delete(list_->SelectedRowsDescending());
    listing_->model()->Clear();
    chosen_ = -1;
    UpdateCount(0);
}

void SnapshotBrowser::Refresh() {
    ClearFiles();
    LoadFolder();
}

bool SnapshotBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        DeleteSelected();
        // The key press ends here and does not reach the list's own handling.
        return true;
    }
    return shell::SnapshotsBrowserPage::eventFilter(watched, event);
}

void SnapshotBrowser::resizeEvent(QResizeEvent* event) {
    shell::SnapshotsBrowserPage::resizeEvent(event);
    const int w = width();
    const int h = height();
    // At 1000 by 600 the frame is 1000 - 250 - 6 = 744 wide and the preview inside it 732. The
    // list starts at x 750 and spans y 38 to 540, with the count at 543 and the buttons from 560
    // to 588, level with the frame's lower edge. The max calls keep sizes from going negative in a
    // very small window.
    const int frame_width = std::max(0, w - kColumnRight - kPreviewFrameGap);
    frame_->setGeometry(1, 4, frame_width, std::max(0, h - 16));
    preview_->setGeometry(1 + kPreviewInset, 20, std::max(0, frame_width - 2 * kPreviewInset),
                          std::max(0, h - 38));
    filter_->setGeometry(w - kColumnRight, 10, kColumnWidth, 20);
    list_->setGeometry(w - kColumnRight, 38, kColumnWidth, std::max(0, h - 98));
    count_->setGeometry(w - kColumnRight, h - 57, kColumnWidth, 15);
    delete_->setGeometry(w - kLeftButtonRight, h - 40, kButtonWidth, kButtonHeight);
    refresh_->setGeometry(w - kRightButtonRight, h - 40, kButtonWidth, kButtonHeight);
}

}  // namespace corvane::recordings
