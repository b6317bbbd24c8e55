// Results of link set-up (`KVP2pConnCreate`) besides 0 and the peers' own
// nonzero status bytes.
#pragma once

namespace halvex::link::setup_result {

inline constexpr int kOk = 0;
inline constexpr int kServerTimeout = 1;      // no answer from the server in time
inline constexpr int kServerSocketError = 2;  // the server connection failed while waiting
inline constexpr int kPunchRefused = 10;      // the device refused the punch on a TCP link
inline constexpr int kNoAnswer = 101;  // probe server or device silent; no local address (LAN)
inline constexpr int kBadReply = 102;
inline constexpr int kServerClosed = 103;
inline constexpr int kServerUnreachable = 104;
inline constexpr int kNoLink = 105;          // no road by punching or simultaneous open
inline constexpr int kDeviceNotFound = 106;  // LAN lookup found nothing
inline constexpr int kNoLocalAddress = 555;

}  // namespace halvex::link::setup_result
