// THE LIST OF MEMBERS NOT WIRED YET.
//
// Each row is a member whose serving class has not joined the control yet.
// Until it does, the member does nothing and answers with its failure value
// (what it answers when it has no device, no pane or no settings connection).
// A row leaves this list when its handler joins wired_members.cpp; the
// dispatch test keeps every member in exactly one of the two.
#include "veltro/control/member_bindings.h"
#include "veltro/veltro.h"

namespace veltro::control {
namespace {

using platform::automation::Kind;
using platform::automation::Variant;

constexpr Kind kMethod = Kind::Method;

}  // namespace

std::span<const UnwiredMember> UnwiredMembers() {
    static const std::vector<UnwiredMember> rows = {
        {method::kPTZControlEx, kMethod, Variant(), "veltro/ctp"},
        {method::kPTZControlEx2, kMethod, Variant(), "veltro/ctp"},
        {method::kSearchFile, kMethod, Variant(int32_t{-1}), "veltro/ctp"},
        {method::kSignalAO, kMethod, Variant(), "veltro/ctp"},
        {method::kStopAlarmSound, kMethod, Variant(), "veltro/ctp"},
        {method::kRelay485, kMethod, Variant(int32_t{-1}), "veltro/ctp"},
        {method::kGetCurIndexUrlport, kMethod, Variant(int32_t{0}), "veltro/ctp"},
        {method::kSetWireLess, kMethod, Variant(), "veltro/slots"},
    };
    return rows;
}

}  // namespace veltro::control
