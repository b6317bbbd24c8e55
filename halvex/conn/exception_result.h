// What a failure that threw inside the library becomes at its C boundary:
// never a time-out, a set-up code or a device status, so a caller can tell
// the library's own failure from the device's answer.
#pragma once

namespace halvex::conn {

// KVP2P_ERR_NO_MEMORY for exhausted memory, else KVP2P_ERR_INTERNAL. Call
// only inside a catch block (it looks at the exception being handled).
int current_exception_result();

}  // namespace halvex::conn
