// Opening and closing recordings in their four modes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "veltro/media/mp4/mp4_file.h"
#include "veltro/media/mp4/writer_state.h"

namespace veltro::mp4 {
namespace {

// Index-first recordings copy their samples behind the index in pieces.
constexpr size_t kCopyPieceBytes = 40960;

// Only a plain file that this recording made is removed (never a device
// such as /dev/null that a caller named as the target).
void remove_file(const std::string& path) {
    // With an error code, is_regular_file reports a missing file as false and does not throw.
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(path, error)) {
        std::remove(path.c_str());
    }
}

// A temporary file beside `target` (so the final copy stays on one disk).
std::string make_temp_beside(const std::string& target) {
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    // A bare file name has no parent path; the current folder is used then.
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / "~mtXXXXXX").string();
    // mkstemp creates the file and writes its final name over the X characters in `pattern`. The
    // descriptor is not needed, as the caller opens the file again by name. An empty string
    // reports failure.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

// Writes from the current position of `to`, so the header must already be there. 100000 bytes go
// over as pieces of 40960, 40960 and 18080.
bool append_file(FileStream& to, const std::string& from) {
    auto in = FileStream::open(from, FileMode::kRead);
    if (!in) return false;
    std::vector<uint8_t> piece(kCopyPieceBytes);
    for (;;) {
        const size_t n = in->read(piece);
        if (n == 0) return true;
        if (!to.write(std::span<const uint8_t>(piece).first(n))) return false;
    }
}

}  // namespace

bool is_video_codec(uint32_t codec) {
    return codec == 1 || (codec >= 3 && codec <= 12);
}
bool is_audio_codec(uint32_t codec) {
    return codec == 2 || (codec >= 51 && codec <= 59);
}

Mp4Writer::Mp4Writer() = default;

Mp4Writer::~Mp4Writer() {
    // The result is lost here; a caller that must know about failed writes has to call close()
    // itself.
    if (is_open()) close();
}

bool Mp4Writer::is_open() const {
    // An index-only recording keeps its state after close() for the header block, so index_closed
    // is what marks it as closed.
    return state_ && state_->mode != WriterMode::kNone && !state_->index_closed;
}

const std::vector<uint8_t>& Mp4Writer::prepared_header() const {
    static const std::vector<uint8_t> none;
    // The reference is valid until the next successful open or until a prepared recording is
    // closed, as both drop the state that holds the block.
    return state_ ? state_->header_image : none;
}

int32_t Mp4Writer::open(const std::string& path) {
    if (is_open()) close();
    auto file = FileStream::open(path, FileMode::kWrite);
    if (!file) return kMp4CannotOpen;
    BoxBuffer ftyp;
    append_ftyp(ftyp);
    if (!file->write(ftyp.view())) {
        // Closed before it is removed. state_ is replaced only after `ftyp` was written.
        file.reset();
        remove_file(path);
        return kMp4CannotOpen;
    }
    state_ = std::make_unique<Mp4WriterState>();
    state_->mode = WriterMode::kFile;
    state_->path = path;
    state_->output = std::move(file);
    return kMp4Ok;
}

int32_t Mp4Writer::open_index_only() {
    if (is_open()) close();
    state_ = std::make_unique<Mp4WriterState>();
    state_->mode = WriterMode::kIndexOnly;
    // Positions count from 0 here, with no `ftyp` in front; close() adds the length of the header
    // block to the chunk offsets.
    state_->output = std::make_unique<CountingStream>();
    return kMp4Ok;
}

int32_t Mp4Writer::open_index_first(const std::string& path) {
    if (is_open()) close();
    // The target is opened now although it is written only at close, so a path that cannot be
    // created is reported before any sample is taken.
    auto target = FileStream::open(path, FileMode::kWrite);
    if (!target) return kMp4CannotOpen;
    const std::string temp = make_temp_beside(path);
    auto samples = temp.empty() ? nullptr : FileStream::open(temp, FileMode::kWrite);
    if (!samples) {
        target.reset();
        remove_file(path);
        remove_file(temp);
        return kMp4CannotOpen;
    }
    state_ = std::make_unique<Mp4WriterState>();
    state_->mode = WriterMode::kIndexFirst;
    state_->path = path;
    state_->temp_path = temp;
    state_->target = std::move(target);
    state_->output = std::move(samples);
    return kMp4Ok;
}

