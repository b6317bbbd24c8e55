/*
 * Loads a file whole and lets the image reader decode it from memory.
 */
#include "corvane/controls/picture_file.h"

#include "platform/base/safe_files.h"

namespace corvane::controls {

PictureFile::PictureFile(const std::filesystem::path& file, uint64_t max_bytes) {
    if (auto read = platform::files::read_regular_file(file, max_bytes))
        bytes_ = QByteArray(read->data(), static_cast<qsizetype>(read->size()));
    // The buffer works on the member itself, so the bytes must stay in place while the reader is
    // used.
    buffer_.setBuffer(&bytes_);
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
}

}  // namespace corvane::controls
