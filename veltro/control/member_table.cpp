/*
 * Joins each declared row to the code that answers it and keeps the result as one dispatch table
 * shared by the controls. A row gets its wired handler if there is one, else a fixed failure
 * value, else an empty answer, so no declared member is left without a handler. The two lists at
 * the end repeat the same lookups to report the rows found in neither binding list, or in both.
 */
#include <algorithm>

#include "veltro/control/member_bindings.h"
#include "veltro/control/member_rows.h"

namespace veltro::control {
namespace {

using platform::automation::Kind;
using platform::automation::Member;
using platform::automation::MemberTable;
using platform::automation::Variant;

const MemberBinding* find_wired(const Member& row) {
    const std::span<const MemberBinding> wired = WiredMembers();
    auto it = std::find_if(wired.begin(), wired.end(), [&](const MemberBinding& b) {
        // The kind counts too: a property's get and put share one DISPID, and the number alone
        // would give both the first binding found.
        return b.dispid == row.dispid && b.kind == row.kind;
    });
    return it == wired.end() ? nullptr : &*it;
}

const UnwiredMember* find_unwired(const Member& row) {
    const std::span<const UnwiredMember> unwired = UnwiredMembers();
    auto it = std::find_if(unwired.begin(), unwired.end(), [&](const UnwiredMember& u) {
        return u.dispid == row.dispid && u.kind == row.kind;
    });
    return it == unwired.end() ? nullptr : &*it;
}

MemberTable<CVeltroCtrl> build_table() {
    MemberTable<CVeltroCtrl> table;
    for (const Member& row : DeclaredMembers()) {
        if (const MemberBinding* wired = find_wired(row)) {
            table.add(row, wired->handler);
        } else if (const UnwiredMember* unwired = find_unwired(row)) {
            // Holds its own copy of the failure value and gives it on each call, whatever the
            // arguments.
            table.add(row, [failure = unwired->failure](CVeltroCtrl&, platform::automation::Args) {
                return failure;
            });
        } else {
            table.add(row, [](CVeltroCtrl&, platform::automation::Args) { return Variant(); });
        }
    }
    return table;
}

}  // namespace

const MemberTable<CVeltroCtrl>& CVeltroCtrl::member_table() {
    // Built once, on the first call, even when several threads arrive together.
    static const MemberTable<CVeltroCtrl> table = build_table();
    return table;
}

std::vector<Member> UnboundMembers() {
    std::vector<Member> unbound;
    for (const Member& row : DeclaredMembers())
        if (find_wired(row) == nullptr && find_unwired(row) == nullptr) unbound.push_back(row);
    return unbound;
}

std::vector<Member> DoublyBoundMembers() {
    std::vector<Member> doubly;
    for (const Member& row : DeclaredMembers())
        if (find_wired(row) != nullptr && find_unwired(row) != nullptr) doubly.push_back(row);
    return doubly;
}

}  // namespace veltro::control
