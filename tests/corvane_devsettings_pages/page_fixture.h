// What the page tests share: a facade that records every call and answers as
// the test says, a settings context over it, a data folder of the test's
// own, and the notices the pages would show.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTest>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/devsettings/settings_context.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/facade_control.h"
#include "ombrel/ombrel.h"
#include "platform/automation/automation.h"
#include "platform/ui/notify.h"
#include "tests/support/files.h"
#include "tests/support/qt_waits.h"

namespace pages_test {

namespace am = platform::automation;
namespace ds = corvane::devsettings;

// Gives a page test a settings context over a fake facade that records calls and answers them
// through handlers set by member id. SetUp points the program's folders at a temporary directory,
// sets the global flags, describes one device at index 0 and then builds the context from it.
// Pages may call the facade from worker threads, so the fake locks its state, and tests wait with
// WaitFor(), which keeps the Qt event loop running. TearDown closes the context before the host
// widget and the device entry go.
struct Call {
    am::DispId id;
    am::Kind kind;
    std::vector<am::Variant> args;
};

// A member without a handler answers int32 0, so an unexpected call does not fail by itself; a
// test has to look at the recorded calls.
class FakeFacade : public am::Dispatch {
public:
    std::span<const am::Member> members() const override { return {}; }

    // The handler is copied under the lock and run after it is released. A handler may block for a
    // long time, and with the lock held a test could not read calls() or set another handler
    // meanwhile. The call is recorded first, so it is visible while its handler still waits.
    am::Result invoke(am::DispId id, am::Kind kind, am::Args args) override {
        std::function<am::Variant(am::Args)> handler;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({id, kind, {args.begin(), args.end()}});
            auto it = handlers_.find(id);
            if (it != handlers_.end()) handler = it->second;
        }
        changed_.notify_all();
        if (handler) return handler(args);
        return am::Variant(int32_t{0});
    }

    // What a member answers (any thread).
    void on(am::DispId id, std::function<am::Variant(am::Args)> handler) {
        std::lock_guard lock(mutex_);
        handlers_[id] = std::move(handler);
    }
    // Returns a copy, so callers can walk it while workers add more calls.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Takes no lock itself: calls() does, and locking a std::mutex twice on one thread is not
    // allowed.
    std::vector<Call> calls_of(am::DispId id) const {
        std::vector<Call> out;
        for (const Call& c : calls())
            if (c.id == id) out.push_back(c);
        return out;
    }
    // Forgets the calls but keeps the handlers, so a test can clear between steps without setting
    // its answers again.
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::map<am::DispId, std::function<am::Variant(am::Args)>> handlers_;
};

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"data", "config"})
            std::filesystem::create_directories(dir_ / folder);
        ::setenv("CORVANE_DATA_DIR", (dir_ / "data").c_str(), 1);
        ::setenv("CORVANE_CONFIG_DIR", (dir_ / "config").c_str(), 1);
        const char* source = std::getenv("CORVANE_SOURCE_DIR");
        ASSERT_TRUE(source) << "CORVANE_SOURCE_DIR is not set";
        ::setenv("CORVANE_RESOURCE_DIR", (std::filesystem::path(source) / "resources").c_str(), 1);
        corvane::lang::SetLanguageFile(std::filesystem::path(source) /
                                       "resources/Language/SimpEnglish.lang");
        corvane::app::g_demoAccount = 0;
        corvane::app::g_cloudOnline = 1;
        auto fake = std::make_unique<FakeFacade>();
        // Taken before ownership moves into the FacadeControl; it stays usable as long as facade_
        // holds the fake.
        fake_ = fake.get();
        facade_ = std::make_unique<corvane::live::FacadeControl>(std::move(fake));
        // One device in the table: the pages read their device from it.
        corvane::account::g_remoteInfos.set_count(1);
        corvane::account::RemoteInfo& r = *corvane::account::g_remoteInfos.at(0);
        // The table is global, so the entry is reset first and fields left by an earlier test do
        // not leak into this one.
        r = corvane::account::RemoteInfo{};
        r.SN = "SN0001";
        r.RemoteType = 1;
        r.ChannelCount = 4;
        r.Kind = corvane::account::kKindOnLan;
        r.ServerTypeID = "2";
        r.IsOpen = "0";
        host_ = std::make_unique<QWidget>();
        host_->resize(767, 509);
        context_ = std::make_unique<ds::SettingsContext>(host_.get(), *ds::SettingsDeviceOf(0),
                                                         [this] { return facade_.get(); });
    }

    void TearDown() override {
        // TearDown also runs when the assertion in SetUp ended it early, and then there is no
        // context yet.
        if (context_) {
            context_->Close();
            context_.reset();
        }
        // Pages created with host_ as their parent are deleted here, which is why tests can create
        // them with a plain new.
        host_.reset();
        corvane::account::g_remoteInfos.set_count(-1);
        corvane::app::g_demoAccount = 0;
    }

    std::filesystem::path data() const { return dir_ / "data"; }
    // Processes events while it waits, so queued signals from workers arrive; a plain sleep would
    // hold them back. Returns false when the time runs out.
    bool WaitFor(const std::function<bool()>& done, int ms = test_support::kQtWaitLimitMs) {
        return QTest::qWaitFor(done, ms);
    }
    // Language text of a key.
    static std::string Text(std::string_view key) { return corvane::lang::GetLangTextUtf8(key); }

    test_support::TempDir dir_;
    FakeFacade* fake_ = nullptr;
    std::unique_ptr<corvane::live::FacadeControl> facade_;
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<ds::SettingsContext> context_;
    platform::ui::RecordingNotifier notices_;
    // Declared after notices_, so it is destroyed first and does not outlast the notifier it was
    // given.
    platform::ui::ScopedNotifier scoped_{notices_};
};

}  // namespace pages_test
