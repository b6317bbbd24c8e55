/*
 * Builds and runs the settings page: a column of three tabs beside a LAN device form, a folder and
 * language form, or a message viewer. The controls live side by side in one page, and ShowGroups
 * switches tabs by showing and hiding two widget groups and the viewer. A LAN search runs on a
 * worker thread and posts its records to FillLanList; a clicked row fills the form through
 * TakeRow, and OnActivate sends the form to the server and ends in OnActivationReply. Folders and
 * language go to ini files when their Save buttons are pressed.
 */
#include "corvane/settings/system_settings_page.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <initializer_list>
#include <utility>

#include "corvane/account/account_requests.h"
#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/app/thread_start.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/look_colours.h"
#include "corvane/controls/png_button.h"
#include "corvane/devices/media_folders.h"
#include "corvane/lan/lan_search.h"
#include "corvane/lang/lang_table.h"
#include "corvane/messages/message_viewers.h"
#include "corvane/settings/folder_settings.h"
#include "corvane/shell/notice.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/notify.h"

namespace corvane::settings {

namespace {

constexpr int kTabColumnWidth = 185;
// Two pixels right of the tab column's border, so the viewer does not cover the line that
// paintEvent draws.
constexpr int kViewerLeft = 187;
// The tab marker's distance from the tab column's border.
constexpr int kMarkerMargin = 6;
// The tabs' labels: 120 x 18, 80 below the top of their tab.
constexpr int kTabLabelWidth = 120;
constexpr int kTabLabelHeight = 18;
constexpr int kTabLabelBelow = 80;
// The basic tab's grid.
constexpr int kBasicHeadingX = 230;
// Captions 110 wide from x 250 end at 360, 10 short of the fields at 370.
constexpr int kBasicCaptionX = 250;
constexpr int kBasicCaptionWidth = 110;
constexpr int kBasicFieldX = 370;
constexpr int kBasicRowHeight = 23;
constexpr int kBasicButtonHeight = 25;
constexpr int kFoldersTop = 13;
constexpr int kLanguageTop = 200;
// The LAN list's rows: room above and below a line of text, so a row is
// easy to read across and to click.
constexpr int kLanRowPadding = 12;

QLabel* MakeLabel(QWidget* parent, std::string_view key) {
    auto* label = new QLabel(lang::GetLangText(key), parent);
    // Keeps Qt from taking markup characters in a translation for rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, std::string_view key) {
    auto* button = new QPushButton(lang::GetLangText(key), parent);
    // The object name is the same in each language, unlike the label, so lookups and styles by
    // name do not depend on the translation.
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, std::string_view label_key) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // A line edit has no caption of its own to read out, so it takes over the text of the label
    // beside it.
    edit->setAccessibleName(lang::GetLangText(label_key));
    return edit;
}

// A box of the folder save: the settings caption, no icon.
void FolderNotice(std::string_view key, QWidget* parent) {
    platform::ui::Notice notice;
    notice.caption = lang::GetLangTextUtf8("TopBtnDlg.SysSetting");
    notice.text = lang::GetLangTextUtf8(key);
    notice.icon = platform::ui::NoticeIcon::kNone;
    notice.parent = parent;
    platform::ui::notify(notice);
}

// The language box's entry of the language the program shows (-1 for one of
// an override file, which the box does not list).
int LanguageInForce() {
    // The stem is the file's name without its extension. The value returned serves as an index
    // into language_box_, and the index the user picks is stored as the type in user.xin, so the
    // box's entries must stay in the order of these constants.
    const std::string name = lang::CurrentLanguageFile().stem().string();
    if (name == lang::kChineseLanguageName) return lang::kLanTypeChinese;
    if (name == lang::kEnglishLanguageName) return lang::kLanTypeEnglish;
    return -1;
}

// Reads a fixed-size field that may fill its whole buffer without a terminator: it stops at the
// first NUL or at `size`, whichever comes first. A field of 4 holding a, b, NUL, c gives "ab"; one
// without a NUL gives its 4 bytes. The bytes are taken as UTF-8.
QString FromField(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    return QString::fromUtf8(field, static_cast<qsizetype>(n));
}

// The Status column holds "Y" for every device that answered the search;
// the list shows, and reads out, that state in words of the language.
class LanStatusInWords final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Changes the text shown and not the data: the item still holds "Y". Other values keep the
    // base class's text.
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        if (value.toString() == QLatin1String("Y")) return lang::GetLangText("Down.StateOnline");
        return QStyledItemDelegate::displayText(value, locale);
    }
};

}  // namespace

