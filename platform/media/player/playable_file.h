// Opening a file for the player: only a regular file with something in it
// is played. A FIFO would hold its reader until a writer comes, a device
// (/dev/zero) never ends, and a directory or socket is no recording; the
// check is made on the opened descriptor, so the file played is the one
// checked, whatever the path names later.
#pragma once

#include <QString>
#include <memory>

#include "platform/base/unique_fd.h"

namespace platform::media {

enum class FileFault {
    kNone,
    kNotARecording,  // not a regular file, or empty
    kCannotOpen,     // the system refused (missing, no permission, ...)
};

struct OpenedFile {
    std::shared_ptr<platform::UniqueFd> file;  // set when fault is kNone
    FileFault fault = FileFault::kNone;
    QString detail;  // the system's words when it refused
};

// Opens `path` read-only without waiting on it (a FIFO or device does not
// block the open) and checks what it is.
OpenedFile OpenPlayableFile(const QString& path);

// Checks a descriptor the caller opened (a fetched recording).
FileFault CheckPlayableFile(int fd);

// The name under which the media framework reopens an open descriptor.
QString DescriptorPath(int fd);

}  // namespace platform::media
