/*
 * Runs the settings window from opening to deletion. The constructor builds menu and pages on one
 * content widget, shows the first page and hands the settings connection to a worker, whose result
 * comes back to OnConnectResult. The menu is laid out from the tables GroupRows and PageSlotRows,
 * while the flags in group_open_ and sub_open_ decide whether a press has any effect. OpenGroup
 * sets the flags of its group and goes on to ShowSlot, which swaps buttons, selected pictures and
 * pages. Closing goes through done, which closes the context first and then polls until no worker
 * runs before the object is deleted.
 */
#include "corvane/devsettings/device_settings_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "corvane/account/device_tables.h"
#include "corvane/app/demo_account.h"
#include "corvane/app/program_state.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/key_filter.h"
#include "corvane/devsettings/page_factory.h"
#include "corvane/devsettings/settings_page.h"
#include "corvane/devsettings/settings_state.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/live_panel.h"
#include "corvane/shell/notice.h"
#include "corvane/shell/wait_box.h"
#include "platform/ui/notify.h"

namespace corvane::devsettings {

namespace {

// The wait boxes of the opening and of the Wi-Fi action (ticks of 80 ms).
constexpr int kOpenWaitTicks = 10;
// 40 ticks of 80 ms are 3.2 s, against 0.8 s for the opening.
constexpr int kWirelessWaitTicks = 40;
constexpr QRgb kMenuColour = qRgb(0xDC, 0xF5, 0xEF);
constexpr QRgb kHintColour = qRgb(0x91, 0x91, 0x91);
// The close button ends at 518 + 30 = 548, so the hint starts 12 pixels below it; move the two
// together.
constexpr QRect kDemoHintRect(8, 560, 150, 40);
// Under the menu, above the demo hint; usable while the content waits for
// the settings connection.
constexpr QRect kCloseButtonRect(22, 518, 119, 30);
constexpr std::string_view kArrowPicture = "\\LeftTopPic\\PointTo.png";
constexpr std::string_view kWirelessPicture = "\\DownPic\\2002.png";
constexpr std::string_view kWirelessSelectedPicture = "\\DownPic\\20002.png";

// Plain text is set explicitly because a QLabel otherwise guesses the format and would render a
// text that looks like markup as rich text.
QLabel* MakeLabel(QWidget* parent, std::string_view key, const QRect& rect) {
    auto* label = new QLabel(lang::GetLangText(key), parent);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A menu label at its row and height, centred under its picture and as wide
// as its place or, for a longer text (English), as its text.
void CentreUnder(QLabel* label, const QWidget* picture) {
    // With a picture centred at x 82, a text 90 pixels wide in a place of 69 needs 92, so the
    // label becomes 92 wide and starts at 82 - 46 = 36. A text that fits keeps the 69 and starts
    // at 82 - 34 = 48.
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    QRect place = label->geometry();
    place.setWidth(std::max(place.width(), needed));
    place.moveLeft(picture->geometry().center().x() - place.width() / 2);
    // Only the bottom edge moves here, so labels of one row keep a common top even when the font
    // is taller than the place.
    place.setHeight(std::max(place.height(), label->fontMetrics().height()));
    label->setGeometry(place);
}

// The parent owns the button, and the name is copied into a QString, so object_name need only live
// for the duration of the call.
controls::PngButton* MakePicture(QWidget* parent, std::string_view picture, QPoint at,
                                 std::string_view name_key, const char* object_name) {
    auto* button = new controls::PngButton(parent);
    button->move(at);
    button->LoadSkinPng(picture);
    button->SetLangText(name_key);
    button->setObjectName(QString::fromLatin1(object_name));
    return button;
}

// The groups' pictures stand this far below their rows' tops, on one
// column centred over their labels' places (x 48, about 69 wide).
constexpr int kGroupPictureTop = 8;
// With the label place at x 48 this gives 82, the middle of a place 69 wide.
constexpr int kGroupColumnCentre = kGroupLabelX + 34;

bool InGroup(PageSlot slot, MenuGroup group) {
    return SlotRowOf(slot).group == group;
}

}  // namespace

// The order of the steps matters: the facade default precedes the context that receives it, the
// context precedes the pages that are built on it, and the connection starts last, when the
// widgets its result touches exist.
DeviceSettingsDialog::DeviceSettingsDialog(QWidget* parent, SettingsDevice device,
                                           DeviceSettingsOptions options)
    : QDialog(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("deviceSettingsDialog"));
    setWindowTitle(lang::GetLangText("DownDlg.Title"));
    setFixedSize(kContainerWidth, kContainerHeight);
    setModal(true);
    g_settingsConnState = kSettingsConnPending;
    // No page may show what an earlier device left in an exchange file.
    DeleteExchangeFiles();
    // The default is a function and not a facade fetched now, so the live panel is asked at the
    // time the source is called.
    if (!options_.facade) options_.facade = [] { return live::CurrentFacade(); };
    context_ = std::make_unique<SettingsContext>(this, std::move(device), options_.facade);
    context_->set_retry_ms(options_.fetch_retry_ms);
    context_->set_hooks(options_.hooks);
    new EnterKeyFilter(this);