// Creates and connects the controls, and leaves the device group showing with no marker and no
// search: those come with the first ShowDeviceTab. The forms get their positions in resizeEvent.
// ShowGroups, near the end, touches viewer_, refresh_ and demo_hint_, so these must exist before
// it is called.
SystemSettingsPage::SystemSettingsPage(QWidget* parent)
    : shell::SystemSettingsPage(parent),
      lan_search([cancel = search_cancel_](std::vector<CtpSearchRecord>* records) {
          // The function holds its own copy of the pointer to the cancel flag, so the raw pointer
          // given to the search stays valid while the function runs. search_cancel_ has to be
          // initialised before lan_search, or there is nothing to copy.
          lan::LanSearchOptions options;
          options.cancel = cancel.get();
          return lan::LanSearchDevices({}, records, options);
      }) {
    setObjectName(QStringLiteral("systemSettingsPage"));
    setAutoFillBackground(true);
    // The page works with this copy: TakeRow offers the password in the form, and OnActivate sends
    // the user.
    const config::ClientSettings settings = config::settings();
    device_user_ = settings.device_user;
    device_password_ = settings.device_password;
    const bool demo = app::g_demoAccount.load() != 0;

    auto tab = [this](const char* name, std::string_view picture, std::string_view key) {
        auto* button = new controls::PngButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->LoadSkinPng(picture);
        button->SetAccessibleKey(key);
        return button;
    };
    device_tab_ = tab("deviceTab", "\\LeftTopPic\\TestOne.png", "SETALL.DEVMANAGE");
    basic_tab_ = tab("basicTab", "\\LeftTopPic\\TestTwo.png", "SETALL.BASICSET");
    message_tab_ = tab("messageTab", "\\LeftTopPic\\TestThree.png", "SETALL.LOOKINFO");
    // The tabs get their pictures and positions first, because the labels and markers below are
    // placed from the tabs' geometry.
    device_tab_->move(40, 30);
    basic_tab_->move(40, 150);
    message_tab_->move(40, 270);
    QLabel* device_tab_label = MakeLabel(this, "SETALL.DEVMANAGE");
    QLabel* basic_tab_label = MakeLabel(this, "SETALL.BASICSET");
    QLabel* message_tab_label = MakeLabel(this, "SETALL.LOOKINFO");
    // Each label centred under its tab's picture, at its row.
    const std::pair<QLabel*, const controls::PngButton*> tab_labels[] = {
        {device_tab_label, device_tab_},
        {basic_tab_label, basic_tab_},
        {message_tab_label, message_tab_}};
    for (const auto& [label, tab] : tab_labels) {
        label->setAlignment(Qt::AlignCenter);
        // Half the label's width left of the tab's centre: a centre at x 90 gives a label from 30
        // to 150.
        label->setGeometry(tab->geometry().center().x() - kTabLabelWidth / 2,
                           tab->y() + kTabLabelBelow, kTabLabelWidth, kTabLabelHeight);
    }
    // The marker beside the tab that is shown: a picture, never pressed.
    const controls::PngButton* tabs[] = {device_tab_, basic_tab_, message_tab_};
    const char* marker_names[] = {"deviceTabMarker", "basicTabMarker", "messageTabMarker"};
    const std::string_view marker_keys[] = {"SETALL.DEVMANAGE", "SETALL.BASICSET",
                                            "SETALL.LOOKINFO"};
    for (int i = 0; i < 3; ++i) {
        auto* marker = new controls::PngButton(this);
        marker->setObjectName(QString::fromLatin1(marker_names[i]));
        marker->LoadSkinPng("\\LeftTopPic\\PointTo.png");
        marker->SetAccessibleKey(marker_keys[i]);
        marker->setFocusPolicy(Qt::NoFocus);
        marker->setEnabled(false);
        // The marker ends 6 before the border, at x 179, whatever the width of its picture, and
        // its middle is level with the tab's. Its size is read here, so the picture has to be
        // loaded first.
        marker->move(kTabColumnWidth - kMarkerMargin - marker->width(),
                     tabs[i]->geometry().center().y() - marker->height() / 2);
        marker->hide();
        // ShowMarker indexes markers_ by the value of Tab, so the order device, basic, message has
        // to match that enum.
        markers_[i] = marker;
    }
    connect(device_tab_, &QPushButton::clicked, this, &SystemSettingsPage::ShowDeviceTab);
    connect(basic_tab_, &QPushButton::clicked, this, &SystemSettingsPage::ShowBasicTab);
    connect(message_tab_, &QPushButton::clicked, this, &SystemSettingsPage::ShowMessageTab);

    // Device tab.
    QLabel* heading = MakeLabel(this, "SETALL.OPERSTADEV");
    QLabel* form_title = MakeLabel(this, "SETALL.DEVSTAADD");
    QLabel* name_label = MakeLabel(this, "SETALL.DEVSTANAME");
    QLabel* sn_label = MakeLabel(this, "SETALL.DEVSTAID");
    QLabel* password_label = MakeLabel(this, "SETALL.DEVSTAPWD");
    name_box_ = MakeEdit(this, "deviceNameBox", "SETALL.DEVSTANAME");
    sn_box_ = MakeEdit(this, "deviceIdBox", "SETALL.DEVSTAID");
    password_box_ = MakeEdit(this, "devicePasswordBox", "SETALL.DEVSTAPWD");
    password_box_->setEchoMode(QLineEdit::Password);
    add_ = MakeButton(this, "addDeviceButton", "SETALL.DEVBUTADD");
    // The demo account cannot add a device; HoldForm repeats this test when it enables the button
    // again.
    add_->setEnabled(!demo);
    QLabel* list_heading = MakeLabel(this, "SETALL.CHOSADD");
    lan_list_ = new QTreeWidget(this);
    lan_list_->setObjectName(QStringLiteral("lanDeviceList"));
    lan_list_->setAccessibleName(lang::GetLangText("SETALL.CHOSADD"));
    lan_list_->setRootIsDecorated(false);
    // Lets the view measure one row for all of them, which holds because FillLanList gives each
    // row the same height.
    lan_list_->setUniformRowHeights(true);
    // A view does not own its delegate; the list is made the delegate's parent so that it is
    // deleted with the list.
    lan_list_->setItemDelegateForColumn(3, new LanStatusInWords(lan_list_));
    lan_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lan_list_->setHeaderLabels({lang::GetLangText("IpcamCfg.TTwoDeviceName"), QStringLiteral("IP"),
                                lang::GetLangText("IpcamCfg.TTwoSerial"),
                                lang::GetLangText("IpcamCfg.TTwoConnState")});
    for (int column = 0; column < 3; ++column)
        lan_list_->setColumnWidth(column, 200);
    lan_list_->setColumnWidth(3, 135);
    lan_list_->header()->setAccessibleName(lang::GetLangText("SETALL.CHOSADD"));
    count_label_ = new QLabel(this);
    count_label_->setTextFormat(Qt::PlainText);
    count_label_->setObjectName(QStringLiteral("lanDeviceCount"));
    refresh_ = MakeButton(this, "refreshLanButton", "SetAll.UpdateList");
    demo_hint_ = MakeLabel(this, "Down.Explain");
    demo_hint_->setObjectName(QStringLiteral("demoHint"));
    QPalette hint = demo_hint_->palette();
    hint.setColor(QPalette::WindowText, controls::look::kInkSoft);
    demo_hint_->setPalette(hint);
    // resizeEvent places members of this group by index: 0 and 1 are the headings, 2 to 7 three
    // pairs of caption and field, 9 the heading of the list. An entry inserted or moved here needs
    // the same change there. refresh_ and demo_hint_ stay outside, and ShowGroups handles them by
    // name.
    device_group_ = {heading,  form_title,   name_label,     name_box_,
                     sn_label, sn_box_,      password_label, password_box_,
                     add_,     list_heading, lan_list_,      count_label_};
    connect(add_, &QPushButton::clicked, this, &SystemSettingsPage::OnActivate);
    connect(refresh_, &QPushButton::clicked, this, &SystemSettingsPage::RefreshLanList);
    // indexOfTopLevelItem gives -1 for an item it does not find, which TakeRow treats as no row.
    connect(lan_list_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { TakeRow(lan_list_->indexOfTopLevelItem(item)); });

    // Basic tab.
    QLabel* folders = MakeLabel(this, "SETALL.STASAVEPLACE");
    QLabel* snapshot_label = MakeLabel(this, "SETALL.STATAKEPHOTOS");
    snapshot_box_ = MakeEdit(this, "snapshotFolderBox", "SETALL.STATAKEPHOTOS");
    QPushButton* browse_snapshots =
        MakeButton(this, "browseSnapshotsButton", "SETALL.BUTCHECKPHOTOSPLACE");
    QLabel* record_label = MakeLabel(this, "SETALL.STATAKEVIDEOS");
    record_box_ = MakeEdit(this, "recordFolderBox", "SETALL.STATAKEVIDEOS");
    QPushButton* browse_records =
        MakeButton(this, "browseRecordsButton", "SETALL.BUTCHECKVIDEOSPLACE");
    QLabel* save_label = MakeLabel(this, "SETALL.STASURESAVEPLACE");
    QPushButton* save_folders = MakeButton(this, "saveFoldersButton", "SETALL.BUTSURESAVEPLACE");
    QLabel* language = MakeLabel(this, "SETALL.STALANGUAGESET");
    QLabel* language_label = MakeLabel(this, "SETALL.STALANGUAGECHOOSE");
    language_box_ = new QComboBox(this);
    language_box_->setObjectName(QStringLiteral("languageBox"));
    language_box_->setAccessibleName(lang::GetLangText("SETALL.STALANGUAGECHOOSE"));
    language_box_->addItems(
        {lang::GetLangText("TabLanDlg.FOFcn"), lang::GetLangText("TabLanDlg.FOFen")});
    // An index of -1 leaves the box with nothing selected. Setting it by code does not emit
    // activated, so it does not count as the user's choice.
    language_box_->setCurrentIndex(LanguageInForce());
    QPushButton* save_language = MakeButton(this, "saveLanguageButton", "SETALL.BUTSURELANGUAGE");
    // Also placed by index in resizeEvent: 3 and 6 are the Browse buttons, 7 and 8 the label and
    // button of the folder save, 9 and 10 the language heading and caption, 12 the language's Save
    // button.
    basic_group_ = {folders,        snapshot_label, snapshot_box_, browse_snapshots, record_label,
                    record_box_,    browse_records, save_label,    save_folders,     language,
                    language_label, language_box_,  save_language};
    // A cancelled dialog returns an empty string, and the box keeps its text. The lambda is local,
    // so both connections below take a copy of it.
    auto browse = [this](QLineEdit* box) {
        const QString folder = QFileDialog::getExistingDirectory(
            this, lang::GetLangText("LocalPath.TOEChoosePath"), box->text());
        if (!folder.isEmpty()) box->setText(folder);
    };
    connect(browse_snapshots, &QPushButton::clicked, this,
            [this, browse] { browse(snapshot_box_); });
    connect(browse_records, &QPushButton::clicked, this, [this, browse] { browse(record_box_); });
    connect(save_folders, &QPushButton::clicked, this, &SystemSettingsPage::OnSaveFolders);
    // activated comes with a pick by the user, even of the entry already shown, and not with a
    // change made by code.
    connect(language_box_, &QComboBox::activated, this, &SystemSettingsPage::OnLanguageChosen);
    connect(save_language, &QPushButton::clicked, this, &SystemSettingsPage::OnSaveLanguage);
    ShowFoldersInForce();

    viewer_ = new messages::AlarmMessageViewer(this);
    viewer_->hide();
    count_label_->setText(lang::GetLangText("LeftFrame.WEWtotal") + QStringLiteral("0") +
                          lang::GetLangText("LeftFrame.WEWdata"));
    PlaceCountLabel();
    ShowGroups(true, false);
    demo_hint_->setVisible(demo);
}

