// Uploading a firmware package to a device's update service.
//
// Sequence: check the package; stop the device's CTP service ("exit", or
// "quit" for hardware code 0); close the connection; wait; probe the update
// service on the device's address and port ("CMD 10\r\necho hello" until
// "OK", up to 10 attempts); send every item stop-and-wait: FILE, DATA blocks
// of at most 1400 unscrambled bytes, MD5 of the data; CMD with the
// unscrambled command text.
#pragma once

#include <cstdint>
#include <optional>

#include "zandor/ctp/ctp_conn.h"
#include "zandor/zandor_firmware.h"
#include "zandor/firmware/pk2_format.h"

namespace zandor {

struct Pk2UploadOptions {
    uint32_t stop_wait_ms = 3000;        // after the CTP service was stopped
    uint32_t retry_wait_ms = 1000;       // between probe attempts
    uint32_t connect_timeout_ms = 5000;  // of one probe's connect
    uint32_t reply_wait_ms = 8000;       // for each reply
    int32_t probe_attempts = 10;
    std::optional<Pk2ItemKey> key;  // the current item key when empty
};

inline constexpr size_t kPk2DataBlock = 1400;

int32_t Pk2UploadFirmware(CCtpConn& conn, const char* path, CtpUploadProgress progress,
                          void* context, const Pk2UploadOptions& options = {});

}  // namespace zandor
