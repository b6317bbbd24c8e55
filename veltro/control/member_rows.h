// The video control's interface as data: every member with its DISPID,
// name, kind, argument types and result type, and its events. This is the
// single source of what the control declares; member_table.cpp binds each
// row to its handler.
//
// Where the control's published interface passes a record or returns a list
// "by address" (a settings record, a search condition, a playback request,
// the RS-485 bytes), the row takes or returns a byte block instead; a
// member that returns "a list, or a number when it fails" returns a VARIANT
// holding the one or the other.
#pragma once

#include <span>

#include "platform/automation/automation.h"

namespace veltro::control {

// 121 served rows: 112 methods, 9 properties (a get row each, a put row for
// the 7 that can be written). `AboutBox` is not among them.
std::span<const platform::automation::Member> DeclaredMembers();

std::span<const platform::automation::EventInfo> DeclaredEvents();

}  // namespace veltro::control
