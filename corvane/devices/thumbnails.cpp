/*
 * Finds, decodes and tidies device pictures. A null image stands for failure throughout, which is
 * how `DefaultThumbnail` knows to try its second source.
 */
#include "corvane/devices/thumbnails.h"

#include <system_error>

#include "corvane/account/device_names.h"
#include "platform/base/paths.h"
#include "platform/base/safe_files.h"

namespace corvane::devices {

namespace {

// A thumbnail larger than this is not a thumbnail.
constexpr uint64_t kMaxThumbnailBytes = 16 * 1024 * 1024;

}  // namespace

std::optional<std::filesystem::path> ThumbnailPath(std::string_view account_user,
                                                   std::string_view sn) {
    const auto name = account::ThumbnailFileName(account_user, sn);
    if (!name) return std::nullopt;
    const std::filesystem::path dir = platform::paths::data_dir();
    if (dir.empty()) return std::nullopt;
    return dir / kThumbnailFolder / *name;
}

QImage ReadThumbnail(const std::filesystem::path& file) {
    // Read on the GUI thread: anything but a regular file is refused unread.
    const auto bytes = platform::files::read_regular_file(file, kMaxThumbnailBytes);
    if (!bytes || bytes->empty()) return {};
    QImage image;
    // The cast to int cannot overflow: the size limit is 16,777,216 bytes.
    image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                       static_cast<int>(bytes->size()), "JPEG");
    return image;
}

QImage DefaultThumbnail() {
    QImage image = ReadThumbnail(platform::paths::from_windows(kDefaultThumbnail));
    // Also reached when the data folder's copy exists but does not decode.
    if (image.isNull()) image = ReadThumbnail(platform::paths::resource("PIC\\default.jpg"));
    return image;
}

void PurgeEmptyThumbnails(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return;
    std::filesystem::recursive_directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied, ec);
    // An error while stepping ends the walk, and the files not yet visited stay.
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const auto& entry = *it;
        // Errors of a single file get their own code, since the loop stops on `ec`; one unreadable
        // entry does not end the walk.
        std::error_code e2;
        if (!entry.is_regular_file(e2) || entry.path().extension() != ".jpg") continue;
        if (entry.file_size(e2) == 0 && !e2) std::filesystem::remove(entry.path(), e2);
    }
}

}  // namespace corvane::devices
