// The byte streams an MP4 file is written to and read from.
//
// Contract of every stream: `write` takes all bytes or reports false (and
// the stream stays failed); `read` gives at most `size` bytes, fewer only at
// the end; `seek` moves the position (from the start, the current position
// or the end) and refuses positions before the start; `size` is the largest
// position ever written or the length of what is read. Streams belong to one
// thread at a time.
//
// Three streams: a file, a growable memory block and a counter that stores
// nothing (it lays out the index of samples that are written elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace veltro::mp4 {

enum class Whence { kStart = 0, kCurrent = 1, kEnd = 2 };

class ByteStream {
public:
    virtual ~ByteStream() = default;
    virtual bool write(std::span<const uint8_t> bytes) = 0;
    virtual size_t read(std::span<uint8_t> buffer) = 0;
    virtual uint64_t tell() const = 0;
    virtual bool seek(int64_t offset, Whence whence) = 0;
    virtual uint64_t size() const = 0;
    // False once any write failed.
    virtual bool good() const = 0;
};

enum class FileMode { kRead = 1, kWrite = 2 };

class FileStream final : public ByteStream {
public:
    // Null when the file cannot be opened.
    static std::unique_ptr<FileStream> open(const std::string& path, FileMode mode);
    ~FileStream() override;

    bool write(std::span<const uint8_t> bytes) override;
    size_t read(std::span<uint8_t> buffer) override;
    uint64_t tell() const override;
    bool seek(int64_t offset, Whence whence) override;
    uint64_t size() const override { return size_; }
    bool good() const override { return good_; }
    // Flushes and closes; false when a write or the flush failed.
    bool close();

private:
    explicit FileStream(std::FILE* file) : file_(file) {}
    std::FILE* file_;
    // Kept here: asking stdio (ftell) costs a system call.
    uint64_t position_ = 0;
    uint64_t size_ = 0;
    bool good_ = true;
};

class MemoryStream final : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool write(std::span<const uint8_t> bytes) override;
    size_t read(std::span<uint8_t> buffer) override;
    uint64_t tell() const override { return position_; }
    bool seek(int64_t offset, Whence whence) override;
    uint64_t size() const override { return bytes_.size(); }
    bool good() const override { return true; }

    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
};

class CountingStream final : public ByteStream {
public:
    bool write(std::span<const uint8_t> bytes) override;
    size_t read(std::span<uint8_t>) override { return 0; }
    uint64_t tell() const override { return position_; }
    bool seek(int64_t offset, Whence whence) override;
    uint64_t size() const override { return size_; }
    bool good() const override { return true; }

private:
    uint64_t position_ = 0;
    uint64_t size_ = 0;
};

}  // namespace veltro::mp4