    // Menu, pages and hint are children of this one widget, so disabling it blocks them all at
    // once while a worker is busy.
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("deviceSettingsBody"));
    body_->setGeometry(0, 0, kContainerWidth, kContainerHeight);
    // The arrays start out false, which means "already open"; without these fills ShowSlot below
    // would return at once and no page would appear.
    group_open_.fill(true);
    sub_open_.fill(true);
    BuildMenu();
    BuildPages();

    demo_hint_ = new QLabel(lang::GetLangText("Down.Explain"), body_);
    demo_hint_->setTextFormat(Qt::PlainText);
    demo_hint_->setObjectName(QStringLiteral("demoHint"));
    demo_hint_->setGeometry(kDemoHintRect);
    demo_hint_->setWordWrap(true);
    QPalette hint = demo_hint_->palette();
    hint.setColor(QPalette::WindowText, QColor(kHintColour));
    demo_hint_->setPalette(hint);
    demo_hint_->setVisible(app::ChangesRefused());

    // A child of the dialog and not of body_, so it stays enabled while body_ is disabled; being
    // created after body_, it also lies above it.
    close_ = new QPushButton(lang::GetLangText("DownDlg.Close"), this);
    close_->setObjectName(QStringLiteral("closeButton"));
    close_->setGeometry(kCloseButtonRect);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // this one.
    close_->setAutoDefault(false);
    // QDialog::reject calls the virtual done, so the button and Escape take the same closing path
    // as the frame's close box.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // The system group is open and its first page shown.
    ShowGroupRow(MenuGroup::kSystem);
    ShowSlot(PageSlot::kDeviceInfo);
    shell::PostShowWaitBox(QString(), kOpenWaitTicks, this);
    StartConnect();
}

DeviceSettingsDialog::~DeviceSettingsDialog() {
    // Late results are dropped; joins what still runs (normally nothing:
    // the container is deleted once its workers have ended).
    context_->Close();
    // The pages are children of body_ and are deleted later, by the QWidget base, so a page's
    // destructor must not use the context any more.
    context_.reset();
}

