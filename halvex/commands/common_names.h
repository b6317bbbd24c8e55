// The command part of the link library is written over the command records
// and codes it shares with the video control and the device simulator
// (common/p2precords); their names are used here as the library's own.
#pragma once

namespace p2precords {}

namespace halvex {
namespace records = ::p2precords;
namespace commands {
using namespace ::p2precords;
}  // namespace commands
}  // namespace halvex
