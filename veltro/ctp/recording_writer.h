// The writer of direct recordings: the library's .v264 writer, wrapped so
// that the control can add tags (the recording's meta entries and its alarm
// events) to a recording that a live session is writing.
//
// Each open recording is registered under its file name; frames (receiver
// thread) and tags (GUI thread) take the recording's own lock, as the .v264
// writer is not made for two threads at once.
#pragma once

#include <cstdint>
#include <string>

#include "zandor/zandor_files.h"

namespace veltro {

// The wrapped writer's operation table (one for the process).
const FileWriterOps* RecordingWriter();

// Writes a tag into the open recording `file_name` (tags 1 to 7 or a named
// one, as FileWriterOps::write_tag); false when no such recording is open.
bool WriteRecordingTag(const std::string& file_name, uint32_t tag, const char* name,
                       const void* data, uint32_t length);

}  // namespace veltro
