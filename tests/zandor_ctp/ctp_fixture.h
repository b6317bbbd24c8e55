// A simulated device on loopback, the library initialised with a manual
// clock, and a recorder of events and NOTIFY records.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "tests/support/wait.h"
#include "tools/devsim/ctp_service.h"
#include "zandor/zandor_ctp.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_library.h"
#include "zandor/ctp/ctp_manager.h"

namespace zandor::testing {

// What reached the global callback: events as (code, object), NOTIFY records
// copied out (the library frees them once the callback returns non-zero).
struct Seen {
    int32_t code;
    void* object;
    std::string detail;
};

class Recorder {
public:
    void add(Seen s) {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(s));
        cv_.notify_all();
    }
    // Waits until `pred` holds over what was seen, at most `ms`.
    bool wait_for(const std::function<bool(const std::vector<Seen>&)>& pred, int ms = 5000) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(seen_); });
    }
    bool wait_code(int32_t code, int ms = 5000) {
        return wait_for(
            [&](const std::vector<Seen>& v) {
                for (const Seen& s : v) {
                    if (s.code == code) return true;
                }
                return false;
            },
            ms);
    }
    std::vector<int32_t> codes() {
        std::lock_guard lock(mutex_);
        std::vector<int32_t> out;
        for (const Seen& s : seen_)
            out.push_back(s.code);
        return out;
    }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }
    // What the callback returns for events (records are always handled).
    std::atomic<intptr_t> answer{1};
    std::atomic<CtpConnection*> incoming_answer{nullptr};

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
};

Recorder& recorder();
intptr_t record_event(int32_t code, void* object);

// The tests' one wait for a condition (tests/support/wait.h).
using test_support::wait_until;

class CtpFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the device (call before connecting); `configure` may change the
    // default configuration.
    void StartDevice(const std::function<void(devsim::DeviceConfig&)>& configure = {});
    void InitLibrary(const std::function<void(CtpManagerOptions&)>& configure = {});
    CtpConnection* Connect(int32_t flags = 0, const char* user = "admin",
                           const char* password = "admin", int32_t* result = nullptr);

    platform::ManualClock clock_{1000000};
    std::unique_ptr<devsim::CtpService> device_;
    std::shared_ptr<CCtpConnManager> manager_;
};

}  // namespace zandor::testing
