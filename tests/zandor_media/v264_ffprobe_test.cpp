// A real H.264 stream (libx264 through ffmpeg) recorded as .v264 and read
// back: the extracted video is what went in, and ffprobe counts every frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/zandor_media/media_test_support.h"
#include "zandor/media/zandor_files.h"

namespace {

using media_test::ReadFile;
using media_test::TempDir;

constexpr int kFrames = 60;

std::string RunCommand(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        if (pclose(p) != 0) out = "failed: " + out;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

struct Nal {
    size_t start;  // of its start code
    uint8_t type;
    bool first_slice;  // a slice whose first_mb_in_slice is 0
};

// Splits an Annex B stream into NAL units.
std::vector<Nal> FindNals(const std::vector<uint8_t>& s) {
    std::vector<Nal> nals;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0) continue;
        size_t header;
        if (s[i + 2] == 1)
            header = i + 3;
        else if (s[i + 2] == 0 && s[i + 3] == 1)
            header = i + 4;
        else
            continue;
        if (header >= s.size()) break;
        const uint8_t type = s[header] & 0x1F;
        const bool slice = type == 1 || type == 5;
        // ue(v) of first_mb_in_slice is 0 when its first bit is 1.
        const bool first = slice && header + 1 < s.size() && (s[header + 1] & 0x80);
        nals.push_back({i, type, first});
        i = header;
    }
    return nals;
}

// Access units: a new one starts at an access unit delimiter, a parameter
// set or SEI, or the first slice of a picture, once the current unit holds a
// picture.
std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& stream) {
    std::vector<std::vector<uint8_t>> units;
    const auto nals = FindNals(stream);
    size_t unit_start = 0;
    bool has_picture = false;
    for (size_t n = 0; n < nals.size(); ++n) {
        const Nal& nal = nals[n];
        const bool starts_unit =
            nal.type == 9 || nal.type == 6 || nal.type == 7 || nal.type == 8 || nal.first_slice;
        if (starts_unit && has_picture) {
            units.emplace_back(stream.begin() + unit_start, stream.begin() + nal.start);
            unit_start = nal.start;
            has_picture = false;
        }
        if (nal.type == 1 || nal.type == 5) has_picture = true;
    }
    units.emplace_back(stream.begin() + unit_start, stream.end());
    return units;
}

bool HasIdr(const std::vector<uint8_t>& unit) {
    for (const Nal& nal : FindNals(unit))
        if (nal.type == 5) return true;
    return false;
}

TEST(V264FfprobeTest, RecordedX264VideoReadsBackFrameExact) {
    TempDir dir;
    const std::string source = dir.File("clip.h264");
    const std::string made = RunCommand(
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "testsrc=size=176x144:rate=25 -frames:v " +
        std::to_string(kFrames) + " -c:v libx264 -preset ultrafast -g 20 -f h264 '" + source +
        "' && echo ok");
    ASSERT_EQ(made, "ok");
    const std::vector<uint8_t> stream = ReadFile(source);
    const auto units = SplitAccessUnits(stream);
    ASSERT_EQ(units.size(), size_t(kFrames));

    const FileWriterOps* w = ZKF_GetDefaultWriter();
    const std::string recording = dir.File("clip.v264");
    void* h = nullptr;
    ASSERT_EQ(w->create(recording.c_str(), 1, &h), 1);
    const uint8_t audio[160] = {0xD5};
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t ts = 90000 + uint32_t(i) * 40;
        ASSERT_EQ(w->write_frame(1, ts, units[i].data(), uint32_t(units[i].size()),
                                 HasIdr(units[i]) ? 1 : 0, h),
                  1);
        ASSERT_EQ(w->write_frame(2, ts + 20, audio, sizeof audio, 1, h), 1);
    }
    ASSERT_EQ(w->close(h), 1);

    const FileReaderOps* r = ZKF_GetDefaultReader();
    ASSERT_EQ(r->open(recording.c_str(), &h), 0);
    std::vector<uint8_t> video;
    std::vector<uint8_t> buffer(1 << 20);
    int frames = 0;
    for (;;) {
        uint32_t kind, ts, flags, length = uint32_t(buffer.size());
        const int rc = r->read_frame(&kind, &ts, buffer.data(), &length, &flags, h);
        if (rc == ZKF_ERR_END_OF_FILE) break;
        ASSERT_EQ(rc, 0);
        if (kind != 1) continue;
        EXPECT_EQ(ts, uint32_t(frames) * 40);
        video.insert(video.end(), buffer.begin(), buffer.begin() + length);
        ++frames;
    }
    // Seeking lands on key frames, which decode from there.
    EXPECT_EQ(r->seek(1000, h), 800u);  // key frames every 20 frames: 0, 800, 1600
    r->close(h);
    EXPECT_EQ(frames, kFrames);
    EXPECT_TRUE(video == stream);

    const std::string extracted = dir.File("extracted.h264");
    media_test::WriteFile(extracted, video);
    EXPECT_EQ(RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                         "stream=nb_read_frames -of csv=p=0 '" +
                         extracted + "'"),
              std::to_string(kFrames));
}

}  // namespace
