/*
 * Sets up the surroundings in which one page check runs under one server fault, and decides what
 * that fault must look like to a person. Building a FaceEnv first writes the program-wide state
 * (settings, sign-in values, language, notifier), then resets the simulated server and puts the
 * fault on the chosen requests. The check drives its page, reads the collected notices and calls
 * Heal() before judging the next round. The destructor puts the notifier, settings and account
 * tables back, so two of these objects must not overlap.
 */
#include "tests/corvane_faces/face_table.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <mutex>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/shell/wait_box.h"

namespace faces {

namespace {

// Without the variable the resources are looked for under the working directory, so the tests then
// have to be started from the source root.
std::filesystem::path SourceDir() {
    const char* dir = std::getenv("CORVANE_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(".");
}

}  // namespace

// "late" and "slow" share the mode "delay" and differ only in their time. Expected() compares the
// mode strings, so a new mode that it does not name counts as a failure.
const std::vector<Fault>& Faults() {
    static const std::vector<Fault> faults = {
        {"none", "none"},
        {"late", "delay", kLateReplyMs},
        {"slow", "delay", kSlowReplyMs},
        {"empty", "empty"},
        {"http500", "http500"},
        {"cut", "cut"},
        {"malformed", "malformed"},
        {"noresult", "no-result"},
        {"redirect", "redirect"},
        {"pad", "pad"},
        {"untrusted", "untrusted"},
        {"deep", "deep"},
        {"refuse", "refuse"},
        {"gateway", "gateway"},
        {"foreign", "foreign"},
    };
    return faults;
}

const char* ExpectName(Expect expect) {
    switch (expect) {
        case Expect::kAnswer:
            return "the answer";
        case Expect::kRefusal:
            return "the server's refusal";
        case Expect::kFailure:
            return "a failure said";
        case Expect::kUnconfirmed:
            return "a change that could not be confirmed";
    }
    // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
    // when a new value has no words.
    return "?";
}

Expect Expected(ReplyKind kind, const Fault& fault) {
    const std::string mode = fault.mode;
    if (mode == "none" || mode == "pad" || mode == "untrusted") return Expect::kAnswer;
    // With the time-out at 4000 ms, "slow" (2000) still brings the answer, while "late" (6000)
    // ends as a failure.
    if (mode == "delay")
        return fault.delay_ms < kFaceTimeoutMs ? Expect::kAnswer : Expect::kFailure;
    if (mode == "refuse") return kind == ReplyKind::kList ? Expect::kFailure : Expect::kRefusal;
    if (mode == "no-result") {
        switch (kind) {
            case ReplyKind::kList:
                return Expect::kAnswer;
            case ReplyKind::kQuery:
                return Expect::kFailure;
            case ReplyKind::kChange:
                return Expect::kUnconfirmed;
        }
    }
    // The modes not named above end here for every kind of reply, changes included. A face that
    // needs another verdict sets expect_for.
    return Expect::kFailure;
}

// Keeps every notice, answering each with its box's default button.
class FaceEnv::Notices final : public platform::ui::Notifier {
public:
    platform::ui::NoticeAnswer show(const platform::ui::Notice& notice) override {
        std::lock_guard lock(mutex_);
        kept_.push_back(notice);
        return platform::ui::default_answer(notice.buttons);
    }
    // Hands out a copy, so a caller can walk through it while further notices are added.
    std::vector<platform::ui::Notice> kept() const {
        std::lock_guard lock(mutex_);
        return kept_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<platform::ui::Notice> kept_;
};

// The checks in here are EXPECTs because a constructor cannot use gtest's fatal ASSERTs. The check
// therefore still runs after a failed setup, with the failure recorded.
FaceEnv::FaceEnv(test_support::Cloudsim& sim, const std::vector<std::string>& targets,
                 const Fault& fault)
    : sim_(sim), targets_(targets), fault_(fault), notices_(std::make_unique<Notices>()) {
    ::setenv("CORVANE_DATA_DIR", (dir_.path() / "data").c_str(), 1);
    ::setenv("CORVANE_CONFIG_DIR", (dir_.path() / "config").c_str(), 1);
    ::setenv("CORVANE_RESOURCE_DIR", (SourceDir() / "resources").c_str(), 1);
    std::filesystem::create_directories(dir_.path() / "data");
    std::filesystem::create_directories(dir_.path() / "config");
    previous_ = platform::ui::set_notifier(notices_.get());

    corvane::config::ClientSettings s = corvane::config::ClientSettings::defaults();
    // Both limits use the constant that Expected() compares delays with; changing only one side
    // would make the verdict for a delayed reply wrong.
    s.http.connect_timeout_ms = kFaceTimeoutMs;
    s.http.timeout_ms = kFaceTimeoutMs;
    s.http.ca_file = sim.ca_file();
    s.account_url = sim.account_url();
    s.push_url = sim.push_url();
    s.lan_broadcast = "127.0.0.1";
    corvane::config::set_settings(s);
    corvane::app::init_program_state(s);

    using namespace corvane::app;
    g_serverUrl = g_requestUrl = g_accountUrl = g_accountUrl2 = sim.account_url();
    set_login_values("user1", "Pass1234");
    copy_account_values();
    g_cloudMode = 1;
    g_cloudLogin = 1;
    g_cloudOnline = 1;
    g_demoAccount = 0;
    g_remoteInfoBusy = 0;

    corvane::lang::SetSkinDir(corvane::lang::kEnglishSkinDir);
    corvane::lang::SetLanguageFile(SourceDir() / "resources/Language/SimpEnglish.lang");

    // The reset comes first so that the faults are laid on a fresh server. The delay and pad size
    // go along with every fault, whatever its mode.
    EXPECT_TRUE(sim_.reset());
    for (const std::string& target : targets_)
        EXPECT_TRUE(sim_.set_fault(target, fault.mode, fault.delay_ms, -1, kPadBytes)) << target;
}

FaceEnv::~FaceEnv() {
    // A wait box a page posted goes with the check.
    corvane::shell::EndPostedWaitBoxes();
    // No event loop runs between two checks, so objects waiting in deleteLater() are deleted here,
    // while this environment's settings and notifier are still in place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Must happen before the members are destroyed, or the program would keep a pointer to the
    // dead notices_.
    platform::ui::set_notifier(previous_);
    // These tables are program-wide; clearing them keeps one check's sign-in from serving the
    // next.
    corvane::account::g_remoteInfos.set_count(-1);
    corvane::account::g_lanRemoteInfos.set_count(-1);
    corvane::account::g_storageStates.set_count(-1);
    corvane::config::set_settings(corvane::config::ClientSettings::defaults());
    corvane::lang::SetLanguageFile({});
    ::unsetenv("CORVANE_DATA_DIR");
    ::unsetenv("CORVANE_CONFIG_DIR");
}

std::filesystem::path FaceEnv::data_file(const std::string& name) const {
    return dir_.path() / "data" / name;
}

std::vector<platform::ui::Notice> FaceEnv::notices() const {
    return notices_->kept();
}

std::vector<std::string> FaceEnv::notice_texts() const {
    std::vector<std::string> texts;
    for (const platform::ui::Notice& n : notices())
        texts.push_back(n.text);
    return texts;
}

// `count` is the total since this object was made, not the number still to come. To wait for one
// more, pass the current size plus one.
bool FaceEnv::WaitForNotices(size_t count) {
    return ServeUntil([&] { return notices().size() >= count; });
}

// Lifts the faults without a reset, so changes the server made under the fault remain. The
// registration check relies on this when it expects the account to be there already.
void FaceEnv::Heal() {
    for (const std::string& target : targets_)
        EXPECT_TRUE(sim_.set_fault(target, "none")) << target;
}

bool ServeUntil(const std::function<bool()>& done, uint32_t limit_ms) {
    // Sleeps between its rounds of events: a page's long waits keep no
    // processor busy.
    return QTest::qWaitFor(done, static_cast<int>(limit_ms));
}

}  // namespace faces
