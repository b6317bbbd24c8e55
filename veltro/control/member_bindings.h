// How the rows of the member table (member_rows.h) meet their handlers.
//
// A row is either wired (wired_members.cpp: its handler forwards to the
// class that serves it) or not wired yet (unwired_members.cpp: it answers
// with the member's failure value and does nothing). Every row is exactly
// one of the two; `UnboundMembers` names any that is neither.
#pragma once

#include <span>
#include <vector>

#include "platform/automation/automation.h"
#include "veltro/control/veltro_ctrl.h"

namespace veltro::control {

using MemberHandler = platform::automation::MemberTable<CVeltroCtrl>::Handler;

struct MemberBinding {
    platform::automation::DispId dispid;
    platform::automation::Kind kind;
    MemberHandler handler;
};

struct UnwiredMember {
    platform::automation::DispId dispid;
    platform::automation::Kind kind;
    platform::automation::Variant failure;  // what the member answers
    const char* served_by;                  // the folder that will serve it
};

std::span<const MemberBinding> WiredMembers();
std::span<const UnwiredMember> UnwiredMembers();

// Rows of the table that have no handler and no failure value, and rows
// that have both (both lists empty when the table is whole).
std::vector<platform::automation::Member> UnboundMembers();
std::vector<platform::automation::Member> DoublyBoundMembers();

}  // namespace veltro::control
