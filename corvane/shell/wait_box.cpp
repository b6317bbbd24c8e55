/*
 * Shows a small animated box that ends itself by counting ticks, and gives other code several ways
 * to bring one up. Showing the box resets its counters and starts the ticker; each tick asks for a
 * repaint and counts, and the one that meets the limit ends the dialog. HeldWaitBox ties a box to
 * work of unknown length instead. The free functions at the end hand the making of a box to the
 * GUI thread.
 */
#include "corvane/shell/wait_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <limits>

#include "corvane/controls/look.h"
#include "corvane/controls/skin_image.h"
#include "corvane/lang/skin_folder.h"
#include "platform/ui/gui_call.h"

namespace corvane::shell {
namespace {

// The box's size when its frames are missing.
constexpr QSize kWaitBoxSize(320, 108);
// Marks the boxes PostShowWaitBox made.
constexpr const char* kPostedProperty = "corvanePostedWaitBox";

}  // namespace

// ticker_ is used without a null check from here on, so a null argument is replaced at once.
CDlgWait::CDlgWait(QWidget* parent, std::unique_ptr<WaitTicker> ticker)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ticker_(ticker ? std::move(ticker) : MakeWaitTicker()),
      image_path_(QStringLiteral("\\") + QString::fromStdString(lang::SkinDir()) +
                  QStringLiteral("\\MSDHtml\\wait.bmp")) {
    setObjectName(QStringLiteral("waitBox"));
    setFixedSize(kWaitBoxSize);
}

CDlgWait::~CDlgWait() {
    // The tick function holds a plain `this`, so the clock stops before the members go.
    ticker_->Stop();
}

void CDlgWait::SetText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    update();
}

int CDlgWait::NextFrame() const {
    // The remainder keeps the sign of the counter: -3 gives -3, then 5, so the index stays within
    // 0 to 7.
    const int frame = frame_counter_ % kWaitFrameCount;
    return frame < 0 ? frame + kWaitFrameCount : frame;
}

void CDlgWait::showEvent(QShowEvent* event) {
    // Each opening starts afresh, also for a box that is kept and shown
    // again.
    frame_counter_ = 0;
    tick_count_ = 0;
    for (int i = 0; i < kWaitFrameCount; ++i)
        frames_[i] = controls::LoadProgramBitmap(kWaitFirstFrameBitmap + i);
    // The first frame alone sets the size, and it must do so before the centring below uses
    // rect().
    if (!frames_[0].isNull()) setFixedSize(frames_[0].size());
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area =
        owner ? owner->geometry()
              : (screen() ? screen()->availableGeometry() : QRect(QPoint(0, 0), size()));
    move(area.center() - rect().center());
    // The box shows progress; it takes no input.
    setEnabled(false);
    ticker_->Start(kWaitTickMs, [this] { Tick(); });
    QDialog::showEvent(event);
}

void CDlgWait::hideEvent(QHideEvent* event) {
    ticker_->Stop();
    QDialog::hideEvent(event);
}

void CDlgWait::Tick() {
    update();
    // With the default limit of 260 the 261st tick ends the box, about 20.9 seconds after it
    // opened. The test is for equality, so a limit set below the count already reached does not
    // end the box at the next tick.
    const bool limit_reached = tick_count_ == tick_limit_;
    ++tick_count_;
    if (limit_reached) {
        ticker_->Stop();
        done(QDialog::Accepted);
    }
}

void CDlgWait::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& frame = frames_[NextFrame()];
    // The animation moves on by paints, not ticks: a repaint after SetText advances it too, and
    // updates that Qt merges advance it once.
    ++frame_counter_;
    if (!frame.isNull()) painter.drawImage(QPoint(0, 0), frame);
    painter.setFont(controls::look::PixelFont(kWaitTextPixels));
    // The box is disabled (it takes no input), but its words are meant to be
    // read: the active ink, not the disabled one.
    painter.setPen(palette().color(QPalette::Active, QPalette::Link));
    // The 16 pixels leave at least 8 free on each side of the centred text.
    const QString shown = painter.fontMetrics().elidedText(text_, Qt::ElideRight, width() - 16);
    painter.drawText(QRect(0, kWaitTextTop, width(), kWaitTextHeight),
                     Qt::AlignHCenter | Qt::AlignTop, shown);
}

void CDlgWait::closeEvent(QCloseEvent* event) {
    // Only the box's own clock closes it.
    event->ignore();
}

void CDlgWait::reject() {
    // Escape does not close the box either.
}

HeldWaitBox::HeldWaitBox(QWidget* owner) : QObject(owner), owner_(owner) {
    delay_.setSingleShot(true);
    delay_.setInterval(kHeldWaitBoxDelayMs);
    connect(&delay_, &QTimer::timeout, this, &HeldWaitBox::ShowNow);
}

HeldWaitBox::~HeldWaitBox() {
    Release();
}

void HeldWaitBox::Hold() {
    held_ = true;
    if (!box_ && !delay_.isActive()) delay_.start();
}

void HeldWaitBox::Release() {
    held_ = false;
    delay_.stop();
    if (box_) {
        // Hiding takes the box away at once, while its deletion waits for the event loop. With
        // box_ cleared, a Hold straight afterwards can start a new delay.
        box_->hide();
        box_->deleteLater();
        box_ = nullptr;
    }
}

void HeldWaitBox::ShowNow() {
    if (!held_ || !owner_) return;
    box_ = new CDlgWait(owner_->window());
    box_->setObjectName(QStringLiteral("heldWaitBox"));
    // It goes when the work ends, not when its own clock would stop it.
    box_->SetTickLimit(std::numeric_limits<int>::max());
    box_->show();
}

void RunWaitBoxFromWorker(const QString& text, int tick_limit) {
    platform::ui::run_on_thread_of(qApp, [&] {
        CDlgWait box;
        box.SetText(text);
        box.SetTickLimit(tick_limit);
        box.exec();
    });
}

void PostShowWaitBox(const QString& text, int tick_limit, QWidget* parent) {
    // had_owner and this guarded pointer together tell a parent destroyed before the call runs,
    // which shows no box, from no parent at all, which shows a box without an owner.
    QPointer<QWidget> owner(parent);
    QMetaObject::invokeMethod(
        qApp,
        [text, tick_limit, owner, had_owner = parent != nullptr] {
            if (had_owner && !owner) return;  // the owner went meanwhile
            auto* box = new CDlgWait(owner);
            box->setProperty(kPostedProperty, true);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // done() emits finished, both when the clock runs out and from EndPostedWaitBoxes, so
            // the deletion hangs on that signal.
            QObject::connect(box, &QDialog::finished, box, &QObject::deleteLater);
            box->SetText(text);
            box->SetTickLimit(tick_limit);
            box->show();
        },
        Qt::QueuedConnection);
}

void EndPostedWaitBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<CDlgWait*>(widget);
        // Held and modal boxes can be top-level CDlgWait widgets too; the property leaves them
        // out. The visibility test skips a finished box that still waits for its deletion.
        if (box && box->property(kPostedProperty).toBool() && box->isVisible())
            box->done(QDialog::Accepted);
    }
}

}  // namespace corvane::shell
