#include "corvane/live/live_panel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <atomic>

#include "corvane/app/program_state.h"
#include "corvane/app/thread_start.h"
#include "corvane/config/client_settings.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/live_state.h"

namespace corvane::live {

namespace {

// The mode SetInit starts the facade's video control in.
constexpr int32_t kFacadeInitMode = 0;

std::atomic<FacadeControl*> g_currentFacade{nullptr};

}  // namespace

FacadeControl* CurrentFacade() {
    return g_currentFacade.load();
}

LivePanel::LivePanel(QWidget* parent) : LivePanel(parent, nullptr) {
    facade_ = FacadeControl::Create(&error_);
    InitFacade();
}

LivePanel::LivePanel(QWidget* parent, std::unique_ptr<FacadeControl> facade)
    : shell::LivePanelPage(parent), facade_(std::move(facade)) {
    setObjectName("livePanel");
    setAccessibleName(lang::GetLangText("CENTER.WALL"));
    stop_poll_.setInterval(kStopPollMs);
    connect(&stop_poll_, &QTimer::timeout, this, [this] {
        if (!WorkersEnded()) return;
        stop_poll_.stop();
        if (auto done = std::move(stopped_)) done();
    });
    qApp->installEventFilter(this);
    if (facade_) InitFacade();
}

LivePanel::~LivePanel() {
    qApp->removeEventFilter(this);
    if (commands_) commands_->Stop();
    // A worker inside a facade call may be waiting for this thread to run a
    // piece of window work: keep serving events until the workers are out.
    while (!WorkersEnded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, kStopPollMs);
    if (stopper_.joinable()) stopper_.join();
    commands_.reset();
    streams_.reset();
    FacadeControl* mine = facade_.get();
    g_currentFacade.compare_exchange_strong(mine, nullptr);
    // The facade owns its window and goes before this panel does.
    facade_.reset();
}

void LivePanel::InitFacade() {
    if (!facade_ || commands_) return;
    if (QWidget* wall = facade_->widget()) {
        wall->setParent(this);
        wall->setGeometry(rect());
        wall->show();
    }
    // Nothing else holds the facade yet: these calls do not wait.
    {
        FacadeControl::Session s = facade_->Lock();
        s.SetInit(kFacadeInitMode);
        const bool cloud = app::g_cloudMode.load() == 1;
        s.SetSever1(cloud ? config::settings().rendezvous : std::string());
        s.SetSever2(std::string());
        s.InitServer();
        pane_count_ = 1;
        s.ShowWindow(pane_count_);
    }
    set_full_screen(false);
    commands_ = std::make_unique<FacadeCommandQueue>(*facade_);
    streams_ = std::make_unique<StreamWorkers>(*facade_);
    g_currentFacade = facade_.get();
}

bool LivePanel::Post(FacadeCommandQueue::Command command) {
    return commands_ && commands_->Post(std::move(command));
}

bool LivePanel::WorkersEnded() const {
    const bool queue_done = !commands_ || commands_->Finished();
    const bool streams_done = !streams_ || streams_->AllDone();
    return queue_done && streams_done && !stopper_running_.load();
}

void LivePanel::SetPaneCount(int32_t panes) {
    if (panes == pane_count_) return;
    pane_count_ = panes;
    emit PaneCountChanged(panes);
}

void LivePanel::set_full_screen(bool on) {
    shell::LivePanelPage::set_full_screen(on);
    if (!on) g_stripFullScreen = 0;
}

void LivePanel::StopAllSessions(std::function<void()> done) {
    if (commands_) commands_->Stop();
    if (facade_ && !stopper_.joinable()) {
        stopper_running_ = true;
        // Under the facade's lock, so no device worker is between its puts
        // and its call; the recordings first, each closed into a whole file.
        // A refused thread leaves the sessions as they are.
        if (!app::StartThread(stopper_, [this] {
                {
                    FacadeControl::Session s = facade_->Lock();
                    for (int32_t pane = 0; pane < kPanesToStop; ++pane)
                        s.StopRecordIndex(pane);
                    for (int32_t pane = 0; pane < kPanesToStop; ++pane)
                        s.StopIndex(pane);
                }
                stopper_running_ = false;
            }))
            stopper_running_ = false;
    }
    if (WorkersEnded()) {
        done();
        return;
    }
    stopped_ = std::move(done);
    stop_poll_.start();
}

void LivePanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), std::max(0, height() - kWallBottomMargin)), Qt::black);
    shell::LivePanelPage::paintEvent(event);
}

void LivePanel::resizeEvent(QResizeEvent* event) {
    shell::LivePanelPage::resizeEvent(event);
    if (!facade_) return;
    QWidget* wall = facade_->widget();
    if (!wall) return;
    // The facade's host takes the size it was last told at its next resize,
    // so it is told first; in full screen too, where the wall fills the
    // screen.
    facade_->SetScreenSize(width(), height());
    facade_->AboutBox();
    wall->setGeometry(rect());
}

bool LivePanel::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget))) return false;
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // In full screen a double click would ask the wall to leave it
            // behind the main window's back.
            return full_screen() || g_stripFullScreen.load() == 1;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A press a child ignored comes again for each parent: count it
            // only where it first arrived, at the deepest widget.
            if (widget->childAt(mouse->position().toPoint())) return false;
            if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
                emit WallPressed();
            return false;
        }
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::Enter:
            emit WallHovered();
            return false;
        default:
            return false;
    }
}

}  // namespace corvane::live
