// Random calls on the facade for tests that call it from several threads:
// each call a member of its table, each argument drawn by type from pools,
// all from one seed.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/automation.h"

namespace ombrel_test {

namespace am = platform::automation;

// Handles (device identifiers) that calls got back, shared by the threads of
// a round: later calls name them, so that they reach a device.
class Handles {
public:
    void Add(uint32_t handle) {
        std::lock_guard lock(mutex_);
        handles_.push_back(handle);
    }
    std::vector<uint32_t> All() const {
        std::lock_guard lock(mutex_);
        return handles_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<uint32_t> handles_;
};

struct ArgumentPools {
    std::vector<int32_t> numbers;                           // I4 and UI4 arguments
    std::vector<std::string> texts;                         // String arguments
    std::map<am::DispId, std::vector<int32_t>> numbers_of;  // a member's own I4 values
    std::set<am::DispId> skipped;                           // members never called
    const Handles* handles = nullptr;  // half the UI4 arguments, when there are any
};

class MemberScript {
public:
    MemberScript(am::Dispatch& control, uint32_t seed, const ArgumentPools& pools)
        : control_(control), random_(seed), pools_(pools) {}

    void CallOne() {
        const std::span<const am::Member> members = control_.members();
        const am::Member& m = members[Pick(members.size())];
        if (pools_.skipped.count(m.dispid) != 0) return;
        std::vector<am::Variant> args;
        for (const am::Type type : m.args)
            args.push_back(ArgumentOf(type, m.dispid));
        control_.invoke(m.dispid, m.kind, am::Args(args));
    }

    size_t Pick(size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random_);
    }

private:
    am::Variant ArgumentOf(am::Type type, am::DispId dispid) {
        switch (type) {
            case am::Type::I4: {
                const auto own = pools_.numbers_of.find(dispid);
                const std::vector<int32_t>& from =
                    own != pools_.numbers_of.end() ? own->second : pools_.numbers;
                return from[Pick(from.size())];
            }
            case am::Type::UI4: {
                if (pools_.handles != nullptr && Pick(2) == 0) {
                    const std::vector<uint32_t> handles = pools_.handles->All();
                    if (!handles.empty()) return handles[Pick(handles.size())];
                }
                return static_cast<uint32_t>(pools_.numbers[Pick(pools_.numbers.size())]);
            }
            case am::Type::UI2:
                return static_cast<uint16_t>(Pick(2) == 0 ? 0 : 80);
            case am::Type::Bool:
                return Pick(2) == 0;
            case am::Type::String:
                return pools_.texts[Pick(pools_.texts.size())];
            case am::Type::Bytes:
            case am::Type::Variant:
                // A record's bytes, or none.
                return am::Bytes(Pick(2) == 0 ? 0 : 32, 0);
            default:
                return am::Variant();
        }
    }

    am::Dispatch& control_;
    std::mt19937 random_;
    const ArgumentPools& pools_;
};

}  // namespace ombrel_test
