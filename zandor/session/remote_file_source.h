// A recording that lies on a device, read through a FileReaderOps table.
//
// Open asks the device for a file session ("filesess") over a CTP
// connection, opens a second TCP connection to the device for the data
// ("playfile") and starts the spool source's download thread
// (common/recfile/spool_state.h), which spools the frame records into a
// temporary file (created exclusively, readable by this user only) while they
// arrive; reading, seeking and the file information are the spool source's.
// Close ends the file session on the device and deletes the temporary file.
//
// The table has no probe (the source is never picked by file name; owners
// pass it to the player explicitly), no tag reading and no next entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/recfile/spool_state.h"
#include "zandor/common_names.h"
#include "zandor/zandor_files.h"

namespace zandor {

class CCtpConn;

// The open parameter: the caller puts its address into the handle word
// before calling open.
struct RemoteOpenParam {
    RemoteProgressTarget* window = nullptr;  // null: no progress notifications
    uint32_t message = 0;
    std::shared_ptr<CCtpConn> connection;
};

const FileReaderOps* GetRemoteFileSourceOps();

}  // namespace zandor
