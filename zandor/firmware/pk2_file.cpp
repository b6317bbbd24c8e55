/*
 * Wraps one stdio stream and tracks its position and size by hand, so that a skip can be tested
 * against the file's end before seeking. Until open() has succeeded, reads, skips and rewinds
 * return false.
 */
#include "zandor/firmware/pk2_file.h"

#include <sys/stat.h>

namespace zandor {

bool Pk2File::open(const char* path) {
    close();
    if (!path) return false;
    file_ = std::fopen(path, "rb");
    if (!file_) return false;
    struct stat st {};
    // Only a regular file has a size that skip() can rely on; a directory or pipe is refused.
    if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    position_ = 0;
    return true;
}

void Pk2File::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    position_ = 0;
    size_ = 0;
}

bool Pk2File::read(void* data, size_t length) {
    if (!file_) return false;
    const size_t n = std::fread(data, 1, length, file_);
    position_ += n;
    return n == length;
}

bool Pk2File::skip(uint64_t length) {
    // Subtracting keeps a huge length from wrapping the sum.
    if (!file_ || length > size_ - position_) return false;
    if (::fseeko(file_, static_cast<off_t>(position_ + length), SEEK_SET) != 0) return false;
    position_ += length;
    return true;
}

bool Pk2File::rewind() {
    if (!file_ || ::fseeko(file_, 0, SEEK_SET) != 0) return false;
    position_ = 0;
    return true;
}

}  // namespace zandor
