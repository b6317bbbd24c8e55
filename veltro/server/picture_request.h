// What a picture request names: the request line's parts and the snapshot
// file that a URI or a snapshot name stands for.
//
// Snapshots whose names hold '#' are addressed with '/' in their place. A
// name holding "..", '\', ':' or a NUL is refused, and so is one whose file
// would lie outside the snapshot folder (a link leading out of it), so
// nothing but the folder's own files is ever read or deleted through it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veltro {

struct PictureRequestLine {
    std::string method;
    std::string uri;
    std::string version;
};

// The first line of `received` (it must end with CR LF) split at blanks and
// tabs into method, URI and version; nothing when the line is incomplete or
// lacks a part. The method is not checked.
std::optional<PictureRequestLine> ParsePictureRequestLine(std::string_view received);

// True when the version begins with "HTTP/1.".
bool IsHttp1Version(std::string_view version);

// The file in `folder` that `name` stands for: every '/' becomes '#'.
// Nothing when the name is empty or refused, or the file would resolve
// outside the folder.
std::optional<std::filesystem::path> ResolveSnapshotName(const std::filesystem::path& folder,
                                                         std::string_view name);

// True when `path` resolves to a place inside `folder` (links followed).
bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace veltro
