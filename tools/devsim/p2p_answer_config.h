// What a simulated device answers on its P2P links: the media it streams,
// its events and the faults it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace devsim {

// Faults of the command and media side; several may be on at once.
enum P2pAnswerFault : uint32_t {
    kAnswerFaultNone = 0,
    kAnswerFaultSilence = 1,  // answer no command
    kAnswerFaultStale = 2,    // before each answer, a late one to the request before
    kMediaFaultGaps = 4,      // leave out every Nth media packet (a sequence gap)
    kMediaFaultGarbage = 8,   // bytes that begin no packet before every Nth media packet
};

struct P2pAnswerConfig {
    std::string live_clip;        // H.264 Annex-B, looped on media channel 0; empty: none
    std::string playback_clip;    // played back once on channel 2; empty: the live clip
    std::string snapshot_file;    // JPEG of the snapshot command; empty: a made-up picture
    uint32_t fps = 25;            // video pacing; 0: as fast as the link takes frames
    size_t media_payload = 1400;  // bytes of a media packet after its header
    size_t answer_chunk = 1024;   // bytes of an answer chunk
    uint32_t event_every_ms = 0;  // device events 1, 2, 3, 1, ... on a timer; 0: on demand only
    uint32_t faults = kAnswerFaultNone;
    uint32_t fault_every = 10;     // which packets the media faults hit
    int recordings = 6;            // recordings that the SD card lists, on days before today
    int recent_recordings = 0;     // more, started in the last hour, 5 minutes apart
    bool search_by_time = false;   // the time search lists only what its range holds
    uint32_t answer_delay_ms = 0;  // before each command's answer (a slow road)
};

}  // namespace devsim
