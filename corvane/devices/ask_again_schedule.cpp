/*
 * Runs a one-shot timer whose pause grows up to a ceiling each time it is armed, by Failed or
 * PutOff alike, until Recovered puts it back to the first.
 */
#include "corvane/devices/ask_again_schedule.h"

#include <algorithm>

namespace corvane::devices {

AskAgainSchedule::AskAgainSchedule(int first_ms, int max_ms, QObject* parent)
    : QObject(parent),
      first_ms_(std::max(1, first_ms)),
      max_ms_(std::max(first_ms_, max_ms)),
      next_ms_(first_ms_) {
    timer_.setSingleShot(true);
    // A pause is never shorter than armed (a coarse timer may end early).
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &AskAgainSchedule::AskAgain);
}

bool AskAgainSchedule::Failed() {
    const bool first = !failing_;
    failing_ = true;
    ArmNext();
    return first;
}

void AskAgainSchedule::PutOff() {
    ArmNext();
}

void AskAgainSchedule::ArmNext() {
    const int pause = next_ms_;
    timer_.start(pause);
    // Comparing with half the ceiling keeps the doubling from overflowing: 2000 doubles up to
    // 32000, which is past 30000, so 60000 follows.
    next_ms_ = next_ms_ >= max_ms_ / 2 ? max_ms_ : next_ms_ * 2;
    emit Armed(pause);
}

void AskAgainSchedule::Recovered() {
    timer_.stop();
    failing_ = false;
    next_ms_ = first_ms_;
}

}  // namespace corvane::devices
