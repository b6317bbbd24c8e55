// MP4 recordings (ISO base media file): one H.264 (or JPEG) video track and
// one sound track, times in milliseconds (time scale 1000).
//
// The writer appends samples as they come and builds the index (`moov`) in
// memory, written when the recording is closed. The reader plays such files
// back sample by sample in decode order. Both belong to one thread at a time.
//
// Results are the recording-file codes: 0, 1101 (bad format, or a codec the
// file cannot describe), 1104 (buffer too small), 1105 (end of file), 1106
// (the file cannot be opened or written).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zandor/zandor_files.h"

namespace veltro::mp4 {

enum Mp4Result : int32_t {
    kMp4Ok = 0,
    kMp4BadFormat = ZKF_ERR_BAD_FORMAT,
    kMp4BufferTooSmall = ZKF_ERR_BUFFER_TOO_SMALL,
    kMp4EndOfFile = ZKF_ERR_END_OF_FILE,
    kMp4CannotOpen = ZKF_ERR_CANNOT_OPEN,
};

// Codec ids of frames and tracks. Video: 1, 3 to 12; sound: 2, 51 to 59.
enum Mp4Codec : uint32_t {
    kCodecH264 = 1,
    kCodecAlaw = 2,
    kCodecJpeg = 12,
    kCodecUlaw = 51,
    kCodecPcm = 52,
    kCodecImaAdpcm = 53,
    kCodecAdpcm54 = 54,
    kCodecAac = 59,
};

bool is_video_codec(uint32_t codec);
bool is_audio_codec(uint32_t codec);

struct Mp4WriterState;

class Mp4Writer {
public:
    Mp4Writer();
    ~Mp4Writer();  // closes an open recording
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    // A recording to `path` (samples behind `ftyp` and `mdat`, the index
    // last): 0, or 1106 when the file cannot be created.
    int32_t open(const std::string& path);
    // The index alone: samples only advance a count, and close() keeps the
    // finished header block (`ftyp`, `moov`, `mdat` header) in memory, with
    // chunk offsets that assume the samples follow it.
    int32_t open_index_only();
    // Index first, then the samples: samples go to a temporary file beside
    // `path` and are appended behind the index at close. 0 or 1106.
    int32_t open_index_first(const std::string& path);
    // After an index-only recording was closed: writes its header block to
    // `path`; the same samples written again then follow it, without index
    // work. 0, or 1106 (no closed index-only recording, or no file).
    int32_t write_prepared(const std::string& path);

    // One frame of `codec` stamped `timestamp_ms` (device clock). Sound
    // before the first video frame is dropped (0). 1101 for a codec the file
    // cannot describe or that differs from the track's; 1106 once writing
    // failed or the recording is too large for the format; 1106 when closed.
    int32_t write_frame(uint32_t codec, uint32_t timestamp_ms, std::span<const uint8_t> data);
    // The same for one kind only (1101 for a codec of the other kind).
    int32_t write_video_frame(uint32_t codec, uint32_t timestamp_ms, std::span<const uint8_t> data);
    int32_t write_audio_frame(uint32_t codec, uint32_t timestamp_ms, std::span<const uint8_t> data);

    // Finishes the recording: 0, or 1106 when a write failed. A recording
    // without any sample leaves no file behind.
    int32_t close();
    bool is_open() const;

    // Index-only recordings after close(): the header block.
    const std::vector<uint8_t>& prepared_header() const;

private:
    std::unique_ptr<Mp4WriterState> state_;
};

struct Mp4ReaderState;

class Mp4Reader {
public:
    Mp4Reader();
    ~Mp4Reader();
    Mp4Reader(const Mp4Reader&) = delete;
    Mp4Reader& operator=(const Mp4Reader&) = delete;

    // 0, 1106 (cannot open) or 1101 (not an MP4 file this reader can play).
    int32_t open(const std::string& path);
    // The same over bytes in memory.
    int32_t open_bytes(std::vector<uint8_t> bytes);

    // Start and end time (seconds since 1970), file length, duration (ms).
    FileInfo info() const;

    struct FrameHeader {
        uint32_t codec = 0;
        uint32_t timestamp_ms = 0;
        bool key = false;
        uint32_t size = 0;
    };
    // The next sample (of both tracks, in time order) without taking it:
    // 0, or 1105 at the end.
    int32_t peek(FrameHeader& header);
    // Takes the next sample into `buffer` (H.264 with a start code before
    // every unit): 0 with `header.size` bytes; 1104 when the buffer is too
    // small (header.size = the size needed; the sample stays next); 1101 for
    // a damaged sample (skipped); 1105 at the end.
    int32_t read(FrameHeader& header, std::span<uint8_t> buffer);
    // To the video key frame at or before `time_ms` (sound follows); returns
    // the time reached.
    uint32_t seek(uint32_t time_ms);

private:
    std::unique_ptr<Mp4ReaderState> state_;
};

// The recording-file operation tables over this format (writer results 0,
// 1101, 1106 as above; the writer's key flag and tags are ignored).
//
// create(path, unused, handle): *handle selects the mode: null for a file,
// (void*)1 for an index-only recording, (void*)2 for index first through a
// temporary file, or a closed index-only handle to write its header block to
// `path` (that handle then continues). Closing an index-only handle keeps it
// for that; closing it a second time frees it.
struct Mp4FileOps {
    FileWriterOps writer;
    FileReaderOps reader;
};
const Mp4FileOps* GetMp4FileOps();

}  // namespace veltro::mp4
