/*
 * Moves bytes between callers and a stdio file, a growing memory block or a bare counter, all
 * under the same position rules. Seeks go through resolve(), which turns an offset and an origin
 * into an absolute position, and each stream keeps that position itself and moves it on by the
 * bytes handled. The size grows when a write ends beyond it, so overwriting earlier bytes leaves
 * it alone. For files a failed write or close clears good_, and later writes are then refused.
 */
#include "veltro/media/mp4/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace veltro::mp4 {
namespace {

// stdio's own buffer is small; recordings are written in long runs.
constexpr size_t kFileBufferBytes = 256 * 1024;

// The position `offset` from `whence`, or -1 when it lies before the start.
int64_t resolve(int64_t offset, Whence whence, uint64_t position, uint64_t size) {
    // Whence::kStart keeps the base at zero. With a size of 100, -8 from kEnd gives 92 and -101
    // gives -1.
    int64_t base = 0;
    if (whence == Whence::kCurrent) base = int64_t(position);
    if (whence == Whence::kEnd) base = int64_t(size);
    if (offset < 0 && -offset > base) return -1;
    return base + offset;
}

}  // namespace

std::unique_ptr<FileStream> FileStream::open(const std::string& path, FileMode mode) {
    std::FILE* file = std::fopen(path.c_str(), mode == FileMode::kRead ? "rb" : "wb");
    if (!file) return nullptr;
    // setvbuf must come before any other operation on the file, so it stays directly behind fopen.
    std::setvbuf(file, nullptr, _IOFBF, kFileBufferBytes);
    std::unique_ptr<FileStream> stream(new FileStream(file));
    if (mode == FileMode::kRead) {
        if (std::fseek(file, 0, SEEK_END) == 0) {
            const long end = std::ftell(file);
            stream->size_ = end > 0 ? uint64_t(end) : 0;
        }
        std::fseek(file, 0, SEEK_SET);
    }
    return stream;
}

FileStream::~FileStream() {
    close();
}

bool FileStream::close() {
    // A second call, such as the destructor's after an explicit close(), gives the earlier result
    // again.
    if (!file_) return good_;
    if (std::fclose(file_) != 0) good_ = false;
    file_ = nullptr;
    return good_;
}

bool FileStream::write(std::span<const uint8_t> bytes) {
    if (!file_ || !good_) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t n = std::fwrite(bytes.data() + done, 1, bytes.size() - done, file_);
        // stdio may take the bytes into its buffer after a failed flush.
        if (n == 0 || std::ferror(file_)) {
            good_ = false;
            return false;
        }
        done += n;
    }
    // Reached only when all bytes were taken: a failed write leaves position_ and size_ as they
    // were.
    position_ += bytes.size();
    size_ = std::max(size_, position_);
    return true;
}

size_t FileStream::read(std::span<uint8_t> buffer) {
    if (!file_ || buffer.empty()) return 0;
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), file_);
    position_ += n;
    return n;
}

uint64_t FileStream::tell() const {
    return position_;
}

bool FileStream::seek(int64_t offset, Whence whence) {
    if (!file_) return false;
    const int64_t target = resolve(offset, whence, position_, size_);
    // fseek takes a long, which has 32 bits on some platforms; a target it cannot hold is refused,
    // not cut short.
    if (target < 0 || target > std::numeric_limits<long>::max()) return false;
    if (std::fseek(file_, long(target), SEEK_SET) != 0) return false;
    position_ = uint64_t(target);
    return true;
}

bool MemoryStream::write(std::span<const uint8_t> bytes) {
    const uint64_t end = position_ + bytes.size();
    // After a seek beyond the end the gap is filled with zeros: 2 bytes written at position 10 of
    // a 4-byte block give 12 bytes, with zeros at 4 to 9.
    if (end > bytes_.size()) bytes_.resize(end);
    if (!bytes.empty()) std::memcpy(bytes_.data() + position_, bytes.data(), bytes.size());
    position_ = end;
    return true;
}

size_t MemoryStream::read(std::span<uint8_t> buffer) {
    // A seek may have gone beyond the end; without this test the subtraction below would wrap
    // around.
    if (position_ >= bytes_.size()) return 0;
    const size_t n = size_t(std::min<uint64_t>(buffer.size(), bytes_.size() - position_));
    if (n) std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
}

bool MemoryStream::seek(int64_t offset, Whence whence) {
    const int64_t target = resolve(offset, whence, position_, bytes_.size());
    if (target < 0) return false;
    position_ = uint64_t(target);
    return true;
}

bool CountingStream::write(std::span<const uint8_t> bytes) {
    position_ += bytes.size();
    size_ = std::max(size_, position_);
    return true;
}

bool CountingStream::seek(int64_t offset, Whence whence) {
    const int64_t target = resolve(offset, whence, position_, size_);
    if (target < 0) return false;
    position_ = uint64_t(target);
    return true;
}

}  // namespace veltro::mp4
