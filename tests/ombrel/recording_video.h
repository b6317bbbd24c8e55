// A stand-in for the video control, registered under its ProgID: it records
// every call the facade makes and answers with what the test sets.
#pragma once

#include <QWidget>
#include <map>
#include <ostream>
#include <vector>

#include "platform/automation/automation.h"

namespace platform::automation {
void PrintTo(const Variant& v, std::ostream* os);
}  // namespace platform::automation

namespace ombrel_test {

namespace am = platform::automation;

struct Call {
    am::DispId dispid;
    am::Kind kind;
    std::vector<am::Variant> args;
    friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& call, std::ostream* os);

// What the stand-ins of one test share.
struct VideoLog {
    std::vector<Call> calls;
    std::map<am::DispId, am::Variant> answers;
    int created = 0;
};

class RecordingVideo : public QWidget, public am::Dispatch {
public:
    explicit RecordingVideo(VideoLog& log) : log_(log) { ++log_.created; }
    std::span<const am::Member> members() const override { return {}; }
    am::Result invoke(am::DispId dispid, am::Kind kind, am::Args args) override;
    QWidget* widget() override { return this; }

private:
    VideoLog& log_;
};

}  // namespace ombrel_test