SystemSettingsPage::~SystemSettingsPage() {
    // A search still running ends within its cancel look, not its quiet
    // second, so the page's end does not hold up the program's.
    *search_cancel_ = true;
    // The worker uses `this` to post its result, so it must end before the page's members are
    // destroyed. A result already queued is dropped together with the page, its receiver.
    if (search_worker_.joinable()) search_worker_.join();
}

// With both arguments false the area beside the tabs is left empty for the viewer. The viewer is
// hidden here in any case, so ShowMessageTab has to show it after this call.
void SystemSettingsPage::ShowGroups(bool device, bool basic) {
    viewer_->hide();
    for (QWidget* w : device_group_)
        w->setVisible(device);
    for (QWidget* w : basic_group_)
        w->setVisible(basic);
    refresh_->setVisible(device);
    demo_hint_->setVisible(device && app::g_demoAccount.load() != 0);
}

void SystemSettingsPage::ShowMarker(Tab tab) {
    for (QWidget* marker : markers_)
        marker->hide();
    // The others were hidden just before, so one marker at most is visible.
    markers_[static_cast<int>(tab)]->show();
}

void SystemSettingsPage::ShowDeviceTab() {
    ShowGroups(true, false);
    ShowMarker(Tab::kDevice);
    // The first visit starts a search by itself; after that the list stays as it is until the user
    // asks for a new one.
    if (!searched_once_) RefreshLanList();
}

