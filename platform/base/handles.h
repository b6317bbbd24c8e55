// Handles: 32-bit stand-ins for addresses that the system passes in 32-bit
// values (a device slot as a device identifier, a record list returned as a
// number, a record passed "by address" in an I4 argument).
//
// A handle names one object in a table. It is 0x40000000 or above and below
// 0x80000000, so it is positive as a signed 32-bit value and never equal to a
// result code (0, 1, 7, 10, 100, 105, 107, 2002 to 2024, or any negative
// code). It carries a generation: once its object is released or taken, the
// handle is refused, also after the slot holds a new object (slots are reused
// oldest-freed first, and a slot's generation comes round again only after
// 4096 reuses). It carries the object's exact type: asking with another type
// is refused (no base-class lookup).
//
// Objects are kept by shared ownership: `get` gives a reference that keeps
// the object alive while the caller uses it, even if another thread releases
// the handle meanwhile. `take` removes the entry, handing the object to the
// caller. An object nobody takes is freed by `release`, or with its owner by
// `release_owned_by` (an owner is any address that names the party, such as
// the control or the device slot that made the entry), or when the table
// itself goes.
//
// All members may be called from any thread. Objects are destroyed outside
// the table's lock, so a destructor may use the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace platform {

using Handle = uint32_t;
using HandleOwner = const void*;

inline constexpr Handle kNoHandle = 0;

class Handles {
public:
    static constexpr uint32_t kIndexBits = 18;
    static constexpr uint32_t kGenerationBits = 12;
    static constexpr size_t kCapacity = size_t{1} << kIndexBits;
    static constexpr Handle kFirst = 0x40000000u;
    static_assert(kIndexBits + kGenerationBits == 30, "handles use bits 0..29 below bit 30");

    Handles() = default;
    ~Handles();
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    // The table of the process.
    static Handles& process();

    // True when `value` lies in the handle range (it may still be stale).
    static bool in_range(uint32_t value) { return (value & 0xC0000000u) == kFirst; }

    // A new handle for `object`, or kNoHandle when `object` is empty or the
    // table is full (kCapacity live entries).
    template <typename T>
    Handle add(std::unique_ptr<T> object, HandleOwner owner = nullptr) {
        if (!object) return kNoHandle;
        return add_erased(std::shared_ptr<void>(std::shared_ptr<T>(std::move(object))), typeid(T),
                          owner);
    }

    // The object, or null when the handle is stale, unknown or of another type.
    template <typename T>
    std::shared_ptr<T> get(Handle h) const {
        return std::static_pointer_cast<T>(get_erased(h, typeid(T)));
    }

    // Removes the entry and gives its object to the caller; null (and the
    // entry stays) when the handle is stale, unknown or of another type.
    template <typename T>
    std::shared_ptr<T> take(Handle h) {
        return std::static_pointer_cast<T>(take_erased(h, typeid(T)));
    }

    // Removes the entry and drops the table's reference; false when the
    // handle is stale or unknown.
    bool release(Handle h);
    // Releases every entry made for `owner`; returns how many. Entries made
    // without an owner go only by their handle.
    size_t release_owned_by(HandleOwner owner);
    size_t size() const;

private:
    struct Slot {
        uint32_t generation = 0;
        bool used = false;
        std::type_index type{typeid(void)};
        HandleOwner owner = nullptr;
        std::shared_ptr<void> object;
    };

    Handle add_erased(std::shared_ptr<void> object, std::type_index type, HandleOwner owner);
    std::shared_ptr<void> get_erased(Handle h, std::type_index type) const;
    std::shared_ptr<void> take_erased(Handle h, std::type_index type);
    // The live slot of `h`, or null; called with the lock held.
    const Slot* find_locked(Handle h) const;
    // Empties the slot and queues it for reuse; returns its object.
    std::shared_ptr<void> free_locked(uint32_t index);

    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::deque<uint32_t> free_;
    size_t live_ = 0;
};

}  // namespace platform
