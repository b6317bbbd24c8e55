// The process's classes by ProgID and CLSID.
#include <algorithm>
#include <mutex>

#include "platform/automation/automation.h"

namespace platform::automation {

namespace {

// Keeps a process-wide table of classes that can be found by ProgID or CLSID and instantiated
// through their stored factories. Lookups go through State::find, which uses Guid::parse to decide
// which of the two keys a name is. A ClassRegistration adds its class when constructed and takes
// it out when destroyed, if the add succeeded. One mutex guards the table, and create releases it
// before calling the factory.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Accepts 36 characters, or 38 with braces, as hex groups of 8-4-4-4-12 digits. Bytes are stored
// in the order written, with no swapping in the leading groups, so text() gives back the same
// digits in upper case.
std::optional<Guid> Guid::parse(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    Guid g;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hex_digit(text[i]);
        // Reading i + 1 stays in range because the hyphens leave groups of even length, so the
        // last pair sits at 34 and 35. The pair 1F gives 1 * 16 + 15 = 31.
        const int lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        g.bytes[byte++] = static_cast<uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return g;
}

std::string Guid::text() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "{";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    out += '}';
    return out;
}

struct ClassRegistry::State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<const ClassInfo>> classes;

    // The caller must hold the mutex. A name that parses as a GUID is matched by CLSID alone;
    // other text is compared with the ProgIDs, ignoring ASCII case.
    std::shared_ptr<const ClassInfo> find(std::string_view name) const {
        const std::optional<Guid> clsid = Guid::parse(name);
        for (const auto& c : classes) {
            if (clsid ? c->clsid == *clsid : same_name(c->prog_id, name)) return c;
        }
        return nullptr;
    }
};

ClassRegistry::ClassRegistry() : state_(std::make_unique<State>()) {}
ClassRegistry::~ClassRegistry() = default;

ClassRegistry& ClassRegistry::process() {
    static ClassRegistry registry;
    return registry;
}

bool ClassRegistry::add(ClassInfo info) {
    // A ProgID that reads as a GUID is refused because find would take it for a CLSID and never
    // compare it as a ProgID.
    if (info.prog_id.empty() || !info.factory || Guid::parse(info.prog_id)) return false;
    std::lock_guard lock(state_->mutex);
    for (const auto& c : state_->classes) {
        if (c->clsid == info.clsid || same_name(c->prog_id, info.prog_id)) return false;
    }
    state_->classes.push_back(std::make_shared<const ClassInfo>(std::move(info)));
    return true;
}

bool ClassRegistry::remove(const Guid& clsid) {
    // Locals are destroyed in reverse order, so declaring this before the lock releases the mutex
    // first. If this is the last reference, whatever the factory's destruction runs can then use
    // the registry.
    std::shared_ptr<const ClassInfo> gone;  // destroyed outside the lock
    std::lock_guard lock(state_->mutex);
    auto it = std::find_if(state_->classes.begin(), state_->classes.end(),
                           [&](const auto& c) { return c->clsid == clsid; });
    if (it == state_->classes.end()) return false;
    gone = *it;
    state_->classes.erase(it);
    return true;
}

bool ClassRegistry::contains(std::string_view name) const {
    std::lock_guard lock(state_->mutex);
    return state_->find(name) != nullptr;
}

std::optional<Guid> ClassRegistry::clsid_of(std::string_view prog_id) const {
    std::lock_guard lock(state_->mutex);
    const auto c = state_->find(prog_id);
    if (!c) return std::nullopt;
    return c->clsid;
}

std::unique_ptr<Dispatch> ClassRegistry::create(std::string_view name) const {
    std::shared_ptr<const ClassInfo> c;
    {
        std::lock_guard lock(state_->mutex);
        c = state_->find(name);
    }
    // The factory runs without the lock: a control may create another
    // control (the facade creates the video control) while it is made.
    return c ? c->factory() : nullptr;
}

std::unique_ptr<Dispatch> ClassRegistry::create(const Guid& clsid) const {
    return create(clsid.text());
}

std::vector<ClassInfo> ClassRegistry::classes() const {
    std::lock_guard lock(state_->mutex);
    std::vector<ClassInfo> out;
    for (const auto& c : state_->classes)
        out.push_back(*c);
    return out;
}

const Factory* ClassRegistry::factory_of(const Guid& clsid) const {
    std::lock_guard lock(state_->mutex);
    const auto c = state_->find(clsid.text());
    return c ? &c->factory : nullptr;
}

ClassRegistration::ClassRegistration(ClassInfo info) : clsid_(info.clsid) {
    registered_ = ClassRegistry::process().add(std::move(info));
}

ClassRegistration::~ClassRegistration() {
    // A registration refused as a duplicate must leave the earlier class with the same CLSID in
    // place.
    if (registered_) ClassRegistry::process().remove(clsid_);
}

}  // namespace platform::automation