void SystemSettingsPage::ShowBasicTab() {
    ShowGroups(false, true);
    ShowMarker(Tab::kBasic);
}

void SystemSettingsPage::ShowMessageTab() {
    // Without the cloud connection the page returns before anything is switched, so the tab and
    // marker of before stay in place.
    if (app::g_cloudOnline.load() == 0) {
        shell::ShowInfoNotice("Local.Tishi", this);
        return;
    }
    ShowGroups(false, false);
    ShowMarker(Tab::kMessage);
    // Each visit asks again for the pages that did not come.
    viewer_->AskForMissingPages();
    viewer_->alarm_pager().ClearList();
    viewer_->LoadAlarmPage(1);
    viewer_->LoadSystemPage(1);
    viewer_->setGeometry(kViewerLeft, 0, width() - kViewerLeft, height());
    viewer_->show();
    viewer_->ShowAlarmTab();
}

// Runs one search at a time. searching_ is set here and cleared in FillLanList, both on the page's
// thread, so it needs no lock. With an empty lan_search nothing happens and the list stays.
void SystemSettingsPage::RefreshLanList() {
    if (searching_ || !lan_search) return;
    searched_once_ = true;
    searching_ = true;
    // Until the search ends the list is empty for a while: the count's
    // place says a search runs, and another cannot be asked for meanwhile.
    count_label_->setText(lang::GetLangText("SetAll.Searching"));
    PlaceCountLabel();
    refresh_->setEnabled(false);
    // searching_ was false, so an earlier worker has already posted its result and this waits for
    // little more than its exit. The join is needed all the same: a thread that has finished stays
    // joinable until it is joined, and its object cannot take a new thread before that.
    if (search_worker_.joinable()) search_worker_.join();
    const uint64_t generation = ++search_generation_;
    // The worker gets copies of the generation number and of lan_search, so it reads no member of
    // the page; `this` serves to address the queued call.
    const bool started = app::StartThread(search_worker_, [this, generation, search = lan_search] {
        std::vector<CtpSearchRecord> records;
        // A failed search counts as an empty one, and records it may have gathered before failing
        // are not shown.
        if (!search(&records)) records.clear();
        // Widgets may be touched on the page's thread alone, so the records are moved into a call
        // that the page's event loop runs later.
        QMetaObject::invokeMethod(
            this,
            [this, generation, r = std::move(records)]() mutable {
                FillLanList(generation, std::move(r));
            },
            Qt::QueuedConnection);
    });
    // Refused: as a search that found nothing.
    if (!started) FillLanList(generation, {});
}

