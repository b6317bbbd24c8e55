#include "corvane/shell/main/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "corvane/app/shell_state.h"
#include "corvane/controls/png_button.h"
#include "corvane/shell/main/main_window_links.h"
#include "corvane/shell/shell_text.h"
#include "corvane/shell/small_dialogs.h"
#include "corvane/shell/startup/skin_library.h"
#include "platform/ui/blocked_close.h"
#include "platform/ui/messages.h"
#include "platform/ui/notify.h"
#include "zandor/zandor_ctp.h"

namespace corvane::shell {

namespace {

QSize PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1920, 1080);
}

}  // namespace

MainWindow::MainWindow(const SkinLibrary* skin, QSize screen, PageMaker make_pages, QWidget* parent)
    : QDialog(parent),
      screen_(screen.isEmpty() ? PrimaryScreenSize() : screen),
      make_pages_(make_pages) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    first_cloud_page_ = true;
    setWindowTitle(ShellText("CorvaneDlg.TOESetTitle"));

    if (skin) skin->Apply(SkinLibrary::ThemePath().string());

    const WindowFit fit = FitWindowToScreen(screen_);
    if (fit.warn_small_screen) {
        platform::ui::notify(ShellText("Main.SmallTishi").toStdString(),
                             ShellText("Main.SmallTishTitle").toStdString(),
                             platform::ui::NoticeIcon::kInformation);
    }
    resize(fit.size);

    CreatePages();
    MakeAboutButton();
    platform::ui::send(this, platform::ui::Message::kFirstRun);

    move((screen_.width() - width()) / 2, (screen_.height() - height()) / 2);
    // On the real screen the window takes all of it; the table's size is
    // where a restore brings it.
    if (screen.isEmpty()) {
        last_states_ = Qt::WindowMaximized;
        setWindowState(Qt::WindowMaximized);
        state_rules_.OnMaximize();
    }
    net_lib_ready_ = ZK_InitNetLib() == 0;
    ShowFirstLoginHint();
    // After the pages: the video control's own key filter is in place by now
    // and this one runs before it (full screen's Escape).
    qApp->installEventFilter(this);

    close_limit_.setSingleShot(true);
    connect(&close_limit_, &QTimer::timeout, this, &MainWindow::FinishClose);
    // Qt drops the window manager's close while a dialog is open over this
    // window; the person asked for the program's end all the same.
    blocked_close_ = std::make_unique<platform::ui::BlockedCloseWatch>(
        this, [this] { CloseBehindModalWindows(); });
    later_pages_.setInterval(kLaterPageGapMs);
    connect(&later_pages_, &QTimer::timeout, this, &MainWindow::MakeNextLaterPage);
}

MainWindow::~MainWindow() {
    blocked_close_.reset();
    qApp->removeEventFilter(this);
    // Every page that reaches the devices does so through the live panel's
    // facade: the others (and their workers) go first, the live panel last.
    // The live panel serves events while its workers end, so the window
    // forgets its pages before any goes.
    later_pages_.stop();
    const ShellPages pages = std::exchange(pages_, ShellPages());
    for (QWidget* page :
         {static_cast<QWidget*>(pages.channel_picker), static_cast<QWidget*>(pages.cloud_files),
          static_cast<QWidget*>(pages.cloud_devices), static_cast<QWidget*>(pages.settings),
          static_cast<QWidget*>(pages.snapshots), static_cast<QWidget*>(pages.recordings),
          static_cast<QWidget*>(pages.device_list), static_cast<QWidget*>(pages.tool_strip),
          static_cast<QWidget*>(pages.top_right_bar), static_cast<QWidget*>(pages.nav_bar)}) {
        delete page;
    }
    delete pages.live_panel;
    using namespace corvane::app;
    g_leftTopDialog = g_upDialog = g_rightTopDialog = g_centerDialog = g_downDialog = nullptr;
    g_seeVideosDialog = g_seePhotosDialog = g_setAllDialog = g_httpYunDialog = nullptr;
    if (net_lib_ready_) ZK_UninitNetLib();
}

