// A picture file read for QImageReader (which scales and turns a picture as
// it decodes it) from its bytes, read whole first: only a regular file is
// read, so a FIFO or a device where a picture was expected never blocks the
// reading thread.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstdint>
#include <filesystem>

namespace corvane::controls {

class PictureFile {
public:
    // A file that is missing, not a regular file or larger than `max_bytes`
    // leaves a reader that reads a null image.
    PictureFile(const std::filesystem::path& file, uint64_t max_bytes);
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    QImageReader& reader() { return reader_; }

private:
    QByteArray bytes_;
    QBuffer buffer_;
    QImageReader reader_;
};

}  // namespace corvane::controls