void SystemSettingsPage::FillLanList(uint64_t generation, std::vector<CtpSearchRecord> records) {
    // Both are reset before the generation test, so that a result which is dropped also gives the
    // Refresh button back.
    searching_ = false;
    refresh_->setEnabled(true);
    if (generation != search_generation_) return;
    // Records and rows are replaced together, which keeps the index stored in each row valid for
    // lan_records_.
    lan_records_ = std::move(records);
    lan_list_->clear();
    for (size_t i = 0; i < lan_records_.size(); ++i) {
        const CtpSearchRecord& r = lan_records_[i];
        auto* row = new QTreeWidgetItem(lan_list_);
        row->setText(0, FromField(r.name, sizeof r.name));
        row->setText(1, FromField(r.address, sizeof r.address));
        row->setText(2, FromField(r.serial, sizeof r.serial));
        // Every device listed answered the search: it is on line now.
        row->setText(3, QStringLiteral("Y"));
        // The delegate does not reach the accessible text: without this role a screen reader would
        // be given the bare "Y".
        row->setData(3, Qt::AccessibleTextRole, lang::GetLangText("Down.StateOnline"));
        // The height is what matters here, as the columns have widths of their own: a font height
        // of 16 gives rows of 28.
        row->setSizeHint(0, QSize(0, lan_list_->fontMetrics().height() + kLanRowPadding));
        // The index of the record travels with the row, so TakeRow does not depend on the row's
        // position.
        row->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    }
    count_label_->setText(lang::GetLangText("LeftFrame.WEWtotal") +
                          QString::number(lan_records_.size()) +
                          lang::GetLangText("LeftFrame.WEWdata"));
    PlaceCountLabel();
}

