/*
 * Keeps type-erased shared objects in numbered slots and hands out 32-bit numbers that name them.
 * Adding takes a freed slot or appends one; lookups go through one check of range, index, use and
 * generation, after which get and take also compare the type. Removal empties the slot, advances
 * its generation and queues its index, so an old number stops matching. One mutex guards the
 * slots, the free queue and the live count.
 */
#include "platform/base/handles.h"

#include "platform/base/debug.h"

namespace platform {

namespace {

constexpr uint32_t kIndexMask = (1u << Handles::kIndexBits) - 1;
constexpr uint32_t kGenerationMask = (1u << Handles::kGenerationBits) - 1;

Handle make_handle(uint32_t index, uint32_t generation) {
    // Index 5 with generation 2 gives 0x40000000 | 0x80000 | 5 = 0x40080005.
    return Handles::kFirst | (generation & kGenerationMask) << Handles::kIndexBits | index;
}

}  // namespace

Handles::~Handles() {
    // Objects go after the slots are gone, outside any lock.
    std::vector<std::shared_ptr<void>> doomed;
    {
        std::lock_guard lock(mutex_);
        for (Slot& s : slots_) {
            if (s.used) doomed.push_back(std::move(s.object));
        }
        slots_.clear();
    }
}

Handles& Handles::process() {
    static Handles table;
    return table;
}

const Handles::Slot* Handles::find_locked(Handle h) const {
    if (!in_range(h)) return nullptr;
    uint32_t index = h & kIndexMask;
    uint32_t generation = (h >> kIndexBits) & kGenerationMask;
    if (index >= slots_.size()) return nullptr;
    const Slot& s = slots_[index];
    if (!s.used || s.generation != generation) return nullptr;
    return &s;
}

std::shared_ptr<void> Handles::free_locked(uint32_t index) {
    Slot& s = slots_[index];
    std::shared_ptr<void> object = std::move(s.object);
    s.used = false;
    s.owner = nullptr;
    s.type = typeid(void);
    // Old handles stop matching from here on; after 4095 the count returns to 0.
    s.generation = (s.generation + 1) & kGenerationMask;
    free_.push_back(index);
    --live_;
    return object;
}

Handle Handles::add_erased(std::shared_ptr<void> object, std::type_index type, HandleOwner owner) {
    std::lock_guard lock(mutex_);
    uint32_t index;
    if (!free_.empty()) {
        index = free_.front();
        free_.pop_front();
    } else if (slots_.size() < kCapacity) {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        debug_log("handles: table full (%zu entries)", kCapacity);
        return kNoHandle;
    }
    Slot& s = slots_[index];
    s.used = true;
    s.type = type;
    s.owner = owner;
    s.object = std::move(object);
    ++live_;
    return make_handle(index, s.generation);
}

std::shared_ptr<void> Handles::get_erased(Handle h, std::type_index type) const {
    std::lock_guard lock(mutex_);
    const Slot* s = find_locked(h);
    if (!s) {
        debug_log("handles: %#x is not a live handle", h);
        return nullptr;
    }
    if (s->type != type) {
        debug_log("handles: %#x names another type", h);
        return nullptr;
    }
    // The copy is made under the lock, so a concurrent release cannot destroy the object first.
    return s->object;
}

std::shared_ptr<void> Handles::take_erased(Handle h, std::type_index type) {
    std::lock_guard lock(mutex_);
    const Slot* s = find_locked(h);
    if (!s || s->type != type) {
        debug_log("handles: %#x refused for take", h);
        return nullptr;
    }
    return free_locked(h & kIndexMask);
}

bool Handles::release(Handle h) {
    // Declared outside the locked block, so the object's destructor runs after the mutex is
    // released and may call the table.
    std::shared_ptr<void> doomed;
    {
        std::lock_guard lock(mutex_);
        if (!find_locked(h)) return false;
        doomed = free_locked(h & kIndexMask);
    }
    return true;
}

size_t Handles::release_owned_by(HandleOwner owner) {
    // Null marks entries without an owner; going on would release all of those.
    if (!owner) return 0;
    std::vector<std::shared_ptr<void>> doomed;
    {
        std::lock_guard lock(mutex_);
        // Freeing a slot leaves the size of slots_ unchanged, so the loop's indexes stay valid.
        for (uint32_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].used && slots_[i].owner == owner) doomed.push_back(free_locked(i));
        }
    }
    return doomed.size();
}

size_t Handles::size() const {
    std::lock_guard lock(mutex_);
    return live_;
}

}  // namespace platform
