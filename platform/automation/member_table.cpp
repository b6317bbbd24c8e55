// Name lookup and call checks over a member table.
#include "platform/automation/automation.h"

namespace platform::automation {

namespace {

// Finds rows in a member table by name or by dispid and kind, and checks a call against the row it
// finds. Names are compared with only ASCII letters folded, whatever the locale. check_call tests
// the member first, then the argument count, then the type of each argument.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<DispId> find_id(std::span<const Member> members, std::string_view name) {
    for (const Member& m : members) {
        if (same_name(m.name, name)) return m.dispid;
    }
    return std::nullopt;
}

const Member* find_member(std::span<const Member> members, DispId dispid, Kind kind) {
    for (const Member& m : members) {
        // One dispid can have separate rows for get and put, so the kind must match too.
        if (m.dispid == dispid && m.kind == kind) return &m;
    }
    return nullptr;
}

Error check_call(std::span<const Member> members, DispId dispid, Kind kind, Args args,
                 std::vector<Variant>& coerced, const Member** row) {
    const Member* m = find_member(members, dispid, kind);
    if (!m) {
        // A property that can be read but has no put row refuses the put as
        // read-only rather than as unknown.
        if (kind == Kind::Put && find_member(members, dispid, Kind::Get)) {
            return Error::PutNotSupported;
        }
        return Error::MemberNotFound;
    }
    if (args.size() != m->args.size()) return Error::BadArgumentCount;
    // Coerced values gather in a local first, so a mismatch on a later argument leaves the
    // caller's coerced and row untouched.
    std::vector<Variant> out;
    out.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        std::optional<Variant> v = args[i].coerced(m->args[i]);
        if (!v) return Error::TypeMismatch;
        out.push_back(std::move(*v));
    }
    coerced = std::move(out);
    if (row) *row = m;
    return Error::None;
}

}  // namespace platform::automation