int32_t Mp4Writer::write_prepared(const std::string& path) {
    // Needs an index-only recording that close() has finished. A failure below leaves the state as
    // it is, so the header block can still be written to another path.
    if (!state_ || state_->mode != WriterMode::kIndexOnly || !state_->index_closed) {
        return kMp4CannotOpen;
    }
    auto file = FileStream::open(path, FileMode::kWrite);
    if (!file) return kMp4CannotOpen;
    if (!file->write(state_->header_image)) {
        file.reset();
        remove_file(path);
        return kMp4CannotOpen;
    }
    // Clearing index_closed makes is_open() true again, and kPrepared tells close() that the index
    // is already in the file.
    state_->mode = WriterMode::kPrepared;
    state_->index_closed = false;
    state_->path = path;
    state_->output = std::move(file);
    return kMp4Ok;
}

int32_t Mp4Writer::close() {
    if (!is_open()) return kMp4Ok;
    Mp4WriterState& s = *state_;
    const bool has_samples = s.video.sample_count + s.audio.sample_count > 0;
    bool ok = !s.failed;

    if (s.mode == WriterMode::kPrepared) {
        // The call stands before `&& ok` so that it runs even after an earlier failure; the same
        // order is used in the steps below. The cast holds because only index-only recordings use
        // a CountingStream.
        ok = static_cast<FileStream&>(*s.output).close() && ok;
        state_.reset();
        return ok ? kMp4Ok : kMp4CannotOpen;
    }
    finish_tracks(s);

    if (s.mode == WriterMode::kFile) {
        auto& file = static_cast<FileStream&>(*s.output);
        if (!has_samples) {
            // A recording that never got its first picture is no recording.
            file.close();
            remove_file(s.path);
            state_.reset();
            return kMp4Ok;
        }
        // The end must be taken before the index is appended, as the mdat size covers its own
        // header and the samples only: a box at 24 with the end at 1024 gets 1000.
        const uint64_t end = file.tell();
        uint8_t size[4];
        store_be32(size, uint32_t(end - s.mdat_position));
        // Writing the size leaves the position inside the mdat header, so the file goes back to
        // its end before the index follows.
        ok = file.seek(int64_t(s.mdat_position), Whence::kStart) && file.write(size) &&
             file.seek(0, Whence::kEnd) && ok;
        BoxBuffer moov;
        std::vector<size_t> offsets;
        append_moov(s, moov, offsets);
        ok = file.write(moov.view()) && ok;
        ok = file.close() && ok;
        state_.reset();
        return ok ? kMp4Ok : kMp4CannotOpen;
    }

    // Index-only and index-first: ftyp, moov and the mdat header come
    // first, so every chunk offset moves by their length.
    BoxBuffer image;
    append_ftyp(image);
    std::vector<size_t> offsets;
    append_moov(s, image, offsets);
    // The 8 bytes are the mdat header itself: four for the size and four for the type.
    image.u32(uint32_t(s.sample_bytes + 8));
    image.fourcc("mdat");
    const uint64_t shift = image.size();
    // `offsets` lists where the chunk offsets stand in `image`. With an image of 1200 bytes, a
    // chunk at 0 moves to 1200 and one at 5000 to 6200. Patching does not change the length, so
    // `shift` stays right.
    for (const size_t at : offsets) {
        const uint8_t* p = image.data().data() + at;
        image.patch_u32(at, uint32_t(load_be32(p) + shift));
    }

    if (s.mode == WriterMode::kIndexOnly) {
        s.header_image = std::move(image.data());
        // state_ stays alive here, unlike in the other modes, because write_prepared() needs the
        // block.
        s.index_closed = true;
        return ok ? kMp4Ok : kMp4CannotOpen;
    }
    auto& samples = static_cast<FileStream&>(*s.output);
    // Closing flushes the buffered samples; append_file() reads the file by name and would
    // otherwise miss its tail.
    ok = samples.close() && ok;
    if (!has_samples) {
        s.target->close();
        remove_file(s.path);
        remove_file(s.temp_path);
        state_.reset();
        return ok ? kMp4Ok : kMp4CannotOpen;
    }
    ok = s.target->write(image.view()) && ok;
    ok = append_file(*s.target, s.temp_path) && ok;
    ok = s.target->close() && ok;
    // The temporary file goes whether or not the copy succeeded.
    remove_file(s.temp_path);
    state_.reset();
    return ok ? kMp4Ok : kMp4CannotOpen;
}

}  // namespace veltro::mp4
