// Reading a package file: exact reads, skips that stay inside the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zandor {

class Pk2File {
public:
    Pk2File() = default;
    ~Pk2File() { close(); }
    Pk2File(const Pk2File&) = delete;
    Pk2File& operator=(const Pk2File&) = delete;

    bool open(const char* path);
    void close();
    bool is_open() const { return file_ != nullptr; }

    // Reads exactly `length` bytes; false (and nothing consumed that can be
    // relied on) when the file ends first.
    bool read(void* data, size_t length);
    // Skips `length` bytes; false when that would pass the end of the file.
    bool skip(uint64_t length);
    bool rewind();
    uint64_t position() const { return position_; }
    uint64_t size() const { return size_; }

private:
    std::FILE* file_ = nullptr;
    uint64_t position_ = 0;
    uint64_t size_ = 0;
};

}  // namespace zandor
