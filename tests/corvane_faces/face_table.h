// Every account and push answer a person sees, under every fault of the
// simulated servers. What a page or dialog shows is the server's answer or a
// failure said in words: never an empty or negative answer it does not
// know, never "failed" when the server made the change. Once the fault is
// lifted, the answer comes at the next round or visit.
//
// A face is one request whose answer a page shows. Its `check` is given
// one fault (already set on the face's targets in the one cloudsim) and
// what the fault must be shown as; it drives the page as a person does
// (offscreen widgets), waits for the exchange's own end (never a fixed
// time), judges what is shown, then lifts the fault (`env.Heal()`) and
// judges the next round or visit. Each face lives in the file of its area;
// the table (face_table_test.cpp) runs every face through every fault.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/notify.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"

namespace faces {

// The HTTP time-outs of the table's exchanges: the late fault lies beyond,
// the slow one within.
inline constexpr uint32_t kFaceTimeoutMs = 4000;
inline constexpr uint32_t kSlowReplyMs = 2000;
inline constexpr uint32_t kLateReplyMs = kFaceTimeoutMs + 2000;
inline constexpr size_t kPadBytes = 4096;

struct Fault {
    const char* name;  // as a failure names it
    const char* mode;  // cloudsim's mode
    uint32_t delay_ms = 0;
};

// Every fault of the table, "none" first.
const std::vector<Fault>& Faults();

// How a reply is read: as a list or table, as a state the server tells, or
// as the outcome of a change the server makes.
enum class ReplyKind { kList, kQuery, kChange };

// What a page must show under a fault.
enum class Expect {
    kAnswer,       // what it shows without a fault
    kRefusal,      // the server's own refusal, said as the server's
    kFailure,      // that the answer could not be had, in words
    kUnconfirmed,  // a change the server answered without a result: "could not be confirmed"
};
const char* ExpectName(Expect expect);

// The usual rule: a reply that is no answer is a failure; a refusal of a
// list is a failure (there is no list), of a query or a change the
// server's refusal; a list without Result is a list, a query without one a
// failure, a change without one unconfirmed.
Expect Expected(ReplyKind kind, const Fault& fault);

// What each check has around it: a data and config folder of its own, the
// settings and program-wide values of user1 signed in to the cloud account
// at the cloudsim, English texts, and every notice kept.
class FaceEnv {
public:
    FaceEnv(test_support::Cloudsim& sim, const std::vector<std::string>& targets,
            const Fault& fault);
    ~FaceEnv();
    FaceEnv(const FaceEnv&) = delete;
    FaceEnv& operator=(const FaceEnv&) = delete;

    test_support::Cloudsim& sim() { return sim_; }
    const Fault& fault() const { return fault_; }
    std::filesystem::path data_file(const std::string& name) const;

    // The notices shown so far, in order, and the text of each.
    std::vector<platform::ui::Notice> notices() const;
    std::vector<std::string> notice_texts() const;
    // Waits (serving the GUI thread's events) until `count` notices have
    // been shown; false at the limit.
    bool WaitForNotices(size_t count);

    // Lifts the fault from the face's targets: the server answers again.
    void Heal();

private:
    class Notices;
    test_support::Cloudsim& sim_;
    std::vector<std::string> targets_;
    Fault fault_;
    test_support::TempDir dir_;
    std::unique_ptr<Notices> notices_;
    platform::ui::Notifier* previous_ = nullptr;
};

// Serves the GUI thread's events until `done` holds; false at the limit.
bool ServeUntil(const std::function<bool()>& done, uint32_t limit_ms = 120000);

struct Face {
    std::string name;                  // the case's name: letters and digits
    std::vector<std::string> targets;  // the MsgTypes that get the fault
    ReplyKind kind = ReplyKind::kList;
    // Drives and judges one fault; `expect` is Expected(kind, fault) unless
    // `expect_for` says otherwise.
    std::function<void(FaceEnv& env, Expect expect)> check;
    std::function<Expect(const Fault&)> expect_for;
};

// The faces of each area, each in its own file.
std::vector<Face> ListFaces();     // the sign-in's list, storage states, storage services
std::vector<Face> MessageFaces();  // pushed message pages of both kinds, first and later
std::vector<Face>
SettingsFaces();  // push query and change, storage apply, rename, delete, activation, basic page
std::vector<Face> LoginFaces();  // password recovery, registration

}  // namespace faces