// Copies the record behind a row into the form. A row of -1, or an index past the records, clears
// the three boxes instead. The address has no box, so it waits in kept_address_ until OnActivate
// puts it into the pending device.
void SystemSettingsPage::TakeRow(int row) {
    QTreeWidgetItem* item = row >= 0 ? lan_list_->topLevelItem(row) : nullptr;
    const qulonglong index = item ? item->data(0, Qt::UserRole).toULongLong() : 0;
    if (!item || index >= lan_records_.size()) {
        name_box_->clear();
        sn_box_->clear();
        password_box_->clear();
        return;
    }
    const CtpSearchRecord& r = lan_records_[index];
    QString name = FromField(r.name, sizeof r.name);
    if (name.isEmpty()) name = lang::GetLangText("AddIpc.FONunnamed");
    name_box_->setText(name);
    sn_box_->setText(FromField(r.serial, sizeof r.serial));
    // Offered as a starting value: what the box holds when Add is pressed is what is sent.
    password_box_->setText(QString::fromStdString(device_password_));
    kept_address_ = FromField(r.address, sizeof r.address).toStdString();
}

void SystemSettingsPage::OnActivate() {
    if (app::g_cloudOnline.load() == 0) {
        shell::ShowInfoNotice("Local.Tishi", this);
        return;
    }
    if (activation_.busy()) return;  // one at a time: its reply file is shared
    app::g_deviceListRefresh = true;
    const std::string name = name_box_->text().toStdString();
    const std::string sn = sn_box_->text().toStdString();
    const std::string password = password_box_->text().toStdString();
    // The password may be empty; the name, the SN and the device user may not.
    if (name.empty() || sn.empty() || device_user_.empty()) {
        shell::ShowInfoNotice("IpcamCfg.TTwoDataAll", this);
        return;
    }
    account::ActiveServerDevice device;
    device.id = "0";
    device.sn = sn;
    device.view_user = device_user_;
    device.view_pwd = password;
    device.tcp_port = "0";
    device.udp_port = "0";
    device.ipc_name = name;
    device.channel_num = "0";
    // The device as it was sent: OnActivationReply records this copy, not what the boxes hold when
    // the reply comes.
    pending_device_ = {name, sn, device_user_, password, kept_address_};
    // The request removes an older reply before it starts, and the reply is
    // read only once the request has ended.
    HoldForm(true);
    // The first callback borrows the local `device` by reference, so it has to run before this
    // method returns. The second runs when the exchange has ended and captures the page alone.
    activation_.StartExchange([&] { return account::StartPostActiveServerReq(device); },
                              [this](const std::filesystem::path* reply, bool sent) {
                                  // A reply file is read for its Result. With no reply the request
                                  // decides: once sent, the server may have acted on it, so the
                                  // outcome is kUnconfirmed; never sent, nothing can have been
                                  // added, so it is kFailed.
                                  OnActivationReply(reply  ? ReadActivationReply(*reply)
                                                    : sent ? ActivationOutcome::kUnconfirmed
                                                           : ActivationOutcome::kFailed);
                              });
}

// Locks the boxes and the list while an exchange runs, so that neither typing nor a clicked row
// changes the form. The casts give the braced list one element type, without which the loop does
// not compile.
void SystemSettingsPage::HoldForm(bool held) {
    for (QWidget* w : {static_cast<QWidget*>(name_box_), static_cast<QWidget*>(sn_box_),
                       static_cast<QWidget*>(password_box_), static_cast<QWidget*>(lan_list_)})
        w->setEnabled(!held);
    add_->setEnabled(!held && app::g_demoAccount.load() == 0);
}

void SystemSettingsPage::OnActivationReply(ActivationOutcome outcome) {
    // The form is released whatever the outcome, so that a refused device can be corrected and
    // sent again.
    HoldForm(false);
    // Just a new add is recorded, in the file and in the list in memory; the other outcomes,
    // kAlreadyYours included, end with the notice and the signal.
    if (outcome == ActivationOutcome::kAdded) {
        app::g_deviceListRefresh = true;
        RecordActivatedDevice(app::g_accountUser, pending_device_.sn);
        devices::g_activatedDevices.Append(pending_device_);
        // The address belonged to the device just added and must not go along with the next one
        // typed by hand.
        kept_address_.clear();
    }
    shell::ShowInfoNotice(ActivationNoticeKey(outcome), this);
    emit ActivationFinished(outcome);
}

