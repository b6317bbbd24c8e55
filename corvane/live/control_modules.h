// Loading the control modules the client hosts (the facade and the video
// control) from the client's own library folder, once per process.
#pragma once

#include <string>
#include <string_view>

namespace corvane::live {

// Makes sure the class `prog_id` is registered, loading `module` (a file
// name such as "libombrel.so") from the client's library folder when it is
// not. False, with the reason in `*error`, when the class stays unknown.
bool EnsureControlClass(std::string_view prog_id, std::string_view module,
                        std::string* error = nullptr);

}  // namespace corvane::live
