/*
 * Builds the same test recording in three forms, a .v264 file, an MP4 file and a byte stream in
 * memory, all from the access units that ClipUnits makes and keeps. Each form walks the units in
 * order, stamps unit i with i * kFrameMs and, when the spec asks for sound, puts a sound frame
 * with the same time stamp right after the picture. The two file writers throw when opening or
 * closing fails.
 */
#include "tests/veltro_player/recordings.h"

#include <map>
#include <stdexcept>

#include "platform/base/byte_order.h"
#include "tests/support/h264_clips.h"
#include "veltro/media/mp4/mp4_file.h"
#include "zandor/zandor_files.h"

namespace player_test {
namespace {

std::vector<uint8_t> SoundFrame(uint32_t index) {
    // Even frames are filled with 0xD5 and odd ones with 0xD4, so neighbouring sound frames can be
    // told apart.
    return std::vector<uint8_t>(kSoundFrameBytes, static_cast<uint8_t>(0xD5 ^ (index & 1)));
}

}  // namespace

const std::vector<std::vector<uint8_t>>& ClipUnits(uint32_t frames) {
    // Kept for the life of the process, one clip per frame count. Adding to a std::map moves no
    // other entry, so references returned earlier stay valid.
    static std::map<uint32_t, std::vector<std::vector<uint8_t>>> clips;
    auto found = clips.find(frames);
    if (found == clips.end()) {
        test_support::ClipOptions options;
        options.frames = frames;
        found = clips.emplace(frames, test_support::access_units(test_support::h264_clip(options)))
                    .first;
    }
    return found->second;
}

void WriteV264(const std::string& path, const RecordingSpec& spec) {
    const FileWriterOps* writer = ZKF_GetDefaultWriter();
    void* handle = nullptr;
    if (writer->create(path.c_str(), 0, &handle) != 1) throw std::runtime_error("create");
    const auto& units = ClipUnits(spec.frames);
    for (uint32_t i = 0; i < units.size(); ++i) {
        // A tagged duration puts the last picture at its end.
        const bool last = i + 1 == units.size() && spec.tagged_duration_s != 0;
        // With 25 frames and a tag of 10, pictures 0 to 23 keep 0 to 920 ms and the last gets
        // 10000 instead of 960.
        const uint32_t ts = last ? spec.tagged_duration_s * 1000 : i * kFrameMs;
        writer->write_frame(ZKF_KIND_H264, ts, units[i].data(),
                            static_cast<uint32_t>(units[i].size()), i % 25 == 0 ? ZKF_FLAG_KEY : 0,
                            handle);
        if (spec.sound) {
            const std::vector<uint8_t> sound = SoundFrame(i);
            writer->write_frame(ZKF_KIND_G711A, ts, sound.data(), kSoundFrameBytes, 0, handle);
        }
    }
    if (writer->close(handle) != 1) throw std::runtime_error("close");
}

void WriteMp4(const std::string& path, const RecordingSpec& spec) {
    veltro::mp4::Mp4Writer writer;
    // Success is 0 here, but 1 for the .v264 writer. The tagged duration is not used in this form.
    if (writer.open(path) != 0) throw std::runtime_error("open");
    const auto& units = ClipUnits(spec.frames);
    for (uint32_t i = 0; i < units.size(); ++i) {
        writer.write_frame(veltro::mp4::kCodecH264, i * kFrameMs, units[i]);
        if (spec.sound) writer.write_frame(veltro::mp4::kCodecAlaw, i * kFrameMs, SoundFrame(i));
    }
    if (writer.close() != 0) throw std::runtime_error("close");
}

std::vector<uint8_t> StreamRecords(const RecordingSpec& spec) {
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t value) {
        uint8_t word[4];
        platform::store_le32(word, value);
        out.insert(out.end(), word, word + 4);
    };
    auto record = [&](uint32_t kind, uint32_t ts, uint32_t flags,
                      const std::vector<uint8_t>& data) {
        put(0);
        // The length counts the four words after it plus the data, not the two leading words: a
        // 320-byte sound frame gives 336 and takes 344 bytes in all.
        put(static_cast<uint32_t>(16 + data.size()));
        put(kind);
        put(static_cast<uint32_t>(data.size()));
        put(ts);
        put(flags);
        out.insert(out.end(), data.begin(), data.end());
    };
    const auto& units = ClipUnits(spec.frames);
    for (uint32_t i = 0; i < units.size(); ++i) {
        record(ZKF_KIND_H264, i * kFrameMs, i % 25 == 0 ? ZKF_FLAG_KEY : 0, units[i]);
        if (spec.sound) record(ZKF_KIND_G711A, i * kFrameMs, 0, SoundFrame(i));
    }
    return out;
}

}  // namespace player_test
