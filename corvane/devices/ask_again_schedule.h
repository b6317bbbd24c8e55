// When a device list that did not come is asked for again: after a pause
// that doubles with every round that fails, up to a ceiling, so a server
// that is back soon is asked soon and one that stays away is not pressed.
// GUI thread.
#pragma once

#include <QObject>
#include <QTimer>

namespace corvane::devices {

// The first pause, and the longest.
inline constexpr int kAskAgainFirstMs = 2000;
inline constexpr int kAskAgainMaxMs = 60000;

class AskAgainSchedule : public QObject {
    Q_OBJECT
public:
    explicit AskAgainSchedule(int first_ms = kAskAgainFirstMs, int max_ms = kAskAgainMaxMs,
                              QObject* parent = nullptr);

    // A load ended without a list: the next round comes after the pause.
    // True for the first failure since a list last came (the one to say).
    bool Failed();
    // A round that could not start, or one owed for a reply other than the
    // list: it comes after the next pause, as after a failure, but no
    // failure is counted.
    void PutOff();
    // A list came: the next failure starts from the first pause again.
    void Recovered();
    // Nothing more is asked (the owner goes).
    void Stop() { timer_.stop(); }

    bool failing() const { return failing_; }
    // The pause before the round now waited for (0 when none is).
    int pause_ms() const { return timer_.isActive() ? timer_.interval() : 0; }

signals:
    // Time to ask again.
    void AskAgain();
    // The next round comes after `pause_ms`.
    void Armed(int pause_ms);

private:
    void ArmNext();

    QTimer timer_;
    const int first_ms_;
    const int max_ms_;
    int next_ms_;
    bool failing_ = false;
};

}  // namespace corvane::devices