// Checks the two folders, writes them, then hands each stored path to its callback. A refusal of
// either one returns before the write, so info.xin keeps its former pair.
void SystemSettingsPage::OnSaveFolders() {
    const QString snapshots = snapshot_box_->text();
    const QString records = record_box_->text();
    if (snapshots.isEmpty() || records.isEmpty()) {
        shell::ShowInfoNotice("LocalPath.TOEPathNull", this);
        return;
    }
    if (snapshots == records) {
        shell::ShowInfoNotice("SetAll.Dir", this);
        // Two equal folders are refused, and both boxes go back to the folders in use.
        ShowFoldersInForce();
        return;
    }
    // Cut before the folders are made, so that the folder created, the one stored and the one
    // applied are the same: a path of 120 characters becomes its first 99 in all three places.
    const QString snapshot_folder = snapshots.left(kMaxFolderChars);
    const QString record_folder = records.left(kMaxFolderChars);
    // The second folder is not created when the first is refused.
    if (!PrepareFolder(snapshot_folder.toStdString()) ||
        !PrepareFolder(record_folder.toStdString())) {
        shell::ShowInfoNotice("SetAll.FolderRefused", this);
        return;
    }
    const FolderSave saved = WriteFolders(snapshot_folder, record_folder);
    // A path is applied when its own write succeeded, whatever became of the other, so the running
    // program and info.xin agree. A callback that is not set is skipped.
    if (saved.recordings && apply_record_path) apply_record_path(record_folder.toStdString());
    if (saved.snapshots && apply_capture_path) apply_capture_path(snapshot_folder.toStdString());
    if (saved.snapshots && saved.recordings) {
        FolderNotice("TopBtnDlg.PathSetting", this);
        app::g_snapshotsReload = true;
        app::g_recordingsReload = true;
    } else if (saved.snapshots) {
        // The snapshot folder is stored and the recording folder is not: the notice speaks of the
        // half that failed.
        FolderNotice("TopBtnDlg.VideoFail", this);
    } else if (saved.recordings) {
        FolderNotice("TopBtnDlg.PicPathFail", this);
    } else {
        FolderNotice("TopBtnDlg.PicPathFail", this);
        FolderNotice("TopBtnDlg.VideoFail", this);
    }
}

void SystemSettingsPage::ShowFoldersInForce() {
    // Where snapshots and recordings go now, the defaults included: an empty
    // box would hide them.
    const devices::MediaFolders folders = devices::ReadMediaFolders();
    snapshot_box_->setText(QString::fromStdString(folders.snapshots.string()));
    record_box_->setText(QString::fromStdString(folders.recordings.string()));
}

// Remembers the pick; nothing is stored before OnSaveLanguage.
void SystemSettingsPage::OnLanguageChosen(int index) {
    language_index_ = index;
    language_changed_ = true;
}

void SystemSettingsPage::OnSaveLanguage() {
    // The flag is tested and not the box, which shows an entry from the start even if the user has
    // picked none.
    if (!language_changed_) {
        shell::ShowInfoNotice("TabLanDlg.FOFselLan", this);
        return;
    }
    language_changed_ = false;
    // The choice goes into the file alone: the texts on the page do not change here.
    const bool ok = platform::ini::IniFile(platform::paths::from_windows(".\\user.xin"))
                        .set_int("Lan", "type", language_index_) == platform::ini::IniResult::kOk;
    shell::ShowInfoNotice(ok ? "TabLanDlg.FOFlanSuc" : "TabLanDlg.FOFlanFail", this);
}

void SystemSettingsPage::PlaceCountLabel() {
    // The count's place holds a short text; a longer one (English) grows to
    // the left, its right edge kept.
    const QRect place(width() - 115, height() - 50, 45, 15);
    // Measures the text in the label's present font, so this has to be called again after each
    // setText.
    const int needed = count_label_->fontMetrics().horizontalAdvance(count_label_->text()) + 2;
    const int grown = std::max(place.width(), needed);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. On a page 1000 wide
    // the place runs from 885 to 930; a text that needs 80 starts at 930 - 80 = 850.
    count_label_->setGeometry(place.right() + 1 - grown, place.y(), grown,
                              std::max(place.height(), count_label_->fontMetrics().height()));
}

