// Recordings for the player tests: .v264 files written with the camera
// network library's writer and MP4 files with the control's writer, from a
// libx264 clip, with G.711 sound beside each picture; and the frame records
// of the remote sources' data stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player_test {

inline constexpr uint32_t kFrameMs = 40;
inline constexpr uint32_t kSoundFrameBytes = 320;

struct RecordingSpec {
    uint32_t frames = 25;            // 25 frames per second
    uint32_t tagged_duration_s = 0;  // .v264: the last picture at this second (0: in turn)
    bool sound = true;
};

// The access units of a 320 x 240 clip (one key frame every 25).
const std::vector<std::vector<uint8_t>>& ClipUnits(uint32_t frames);

void WriteV264(const std::string& path, const RecordingSpec& spec);
void WriteMp4(const std::string& path, const RecordingSpec& spec);

// The remote sources' data stream: each frame as {u32 0, u32 L} and a record
// {kind, size, time stamp, flags} + data (little-endian).
std::vector<uint8_t> StreamRecords(const RecordingSpec& spec);

}  // namespace player_test