void MainWindow::CreatePages() {
    screen_ratio_ = static_cast<float>(screen_.width()) / static_cast<float>(screen_.height());
    corvane::app::g_screenRatio = screen_ratio_;
    pages_ = make_pages_(this);
    PlacePages(LayoutMoment::kCreate);
    connect(pages_.tool_strip, &ToolStripPage::FullScreenRequested, this,
            &MainWindow::EnterFullScreen);

    for (QWidget* shown :
         {static_cast<QWidget*>(pages_.nav_bar), static_cast<QWidget*>(pages_.live_panel),
          static_cast<QWidget*>(pages_.top_right_bar), static_cast<QWidget*>(pages_.tool_strip),
          static_cast<QWidget*>(pages_.device_list)}) {
        shown->show();
    }
    // Made with the window only where a page maker of a test made them.
    for (QWidget* hidden :
         {static_cast<QWidget*>(pages_.recordings), static_cast<QWidget*>(pages_.snapshots),
          static_cast<QWidget*>(pages_.settings), static_cast<QWidget*>(pages_.cloud_devices),
          static_cast<QWidget*>(pages_.channel_picker)}) {
        if (hidden) hidden->hide();
    }

    using namespace corvane::app;
    g_leftTopDialog = pages_.nav_bar;
    g_upDialog = pages_.live_panel;
    g_rightTopDialog = pages_.top_right_bar;
    g_centerDialog = pages_.tool_strip;
    g_downDialog = pages_.device_list;
    g_seeVideosDialog = pages_.recordings;
    g_seePhotosDialog = pages_.snapshots;
    g_setAllDialog = pages_.settings;
    g_httpYunDialog = pages_.cloud_devices;
}

const ShellPages& MainWindow::pages() {
    while (!pages_.later.empty())
        MakeLaterPage(pages_.later.front().kind);
    return pages_;
}

QWidget* MainWindow::LaterPageOf(LaterPage::Kind kind) const {
    switch (kind) {
        case LaterPage::Kind::kRecordings:
            return pages_.recordings;
        case LaterPage::Kind::kSnapshots:
            return pages_.snapshots;
        case LaterPage::Kind::kSettings:
            return pages_.settings;
        case LaterPage::Kind::kCloudDevices:
            return pages_.cloud_devices;
    }
    return nullptr;
}

void MainWindow::MakeLaterPage(LaterPage::Kind kind) {
    auto& later = pages_.later;
    const auto found = std::find_if(later.begin(), later.end(),
                                    [kind](const LaterPage& page) { return page.kind == kind; });
    if (found == later.end()) return;
    const LaterPage page = std::move(*found);
    later.erase(found);
    page.make(pages_);
    QWidget* made = LaterPageOf(kind);
    if (!made) return;
    made->hide();
    made->setGeometry(LayoutPages(size(), screen_ratio_, placed_for_).full_page);
    // Where it would lie had it been made with the window: under the
    // channel picker, which stands over the full-size pages. (Raising the
    // hidden picker repaints nothing; stacking the page would repaint the
    // window under it.)
    if (pages_.channel_picker) pages_.channel_picker->raise();
    using namespace corvane::app;
    g_seeVideosDialog = pages_.recordings;
    g_seePhotosDialog = pages_.snapshots;
    g_setAllDialog = pages_.settings;
    g_httpYunDialog = pages_.cloud_devices;
}

void MainWindow::MakeNextLaterPage() {
    if (pages_.later.empty() || closing_) {
        later_pages_.stop();
        return;
    }
    MakeLaterPage(pages_.later.front().kind);
}

void MainWindow::PlacePages(LayoutMoment moment) {
    if (!pages_.nav_bar) return;
    placed_for_ = moment;
    placed_size_ = size();
    const PageLayout layout = LayoutPages(size(), screen_ratio_, moment);
    pages_.top_right_bar->setGeometry(layout.top_right_bar);
    pages_.tool_strip->setGeometry(layout.tool_strip);
    pages_.device_list->setGeometry(layout.device_list);
    for (QWidget* page :
         {static_cast<QWidget*>(pages_.recordings), static_cast<QWidget*>(pages_.snapshots),
          static_cast<QWidget*>(pages_.settings), static_cast<QWidget*>(pages_.cloud_devices)}) {
        if (page) page->setGeometry(layout.full_page);
    }
    pages_.channel_picker->setGeometry(layout.channel_picker);
    if (moment == LayoutMoment::kCreate) {
        pages_.nav_bar->setGeometry(layout.nav_bar);
        pages_.live_panel->setGeometry(layout.live_panel);
    } else if (!pages_.live_panel->full_screen() && pages_.live_panel->isVisible()) {
        pages_.live_panel->setGeometry(layout.live_panel);
    }
}

void MainWindow::PlaceLivePanel(LayoutMoment moment) {
    pages_.live_panel->setGeometry(LayoutPages(size(), screen_ratio_, moment).live_panel);
}

void MainWindow::HideLivePanel() {
    pages_.live_panel->hide();
    pages_.live_panel->setGeometry(0, 0, 0, 0);
}

