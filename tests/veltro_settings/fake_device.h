// A device for the settings bridge without a network: it records every
// command it is sent and answers from a table (code -> result and answer
// bytes; a command without an entry succeeds with no answer).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "veltro/settings/settings_connection.h"

namespace veltro_settings_test {

// One call as it reached the device. The payload is copied out of the caller's span, so it can
// still be read after that call has returned.
struct SentCommand {
    uint16_t code = 0;
    std::vector<uint8_t> payload;
    uint32_t timeout_ms = 0;
};

// A non-zero result is a refusal: run() returns it and leaves the bytes unused.
struct FakeAnswer {
    int result = 0;
    std::vector<uint8_t> bytes;
};

// Stands for the device behind the fake links, which share it through a shared_ptr. One mutex
// guards the answer table and the log, so a test may change answers while another thread sends
// commands.
class FakeDevice {
public:
    // Replaces an earlier entry for the same code and holds until the next call. For example,
    // answer(code, {}, 5) makes each later command with that code return 5.
    void answer(uint16_t code, std::vector<uint8_t> bytes, int result = 0) {
        std::lock_guard lock(mutex_);
        answers_[code] = FakeAnswer{result, std::move(bytes)};
    }
    std::vector<SentCommand> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    void clear_sent() {
        std::lock_guard lock(mutex_);
        sent_.clear();
    }

    // Serves both exec and query; exec passes a null answer because it has nowhere to put bytes.
    // The command is logged before the lookup, so refused commands and those without an entry show
    // up in sent() too.
    int run(uint16_t code, std::span<const uint8_t> payload, uint32_t timeout_ms,
            std::vector<uint8_t>* answer, size_t capacity) {
        std::lock_guard lock(mutex_);
        if (record_) sent_.push_back({code, {payload.begin(), payload.end()}, timeout_ms});
        const auto it = answers_.find(code);
        if (it == answers_.end()) return 0;
        if (it->second.result != 0) return it->second.result;
        if (answer) {
            const auto& bytes = it->second.bytes;
            // Cuts the answer to the caller's capacity: with 10 bytes stored and a capacity of 4,
            // the first 4 arrive and the result is still 0.
            answer->assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                              std::min(capacity, bytes.size())));
        }
        return 0;
    }
    // Stops keeping the commands (for long loops).
    void set_recording(bool on) { record_ = on; }

private:
    mutable std::mutex mutex_;
    std::map<uint16_t, FakeAnswer> answers_;
    std::vector<SentCommand> sent_;
    bool record_ = true;
};

class FakeLink final : public veltro::settings::CommandLink {
public:
    explicit FakeLink(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) {}
    int exec(uint16_t code, std::span<const uint8_t> payload, uint32_t timeout_ms) override {
        return device_->run(code, payload, timeout_ms, nullptr, 0);
    }
    int query(uint16_t code, std::span<const uint8_t> payload, std::vector<uint8_t>& answer,
              size_t capacity, uint32_t timeout_ms) override {
        // run() leaves the vector alone on a refusal or a missing entry, so without this the bytes
        // of an earlier query would look like the new answer.
        answer.clear();
        return device_->run(code, payload, timeout_ms, &answer, capacity);
    }

private:
    std::shared_ptr<FakeDevice> device_;
};

// Counts itself as open from construction to destruction, so a connection the bridge fails to
// release stays visible in open_connections(). The counter is shared, so a connection may outlive
// its connector.
class FakeConnection final : public veltro::settings::SettingsConnection {
public:
    FakeConnection(std::shared_ptr<FakeDevice> device, std::shared_ptr<std::atomic<int>> open_count)
        : link_(std::move(device)), open_count_(std::move(open_count)) {
        ++*open_count_;
    }
    ~FakeConnection() override { --*open_count_; }
    veltro::settings::CommandLink& link() override { return link_; }

private:
    FakeLink link_;
    std::shared_ptr<std::atomic<int>> open_count_;
};

// Connects to the fake device, or fails with `fail_with` when it is not 0.
class FakeConnector final : public veltro::settings::SettingsConnector {
public:
    explicit FakeConnector(std::shared_ptr<FakeDevice> device) : device_(std::move(device)) {}

    std::unique_ptr<veltro::settings::SettingsConnection> connect(
        const veltro::settings::ConnectRequest& request, int32_t* result) override {
        // Recorded before the failure check, so a test can also inspect the requests of failed
        // attempts.
        requests.push_back(request);
        if (fail_with != 0) {
            *result = fail_with;
            return nullptr;
        }
        return std::make_unique<FakeConnection>(device_, open_);
    }

    int open_connections() const { return open_->load(); }

    int32_t fail_with = 0;
    std::vector<veltro::settings::ConnectRequest> requests;

private:
    std::shared_ptr<FakeDevice> device_;
    std::shared_ptr<std::atomic<int>> open_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace veltro_settings_test
