// The MP4 reader over any bytes: opening, reading every sample, seeking.
// A damaged file must give result codes, never a crash, an overrun or a hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "veltro/media/mp4/mp4_file.h"

namespace {
// Bounds of one run, so that a file claiming millions of samples ends.
constexpr int kMaxReads = 2000;
constexpr uint32_t kMaxSampleBytes = 1u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    veltro::mp4::Mp4Reader reader;
    if (reader.open_bytes(std::vector<uint8_t>(data, data + size)) != 0) return 0;
    (void)reader.info();
    std::vector<uint8_t> buffer(4096);
    veltro::mp4::Mp4Reader::FrameHeader header;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kMaxReads; ++i) {
            const int32_t rc = reader.read(header, buffer);
            if (rc == veltro::mp4::kMp4EndOfFile) break;
            if (rc == veltro::mp4::kMp4BufferTooSmall) {
                if (header.size > kMaxSampleBytes) break;
                buffer.resize(header.size);
            }
        }
        // Somewhere in the middle, by the file's own last byte.
        reader.seek(size ? uint32_t(data[size - 1]) * 40 : 0);
    }
    return 0;
}
