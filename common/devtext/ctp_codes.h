// Result codes of the camera network library.
//
// Every operation returns a signed 32-bit code: 0 success, 1 to 17 and 1001
// to 1107 the library's own, any other value the device's reply code (a 200
// reply is reported as 0). A 503 reply with "Retry-After" is returned as
// 503 + (seconds << 16).
#pragma once

#include <cstdint>

namespace devtext {

enum CtpCode : int32_t {
    kCtpOk = 0,
    kCtpTimeout = 1,
    kCtpBadProtocol = 2,
    kCtpBadAck = 3,
    kCtpHostUnresolved = 4,
    kCtpHostDown = 5,
    kCtpBadLogin = 6,
    kCtpNoRights = 7,
    kCtpBadCommand = 8,
    kCtpBadBody = 9,
    kCtpSocketError = 10,
    // Also the code of a reply body that cannot be taken: too large for the
    // reply buffer, or a chunk or line longer than it.
    kCtpNoSocket = 11,
    kCtpNoUpdateService = 12,
    kCtpNotConnected = 13,
    kCtpBusy = 14,
    kCtpOtherError = 15,
    kCtpAttached = 16,
    kCtpClosedByDevice = 17,
    kCtpUnsupportedHardware = 1001,
    // The library's bad-argument code: out of range, malformed, overlong, or
    // a value that would change the shape of a command (CR, LF, NUL, an
    // unbalanced double quote).
    kCtpInvalidParameter = 1002,
    kCtpBadFileFormat = 1101,
    kCtpBadFileVersion = 1102,
    kCtpTagMissing = 1103,
    kCtpFrameTooLarge = 1104,
    kCtpEndOfFile = 1105,
    kCtpCannotOpenFile = 1106,
    kCtpRemoteReaderWaiting = 1107,
};

// The code that a reply buffer overflow reports.
inline constexpr int32_t kCtpOverflow = kCtpNoSocket;

// Device reply codes the library itself looks at.
inline constexpr int32_t kCtpReplyContinue = 100;
inline constexpr int32_t kCtpReplyOk = 200;
inline constexpr int32_t kCtpReplyNoContent = 204;
inline constexpr int32_t kCtpReplyNoHeaderEnd = 400;
inline constexpr int32_t kCtpReplyUnauthorized = 401;
inline constexpr int32_t kCtpReplyUnavailable = 503;

inline constexpr int32_t CtpRetryAfterCode(int32_t seconds) {
    return kCtpReplyUnavailable + static_cast<int32_t>(static_cast<uint32_t>(seconds) << 16);
}

}  // namespace devtext