// Lays out both forms and the viewer, hidden ones included, so a switch of tabs needs no new
// layout. The list, its count, the Refresh button and the viewer follow the page's size; most
// other controls have fixed places.
void SystemSettingsPage::resizeEvent(QResizeEvent* event) {
    shell::SystemSettingsPage::resizeEvent(event);
    const int r = width();
    const int b = height();
    // The bound of 0 keeps a page narrower than 310 or lower than 260 from giving the list a
    // negative size.
    lan_list_->setGeometry(230, 200, std::max(r - 80 - 230, 0), std::max(b - 60 - 200, 0));
    PlaceCountLabel();
    refresh_->setGeometry((r - kTabColumnWidth) / 2 + 130, b - 50, 82, 26);
    device_group_[1]->setGeometry(230, 35, std::max(r - 80 - 230, 0), 20);
    device_group_[0]->setGeometry(230, 10, 300, 20);
    int x = 230;
    // Runs for i = 2, 4 and 6, with pairs at x 230, 478 and 726: a caption of 88, a gap of 2, a
    // field of 150 and 8 more before the next pair. The condition stops short of add_, at index 8.
    for (size_t i = 2; i + 1 < 8; i += 2) {
        device_group_[i]->setGeometry(x, 94, 88, 21);
        device_group_[i + 1]->setGeometry(x + 90, 94, 150, 21);
        x += 248;
    }
    // The third field ends at 726 + 90 + 150 = 966, 30 before this button.
    add_->setGeometry(996, 90, 87, 28);
    demo_hint_->setGeometry(783, 15, 300, 15);
    device_group_[9]->setGeometry(230, 175, 300, 20);
    // Basic tab: folders, then language, on one grid: both headings at one
    // left edge, the captions in one column, the fields and both Save
    // buttons in the next.
    basic_group_[0]->setGeometry(kBasicHeadingX, kFoldersTop, 400, kBasicRowHeight);
    basic_group_[1]->setGeometry(kBasicCaptionX, kFoldersTop + 40, kBasicCaptionWidth,
                                 kBasicRowHeight);
    snapshot_box_->setGeometry(kBasicFieldX, kFoldersTop + 40, 350, kBasicRowHeight);
    // The field's 350 and a gap of 12 make 362. The button is 2 taller than the row and starts 1
    // higher, so both share a middle line.
    basic_group_[3]->setGeometry(kBasicFieldX + 362, kFoldersTop + 39, 87, kBasicButtonHeight);
    basic_group_[4]->setGeometry(kBasicCaptionX, kFoldersTop + 80, kBasicCaptionWidth,
                                 kBasicRowHeight);
    record_box_->setGeometry(kBasicFieldX, kFoldersTop + 80, 350, kBasicRowHeight);
    basic_group_[6]->setGeometry(kBasicFieldX + 362, kFoldersTop + 79, 87, kBasicButtonHeight);
    // The button comes first on this row, under the fields, and its label follows 12 to its right:
    // 87 + 12 = 99. In the group their order is the reverse.
    basic_group_[8]->setGeometry(kBasicFieldX, kFoldersTop + 119, 87, kBasicButtonHeight);
    basic_group_[7]->setGeometry(kBasicFieldX + 99, kFoldersTop + 120, 300, kBasicRowHeight);
    basic_group_[9]->setGeometry(kBasicHeadingX, kLanguageTop, 400, kBasicRowHeight);
    basic_group_[10]->setGeometry(kBasicCaptionX, kLanguageTop + 40, kBasicCaptionWidth,
                                  kBasicRowHeight);
    language_box_->setGeometry(kBasicFieldX, kLanguageTop + 40, 187, kBasicRowHeight);
    basic_group_[12]->setGeometry(kBasicFieldX, kLanguageTop + 79, 87, kBasicButtonHeight);
    viewer_->setGeometry(kViewerLeft, 0, std::max(r - kViewerLeft, 0), b);
}

// Draws the border of the tab column and nothing else; the background comes from
// setAutoFillBackground in the constructor.
void SystemSettingsPage::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawLine(kTabColumnWidth, 0, kTabColumnWidth, height());
}

void SystemSettingsPage::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Qt passes a key that is not accepted on to the parent, where a dialog would close on Escape
    // or press its default button on Enter. Accepting these keys ends them here.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    shell::SystemSettingsPage::keyPressEvent(event);
}

}  // namespace corvane::settings
