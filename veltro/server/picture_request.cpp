/*
 * Splits the first line of a received request into words and turns a snapshot name into a path
 * that must resolve inside a given folder. A name passes two checks: its text is tested before a
 * path is built, then the path is resolved on disk and compared with the folder. Failures come
 * back as an empty optional or false.
 */
#include "veltro/server/picture_request.h"

#include <algorithm>
#include <system_error>

namespace veltro {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Takes the next word of `line` at `pos`; empty at the end.
std::string_view next_word(std::string_view line, size_t& pos) {
    while (pos < line.size() && is_blank(line[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < line.size() && !is_blank(line[pos]))
        ++pos;
    return line.substr(start, pos - start);
}

bool is_refused_name(std::string_view name) {
    // The length 3 is given because a view made from the bare literal would end before its NUL.
    return name.empty() || name.find("..") != std::string_view::npos ||
           name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos;
}

}  // namespace

std::optional<PictureRequestLine> ParsePictureRequestLine(std::string_view received) {
    const size_t end = received.find("\r\n");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = received.substr(0, end);
    size_t pos = 0;
    PictureRequestLine parsed;
    // Each call moves pos on for the next one; words after the third are ignored.
    parsed.method = next_word(line, pos);
    parsed.uri = next_word(line, pos);
    parsed.version = next_word(line, pos);
    if (parsed.method.empty() || parsed.uri.empty() || parsed.version.empty()) return std::nullopt;
    return parsed;
}

bool IsHttp1Version(std::string_view version) {
    return version.starts_with("HTTP/1.");
}

bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::error_code ec;
    const auto base = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    const auto full = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    auto b = base.begin();
    auto f = full.begin();
    // Comparing whole components keeps /snapshots/a.jpg out of a folder /snap, which a plain text
    // prefix test would let in.
    for (; b != base.end(); ++b, ++f) {
        if (b->empty()) continue;  // the trailing separator of a folder
        if (f == full.end() || *b != *f) return false;
    }
    // Something of the path must be left over, so the folder itself does not count as inside.
    return f != full.end();
}

std::optional<std::filesystem::path> ResolveSnapshotName(const std::filesystem::path& folder,
                                                         std::string_view name) {
    if (is_refused_name(name)) return std::nullopt;
    std::string file(name);
    // Done before the join: cam/1.jpg becomes cam#1.jpg, and a leading '/' can no longer make the
    // name an absolute path that would replace the folder.
    std::replace(file.begin(), file.end(), '/', '#');
    std::filesystem::path path = folder / file;
    if (!IsInsideFolder(folder, path)) return std::nullopt;
    return path;
}

}  // namespace veltro