// Creates the widgets of all groups at once; which of them are seen is settled by ShowGroupRow,
// which has to run before the window is shown.
void DeviceSettingsDialog::BuildMenu() {
    for (const GroupRow& row : GroupRows()) {
        MenuButton& m = groups_[static_cast<size_t>(row.group)];
        m.button = MakePicture(body_, row.picture, QPoint(kGroupButtonX, row.button_y),
                               row.name_key, row.object_name);
        m.label = MakeLabel(body_, row.label_key,
                            QRect(kGroupLabelX, row.button_y + kGroupLabelBelow, row.label_width,
                                  kGroupLabelHeight));
        // The group's picture is a tile centred over its label's place.
        m.button->move(kGroupColumnCentre - m.button->width() / 2, row.button_y + kGroupPictureTop);
        // Must follow the move above, because the label is centred on the button's final geometry.
        CentreUnder(m.label, m.button);
        m.arrow = MakePicture(body_, kArrowPicture, QPoint(kArrowX, row.button_y + kArrowBelow),
                              row.name_key, "groupMarker");
        // A disabled button takes no clicks: the arrow is only a marker, and ShowGroupRow shows it
        // beside the open group.
        m.arrow->setEnabled(false);
        m.arrow->hide();
        const MenuGroup group = row.group;
        connect(m.button, &QPushButton::clicked, this, [this, group] { OpenGroup(group); });
        // The state is read once, at building; a later change does not bring the button back in
        // this window.
        if (row.group == MenuGroup::kCloud && !app::g_cloudOnline) {
            m.button->hide();
            m.label->hide();
        }
    }
    for (const PageSlotRow& row : PageSlotRows()) {
        MenuButton& m = subs_[static_cast<size_t>(row.slot)];
        // The two pictures of a slot get names derived from the row's, so "abc" gives "abcButton"
        // and "abcSelected".
        const QString name = QString::fromLatin1(row.object_name);
        m.button = MakePicture(body_, row.picture, QPoint(row.button_x, kSubButtonY), row.label_key,
                               (name + "Button").toLatin1().constData());
        // Lies at the same point as the button and has no click handler, so pressing the picture
        // of the page already shown does nothing.
        m.selected = MakePicture(body_, row.selected_picture, QPoint(row.button_x, kSubButtonY),
                                 row.label_key, (name + "Selected").toLatin1().constData());
        m.label = MakeLabel(body_, row.label_key,
                            QRect(row.label_x, kSubLabelY, row.label_width, kSubLabelHeight));
        CentreUnder(m.label, m.button);
        const PageSlot slot = row.slot;
        connect(m.button, &QPushButton::clicked, this, [this, slot] { ShowSlot(slot); });
    }
    wireless_.button = MakePicture(body_, kWirelessPicture, QPoint(kWirelessButtonX, kSubButtonY),
                                   "DOWN.WLAN_SET", "wirelessButton");
    wireless_.selected =
        MakePicture(body_, kWirelessSelectedPicture, QPoint(kWirelessButtonX, kSubButtonY),
                    "DOWN.WLAN_SET", "wirelessSelected");
    wireless_.label =
        MakeLabel(body_, "DOWN.WLAN_SET",
                  QRect(kWirelessLabelX, kSubLabelY, kWirelessLabelWidth, kSubLabelHeight));
    CentreUnder(wireless_.label, wireless_.button);
    connect(wireless_.button, &QPushButton::clicked, this, &DeviceSettingsDialog::StartWireless);
    // The Wi-Fi dialog changes the device: not for the demonstration account.
    if (app::ChangesRefused()) {
        wireless_.button->setEnabled(false);
        wireless_.button->setToolTip(lang::GetLangText("Down.Function"));
    }
}

void DeviceSettingsDialog::BuildPages() {
    for (const PageSlotRow& row : PageSlotRows()) {
        // The slot's entry in pages_ stays null, which is why the loops over pages_ and ShowSlot
        // test for it.
        if (row.cloud_only && !app::g_cloudOnline) continue;
        SettingsPage* page = MakeSettingsPage(row.slot, *context_, body_);
        page->setGeometry(kPageRect);
        page->hide();
        pages_[static_cast<size_t>(row.slot)] = page;
    }
}

// Asks isHidden and not isVisible: a page counts as shown from its own show() on, even while the
// dialog itself is not yet on the screen.
SettingsPage* DeviceSettingsDialog::shown_page() const {
    for (SettingsPage* page : pages_)
        if (page && !page->isHidden()) return page;
    return nullptr;
}

void DeviceSettingsDialog::HideAllPages() {
    for (SettingsPage* page : pages_)
        if (page) page->hide();
}

