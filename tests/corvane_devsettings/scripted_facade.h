// A facade that plays a device from a script: ConnectDevice answers from a
// list, the getters write the exchange files the test set and answer like
// the real facade, the setters keep the bytes they were given and answer
// with a set result. Every call may be held until the test releases it.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ombrel/ombrel.h"
#include "platform/automation/automation.h"
#include "platform/base/paths.h"

namespace devsettings_test {

namespace am = platform::automation;

// Answers calls the way a device would, from values the test sets, and remembers what it was
// asked. One mutex guards both the script and the history, so the test may change or read them
// while pages call from other threads. A call is noted first, then waits while calls are held, and
// only then picks its answer, so a test can see that a call has arrived, change the script and let
// it go on.
class ScriptedFacade : public am::Dispatch {
public:
    std::span<const am::Member> members() const override { return {}; }

    // The lock is kept until the answer is made, so each call sees one consistent state of the
    // script. Only the wait gives it up.
    am::Result invoke(am::DispId id, am::Kind kind, am::Args args) override {
        std::unique_lock lock(mutex_);
        // A property put is stored and answered at once: it is neither counted among the calls nor
        // held.
        if (kind == am::Kind::Put) {
            properties_[id] = args.empty() ? am::Variant() : args[0];
            return {};
        }
        // Noted before the wait, so count() already includes a call that is still being held.
        calls_.push_back(id);
        changed_.notify_all();
        // Waiting releases the mutex, which lets the test use the setters, count() and hold()
        // meanwhile. The caller's thread is blocked, so the release has to come from another
        // thread.
        changed_.wait(lock, [&] { return !held_; });
        switch (id) {
            case ombrel::kConnectDevice: {
                // An empty list answers 0, so a test needs to list results only for the connects
                // that should differ.
                int32_t r = 0;
                if (!connect_results_.empty()) {
                    r = connect_results_.front();
                    connect_results_.pop_front();
                }
                return am::Variant(r);
            }
            case ombrel::kGetKVNetInfo:
                return Getter("KVNetInfo.xin", net_file_);
            case ombrel::kGetKVTimeInfo:
                return Getter("KVTimeInfo.xin", time_file_);
            case ombrel::kGetDevBaseInfo: {
                std::string r = base_info_;
                // Queued replies come first, one per call; after the last one base_info_ is
                // repeated without end.
                if (!base_infos_.empty()) {
                    r = base_infos_.front();
                    base_infos_.pop_front();
                }
                return am::Variant(r);
            }
            case ombrel::kSetKVNetInfo:
            case ombrel::kSetKVTimeInfo:
            case ombrel::kSetKVInitSet:
                // Kept whatever set_result_ is, so a test can check the bytes of a setting the
                // device turned down as well.
                records_[id].push_back(args.empty() ? am::Bytes() : args[0].bytes());
                return am::Variant(set_result_);
            case ombrel::kSetSDKFormat:
                // Shares its result with the setters above but keeps no bytes, so only count()
                // shows that it was called.
                return am::Variant(set_result_);
            case ombrel::kModifyPwd:
                return am::Variant(modify_result_);
            case ombrel::kTestPlay:
                return am::Variant(test_result_);
            default:
                return am::Variant(int32_t{1});
        }
    }

    // Script.
    void set_connect_results(std::deque<int32_t> results) {
        std::lock_guard lock(mutex_);
        connect_results_ = std::move(results);
    }
    void set_net_file(std::optional<std::string> text) {
        // With nullopt the getter writes no file and answers an empty string.
        std::lock_guard lock(mutex_);
        net_file_ = std::move(text);
    }
    void set_time_file(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        time_file_ = std::move(text);
    }
    void set_base_info(std::string reply) {
        std::lock_guard lock(mutex_);
        base_info_ = std::move(reply);
    }
    void set_base_infos(std::deque<std::string> replies) {
        // Replaces the queue, dropping replies left over from an earlier case.
        std::lock_guard lock(mutex_);
        base_infos_ = std::move(replies);
    }
    void set_set_result(int32_t r) {
        std::lock_guard lock(mutex_);
        set_result_ = r;
    }
    void set_modify_result(int32_t r) {
        std::lock_guard lock(mutex_);
        modify_result_ = r;
    }
    void set_test_result(int32_t r) {
        std::lock_guard lock(mutex_);
        test_result_ = r;
    }
    // Calls wait until released (a device that takes its time).
    void hold(bool on) {
        {
            // Changed under the mutex, so a call cannot check the flag, miss the notification and
            // then sleep on. Switching it off releases all held calls together.
            std::lock_guard lock(mutex_);
            held_ = on;
        }
        changed_.notify_all();
    }

    // What happened.
    int count(am::DispId id) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), id));
    }
    std::vector<am::Bytes> records(am::DispId id) {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the test can look through it while further calls add records. An id
        // with no records gives an empty list.
        return records_[id];
    }
    std::string property(am::DispId id) {
        std::lock_guard lock(mutex_);
        return properties_[id].str();
    }

private:
    // Called from invoke with the mutex held, so it must not lock again; the mutex is not
    // recursive.
    am::Variant Getter(const char* file, const std::optional<std::string>& text) {
        if (!text) return am::Variant(std::string());
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its name is answered. Binary mode keeps the text's line ends as the test wrote
        // them.
        std::ofstream(platform::paths::data_dir() / file, std::ios::binary) << *text;
        // The answer is a relative name with a backslash, while the file itself lies in the data
        // directory; the reader has to bring the two together.
        return am::Variant(std::string(".\\") + file);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::vector<am::DispId> calls_;
    std::map<am::DispId, am::Variant> properties_;
    std::map<am::DispId, std::vector<am::Bytes>> records_;
    // Used up from the front, one per connect.
    std::deque<int32_t> connect_results_;
    std::optional<std::string> net_file_;
    std::optional<std::string> time_file_;
    std::string base_info_;
    std::deque<std::string> base_infos_;
    // Zero is what the pages report as success, so settings succeed unless a test says otherwise.
    int32_t set_result_ = 0;
    int32_t modify_result_ = 0;
    int32_t test_result_ = 2;
};

}  // namespace devsettings_test
