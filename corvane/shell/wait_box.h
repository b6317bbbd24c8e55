// The busy box: a small borderless box on top of everything that shows an
// eight-frame animation and a short text, and closes itself after a fixed
// number of ticks of 80 ms (on the tick that finds the count equal to the
// limit, that is after limit + 1 ticks). It waits for no work: a caller
// starts its work and shows the box for a time that fits. It takes no input
// and a close request does not close it.
//
// Widgets live on the GUI thread: a worker that wants a box asks the GUI
// thread to show one (`RunWaitBoxFromWorker`, `PostShowWaitBox`), and never
// creates one itself.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>

#include "corvane/shell/wait_ticker.h"

namespace corvane::shell {

inline constexpr int kWaitTickMs = 80;
inline constexpr int kWaitDefaultTickLimit = 260;
inline constexpr int kWaitFrameCount = 8;
inline constexpr int kWaitFirstFrameBitmap = 256;
// The caption's line, centred across the top of the box above the turning
// dots (a 60-pixel corner cut every caption longer than a word).
inline constexpr int kWaitTextTop = 8;
inline constexpr int kWaitTextHeight = 20;
inline constexpr int kWaitTextPixels = 15;
// Work that ends sooner shows no held box: a quick answer is not covered by
// a box that would go at once.
inline constexpr int kHeldWaitBoxDelayMs = 1000;

class CDlgWait : public QDialog {
    Q_OBJECT
public:
    // `ticker` null: the one MakeWaitTicker gives.
    explicit CDlgWait(QWidget* parent = nullptr, std::unique_ptr<WaitTicker> ticker = nullptr);
    ~CDlgWait() override;

    void SetText(const QString& text);
    QString Text() const { return text_; }
    void SetTickLimit(int limit) { tick_limit_ = limit; }
    int TickLimit() const { return tick_limit_; }
    // The picture name callers may set ("\MSDHtml\waitsend.bmp"); kept only.
    void SetImagePath(const QString& path) { image_path_ = path; }
    QString ImagePath() const { return image_path_; }

    int TickCount() const { return tick_count_; }
    // The frame the next repaint draws (0 to 7).
    int NextFrame() const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Tick();

    std::unique_ptr<WaitTicker> ticker_;
    std::array<QImage, kWaitFrameCount> frames_;
    QString text_;
    QString image_path_;
    int frame_counter_ = 0;
    int tick_count_ = 0;
    int tick_limit_ = kWaitDefaultTickLimit;
};

// The box over a window while work of unknown length runs (an exchange that
// ends at its own time-outs): shown once the work has lasted
// kHeldWaitBoxDelayMs, gone when the work ends, never on a clock of its own.
// GUI thread only.
class HeldWaitBox : public QObject {
    Q_OBJECT
public:
    // `owner`: the box stands over its window and goes with it.
    explicit HeldWaitBox(QWidget* owner);
    ~HeldWaitBox() override;

    // The work starts (again: the delay runs on).
    void Hold();
    // The work ended: no box, or none any more.
    void Release();
    bool held() const { return held_; }
    // The box while it shows (tests).
    CDlgWait* box() const { return box_; }

private:
    void ShowNow();

    QPointer<QWidget> owner_;
    QPointer<CDlgWait> box_;
    QTimer delay_;
    bool held_ = false;
};

// From a worker: shows a box with `text` and `tick_limit` modally on the GUI
// thread and returns when it has closed. Never call it on the GUI thread
// (use CDlgWait directly) nor from a decode or network thread.
void RunWaitBoxFromWorker(const QString& text, int tick_limit);

// From any thread: shows a box with `text` and `tick_limit` on the GUI
// thread, which deletes it once it closed; never waits.
void PostShowWaitBox(const QString& text, int tick_limit, QWidget* parent = nullptr);

// On the GUI thread: ends every box `PostShowWaitBox` showed, once the work
// it announced is over and a window of its own comes up (the box stays on
// top of everything and would cover it).
void EndPostedWaitBoxes();

}  // namespace corvane::shell