// Sub-buttons of all groups share one height and may overlap, so those of the other groups are
// hidden here. No selected picture is left visible; ShowSlot has to follow to mark the current
// page.
void DeviceSettingsDialog::ShowGroupRow(MenuGroup group) {
    for (const PageSlotRow& row : PageSlotRows()) {
        const MenuButton& m = subs_[static_cast<size_t>(row.slot)];
        const bool mine = row.group == group;
        m.button->setVisible(mine);
        m.label->setVisible(mine);
        m.selected->hide();
    }
    const bool network = group == MenuGroup::kNetwork;
    wireless_.button->setVisible(network);
    wireless_.label->setVisible(network);
    wireless_.selected->hide();
    for (const GroupRow& row : GroupRows()) {
        MenuButton& m = groups_[static_cast<size_t>(row.group)];
        m.arrow->setVisible(row.group == group);
        // False for the group now open and true for the others, so exactly one group ignores a
        // press.
        group_open_[static_cast<size_t>(row.group)] = row.group != group;
    }
}

void DeviceSettingsDialog::OpenGroup(MenuGroup group) {
    // Hiding the button is not enough, since this method is public and can be called without it.
    if (group == MenuGroup::kCloud && !app::g_cloudOnline) return;
    // A press on the group already open changes nothing and leaves the current page in place.
    if (!group_open_[static_cast<size_t>(group)]) return;
    ShowGroupRow(group);
    // Needed before ShowSlot below: the slot shown when the group was last left still has its flag
    // false and would be refused.
    for (const PageSlotRow& row : PageSlotRows())
        if (row.group == group) sub_open_[static_cast<size_t>(row.slot)] = true;
    for (SettingsPage* page : pages_)
        if (page && InGroup(page->slot(), group)) page->OnGroupOpened();
    HideAllPages();
    switch (group) {
        case MenuGroup::kSystem:
            ShowSlot(PageSlot::kDeviceInfo);
            break;
        case MenuGroup::kNetwork:
            ShowSlot(PageSlot::kLan);
            break;
        case MenuGroup::kParameters:
            ShowSlot(PageSlot::kAlarmSwitches);
            break;
        case MenuGroup::kCloud:
            ShowSlot(PageSlot::kCloudStorage);
            break;
    }
}

// Refuses the slot already shown, so a repeated call does not run OnShown again. SlotRowOf gives
// the group, and only that group's buttons are touched; showing the group's row is left to
// ShowGroupRow.
void DeviceSettingsDialog::ShowSlot(PageSlot slot) {
    const size_t index = static_cast<size_t>(slot);
    if (!sub_open_[index]) return;
    SettingsPage* page = pages_[index];
    HideAllPages();
    const MenuGroup group = SlotRowOf(slot).group;
    for (const PageSlotRow& row : PageSlotRows()) {
        if (row.group != group) continue;
        const size_t i = static_cast<size_t>(row.slot);
        const bool mine = row.slot == slot;
        // Exactly one slot of the group ends with its flag false, the same one whose selected
        // picture is visible.
        sub_open_[i] = !mine;
        subs_[i].button->setVisible(!mine);
        subs_[i].selected->setVisible(mine);
    }
    // Puts back the Wi-Fi button that StartWireless replaced by its selected picture.
    if (group == MenuGroup::kNetwork) {
        wireless_.button->show();
        wireless_.selected->hide();
    }
    // A cloud slot without a page still gets its menu state, with the page area left empty.
    if (!page) return;
    page->OnShown();
    page->show();
    page->raise();
}

