// Loading the control modules the client hosts (the facade and the video
// control) from the client's own library folder, once per process.
#pragma once

#include <string>
#include <string_view>

namespace corvane::live {

// The modules' file names.
inline constexpr const char* kFacadeModule = "libombrel.so";
inline constexpr const char* kVideoControlModule = "libveltro.so";

// Makes sure the class `prog_id` is registered, loading `module` (a file
// name such as "libombrel.so") from the client's library folder when it is
// not. False, with the reason in `*error`, when the class stays unknown.
bool EnsureControlClass(std::string_view prog_id, std::string_view module,
                        std::string* error = nullptr);

// Loads the facade's and the video control's modules (once a process), so
// the window that hosts them later does not spend its time in the dynamic
// loader. Loading makes none of their objects: it registers their classes,
// nothing more. It runs on the calling thread, before the GUI thread has
// anything to answer: a load on a worker holds the loader's locks for its
// whole length, and a thread that the GUI thread starts meanwhile (a login's
// requests) waits for them.
void LoadControlModules();

}  // namespace corvane::live