void MainWindow::ShowSettingsButton(bool shown, bool enabled) {
    QWidget* button = pages_.top_right_bar->SettingsButton();
    if (!button) return;
    button->setVisible(shown);
    button->setEnabled(enabled);
}

bool MainWindow::LivePagesVisible() const {
    // Shown in the window, whether the window is shown yet or not.
    return pages_.live_panel->isVisibleTo(this) || pages_.device_list->isVisibleTo(this) ||
           pages_.tool_strip->isVisibleTo(this);
}

void MainWindow::ShowFirstLoginHint() {
    // The list loads once the event loop runs (its files are read on a
    // worker): whether the account has devices is known only when the first
    // list has come. A load that got no list says nothing of the account.
    first_list_watch_ =
        connect(pages_.device_list, &DeviceListPage::ListSettled, this, &MainWindow::OnListSettled);
}

void MainWindow::OnListSettled() {
    const DeviceListPage* list = pages_.device_list;
    if (!list) return;  // the window is going
    if (list->LastLoadFailed()) {
        list_failed_before_ = true;
        return;
    }
    disconnect(first_list_watch_);
    // The cloud page may have read the table while it was empty: it reads
    // it again when it shows next.
    if (list_failed_before_) corvane::app::g_cloudDeviceListLoaded = false;
    const bool list_empty = list->ListedDevices().empty();
    if (list_empty && corvane::app::g_demoAccount == 0 && corvane::app::g_cloudOnline == 1)
        ShowFirstLoginHintDialog(this);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceAboutButton();
    if (full_screen_phase_ != FullScreenPhase::kOff) {
        FollowFullScreen();
        return;
    }
    // The first show may deliver the size the pages were made for; only
    // another size moves them.
    if (size() != placed_size_) PlacePages(LayoutMoment::kResize);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (full_screen_phase_ != FullScreenPhase::kOff) FollowFullScreen();
}

void MainWindow::MakeAboutButton() {
    auto* button = new controls::PngButton(this);
    button->setObjectName(QStringLiteral("aboutButton"));
    button->LoadSkinPng("\\DownPic\\tishi.png");
    button->setAccessibleName(AboutTitle());
    button->setToolTip(AboutTitle());
    connect(button, &QPushButton::clicked, this, [this] { ShowAboutBox(this); });
    about_button_ = button;
    PlaceAboutButton();
    button->show();
}

void MainWindow::PlaceAboutButton() {
    if (!about_button_) return;
    about_button_->setGeometry(LayoutPages(size(), screen_ratio_, placed_for_).about_button);
    // Over the pages, which are made after it or raised later.
    about_button_->raise();
}

void MainWindow::paintEvent(QPaintEvent*) {
    // The window is up: the pages not shown yet follow, one a turn.
    if (!pages_.later.empty() && !later_pages_.isActive() && !closing_) later_pages_.start();
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Escape does not close the main window (in full screen the event filter
    // takes it first).
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

bool MainWindow::event(QEvent* event) {
    if (const platform::ui::MessageEvent* message = platform::ui::as_message(event)) {
        const Handler handler = HandlerFor(message->number());
        if (handler && pages_.nav_bar) (this->*handler)();
        return true;
    }
    if (event->type() == QEvent::Timer) return true;
    return QDialog::event(event);
}

int MainWindow::exec() {
    setAttribute(Qt::WA_ShowModal, true);
    setResult(0);
    show();
    if (!close_done_) {
        QEventLoop loop;
        connect(this, &MainWindow::closeFinished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::DialogExec);
    }
    return result();
}

void MainWindow::Quit() {
    CloseBehindModalWindows();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    BeginClose();
}

void MainWindow::reject() {
    BeginClose();
}

void MainWindow::BeginClose() {
    if (closing_ || !pages_.live_panel) return;
    closing_ = true;
    hide();
    close_limit_.start(close_limit_ms_);
    QPointer<MainWindow> self(this);
    pages_.live_panel->StopAllSessions([self] {
        if (!self || self->close_done_) return;
        self->close_answered_ = true;
        self->FinishClose();
    });
}

void MainWindow::CloseBehindModalWindows() {
    // Each window over this one ends as its own close would end it (a
    // dialog as cancelled), the last opened first; one that will not end yet
    // keeps this close behind it, as it would keep a person.
    for (int i = 0; i < kModalWindowsClosedAtMost; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == this) break;
        modal->close();
        if (QApplication::activeModalWidget() == modal) break;
    }
    BeginClose();
}

void MainWindow::FinishClose() {
    if (close_done_) return;
    close_done_ = true;
    close_limit_.stop();
    emit closeFinished();
    done(QDialog::Accepted);
}

}  // namespace corvane::shell