// Checks the demonstration account itself although the button is disabled for it, because the
// method can be called directly.
void DeviceSettingsDialog::StartWireless() {
    if (app::ChangesRefused()) {
        shell::ShowInfoNotice("Down.Function", this);
        return;
    }
    // The LAN page is about to be hidden, so its flag must be set again or ShowSlot would refuse
    // to bring it back.
    sub_open_[static_cast<size_t>(PageSlot::kLan)] = true;
    if (!app::g_cloudOnline) return;
    shell::PostShowWaitBox(QString(), kWirelessWaitTicks, this);
    HideAllPages();
    const SettingsDevice& d = context_->device();
    if (d.record < 0 || d.state == 0) return;
    // A device reached over the LAN is named as such, any other by its SN.
    SettingsDevice target = d;
    // Only the copy is changed; the context keeps the device as it was chosen. State 1 gives kind
    // 0, any other state left here kKindAccountOnly.
    target.kind = d.state == 1 ? 0 : account::kKindAccountOnly;
    MenuButton& lan = subs_[static_cast<size_t>(PageSlot::kLan)];
    lan.selected->hide();
    lan.button->show();
    wireless_.button->hide();
    wireless_.selected->show();
    // Keeps the menu and pages from being used until the call returns; the result handler enables
    // them again, also when there was no facade.
    body_->setEnabled(false);
    context_->Call<int>(
        [target](live::FacadeControl* facade, const CancelToken&) {
            if (!facade) return 0;
            // Held until the dialog is closed, so the target cannot be changed between the two
            // calls, and other users of the facade wait that long.
            live::FacadeControl::Session session = facade->Lock();
            TargetDevice(session, target);
            // Shows the video control's own Wi-Fi dialog until it is closed.
            session.SetWireLess();
            return 0;
        },
        [this](int) { body_->setEnabled(true); });
}

void DeviceSettingsDialog::StartConnect() {
    body_->setEnabled(false);
    // Plan and device are copied into the worker's function, so it reads no member of the dialog
    // from another thread.
    const ConnectPlan plan = options_.connect;
    const SettingsDevice device = context_->device();
    context_->Call<int32_t>(
        [plan, device](live::FacadeControl* facade, const CancelToken& cancel) {
            return ConnectSettingsDevice(facade, device, plan, cancel);
        },
        [this](int32_t result) { OnConnectResult(result); });
}

void DeviceSettingsDialog::OnConnectResult(int32_t result) {
    if (result != 0) {
        platform::ui::Notice notice;
        notice.caption = lang::GetLangTextUtf8("Main.SmallTishTitle");
        notice.text = lang::GetLangTextUtf8("SetDevInfo.Mesg");
        notice.icon = platform::ui::NoticeIcon::kQuestion;
        notice.parent = this;
        // Set before the notice and before done, so code that runs during either already sees the
        // failure.
        g_settingsConnState = kSettingsConnFailed;
        platform::ui::notify(notice);
        done(QDialog::Rejected);
        return;
    }
    // Set before the pages are told, so a page asking connected() in OnConnected gets true. The
    // content is enabled, and Connected emitted, only after all pages have heard it.
    connected_ = true;
    shell::PostShowWaitBox(QString(), kOpenWaitTicks, this);
    for (SettingsPage* page : pages_)
        if (page) page->OnConnected();
    body_->setEnabled(true);
    emit Connected();
}

// body_ covers the whole window but is a plain QWidget that fills no background, so what is
// painted here shows through it.
void DeviceSettingsDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(kMenuColour));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(kMenuLineX, 0, kMenuLineX, height());
    p.drawLine(kMenuLineX, kMenuLineY, width(), kMenuLineY);
}

void DeviceSettingsDialog::closeEvent(QCloseEvent* event) {
    done(QDialog::Rejected);
    event->accept();
}

void DeviceSettingsDialog::done(int result) {
    // Closing can come in more than once, for example from closeEvent during a running done; the
    // guard keeps Closed to one emission and starts one chain of reaping.
    if (closing_) return;
    closing_ = true;
    // Comes before QDialog::done, so no worker's result reaches the pages while the window goes
    // away.
    context_->Close();
    QDialog::done(result);
    emit Closed();
    ReapWhenIdle();
}

void DeviceSettingsDialog::ReapWhenIdle() {
    if (context_->running() == 0) {
        // Deferred to the event loop, because this may still run inside done or a handler of one
        // of the window's own signals.
        deleteLater();
        return;
    }
    // With `this` as the context object the call is dropped if the dialog is deleted before the
    // timer fires, for instance by its parent.
    QTimer::singleShot(options_.reap_poll_ms, this, [this] { ReapWhenIdle(); });
}

}  // namespace corvane::devsettings
