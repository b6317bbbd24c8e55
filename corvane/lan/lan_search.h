// The client's own LAN search: a SEARCH (or, for one serial number, a HELO)
// broadcast on UDP 7999 from local port 7999, and the REPLY datagrams of the
// devices that answer, collected until the network has been quiet for a
// second.
//
// Only one search runs in the process at a time: two searches would compete
// for port 7999 and each would see half of the replies, so a second caller
// waits for the first to finish. The search blocks its caller for at least
// the quiet period; call it from a worker, never from the GUI thread.
//
// Bounded: at most `max_records` records and `max_ms` in all, however many
// devices keep answering; and a search whose owner goes can be cancelled,
// ending within `kLanCancelLookMs`.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zandor/zandor_ctp.h"

namespace corvane::lan {

inline constexpr uint16_t kLanSearchPort = 7999;
// The search ends at the first period this long without a datagram.
inline constexpr uint32_t kLanQuietMs = 1000;
// However chatty the network, a search ends after this long.
inline constexpr uint32_t kLanSearchMaxMs = 30000;
// The device tables hold this many devices; a search keeps no more.
inline constexpr size_t kLanMaxRecords = 2000;
// How often a search looks whether it was cancelled.
inline constexpr uint32_t kLanCancelLookMs = 50;
// A datagram is read into a buffer of this size (one byte stays for the NUL).
inline constexpr size_t kLanDatagramBytes = 512;

struct LanSearchOptions {
    uint32_t quiet_ms = kLanQuietMs;
    uint32_t max_ms = kLanSearchMaxMs;
    size_t max_records = kLanMaxRecords;
    // Where the request goes; empty: the setting Lan.Broadcast.
    std::string broadcast;
    // Told true when this search starts (holding the process's search lock)
    // and false when it ends; for tests and diagnostics.
    std::function<void(bool running)> observer;
    // When set and it turns true, the search ends with what it has found.
    const std::atomic<bool>* cancel = nullptr;
};

// Searches the LAN; with a non-empty `serial`, only that device. Returns
// false (and no records) when no UDP socket can be made or the serial cannot
// go into a request; otherwise true with one record per device answering
// (a repeated reply with the same address and serial number counts once),
// in the order the replies came.
bool LanSearchDevices(std::string_view serial, std::vector<CtpSearchRecord>* records,
                      const LanSearchOptions& options = {});

}  // namespace corvane::lan
