/*
 * Turns the service's JSON replies into plain values and judges the names and addresses in them.
 * The parse functions share ParseJson, which answers nothing for unreadable text, and the tolerant
 * readers TextMember and ListMember, which turn a missing or wrongly typed member into an empty
 * value. ParseListing thus keeps an unreadable reply apart from one that lists nothing;
 * ParseUsedSpace and DeleteConfirmed answer both alike.
 */
#include "corvane/cloud/cloud_files.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <memory>

namespace corvane::cloud {

namespace {

std::optional<Json::Value> ParseJson(std::string_view text) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // The reader throws past its nesting limit ("[" a thousand times deep):
    // such a reply is one the client cannot read, like any malformed one.
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return root;
}

// A member of an object as text; empty when missing or not text.
std::string TextMember(const Json::Value& object, const char* name) {
    if (!object.isObject()) return {};
    const Json::Value& v = object[name];
    return v.isString() ? v.asString() : std::string();
}

// The result refers into `root` or to one shared empty array, so the caller must keep the parsed
// root alive while it uses the list. The isObject test comes first because looking up a name in a
// text or an array is an error in the JSON library.
const Json::Value& ListMember(const Json::Value& root, const char* name) {
    static const Json::Value kNone(Json::arrayValue);
    if (!root.isObject()) return kNone;
    const Json::Value& list = root[name];
    return list.isArray() ? list : kNone;
}

constexpr std::string_view kListedScheme = "https://";

}  // namespace

bool IsListedFileUrl(std::string_view url) {
    // The scheme alone, 8 characters, is refused here, which also keeps url[i] in range below.
    if (url.size() <= kListedScheme.size()) return false;
    for (size_t i = 0; i < kListedScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kListedScheme[i]) return false;
    const std::string_view rest = url.substr(kListedScheme.size());
    // A host comes first; nothing that ends or hides it.
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
        return false;
    // The whole address is searched: a blank, line break or other control character anywhere
    // refuses it.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

std::string_view FileExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string_view FileStem(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool IsVideoName(std::string_view name) {
    return name.rfind('.') != std::string_view::npos && FileExtension(name) == "mp4";
}

bool IsPictureName(std::string_view name) {
    return name.rfind('.') != std::string_view::npos && FileExtension(name) == "jpg";
}

std::string SnapshotName(std::string_view video_name) {
    return std::string(FileStem(video_name)) + ".jpg";
}

// from_chars takes neither leading blanks nor a plus sign, so both are stepped over first. It
// stops at the first character that is no digit: " +12 KB" gives 12. A number too large for 64
// bits gives 0.
int64_t DecimalValue(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    if (start < text.size() && text[start] == '+') ++start;
    int64_t value = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

std::optional<CloudListing> ParseListing(std::string_view text) {
    const std::optional<Json::Value> root = ParseJson(text);
    if (!root) return std::nullopt;
    const Json::Value& list = ListMember(*root, "childList");
    CloudListing listing;
    // The count is capped before it is narrowed to a signed number. A reply of 2500 elements gives
    // total 2500 and kept 2000.
    listing.total = static_cast<int32_t>(std::min<Json::ArrayIndex>(list.size(), INT32_MAX));
    listing.kept = std::min(listing.total, kMaxCloudFiles);
    listing.entries.resize(static_cast<size_t>(listing.kept));
    for (int32_t i = 0; i < listing.kept; ++i) {
        const Json::Value& element = list[static_cast<Json::ArrayIndex>(i)];
        CloudFileEntry& entry = listing.entries[static_cast<size_t>(i)];
        // An element that is no object still takes its place, with empty name and URL, so table
        // indexes follow the reply's order.
        entry.name = TextMember(element, "name");
        entry.url = TextMember(element, "sslUrl");
        // isInt64, not isIntegral: asInt64 throws for a larger whole number.
        if (element.isObject() && element["size"].isInt64()) {
            entry.size = element["size"].asInt64();
        } else {
            // A size sent as text is read here; a missing one, or a number beyond 64 bits, ends as
            // 0.
            entry.size = DecimalValue(TextMember(element, "size"));
        }
        if (IsVideoName(entry.name)) ++listing.videos;
    }
    return listing;
}

std::optional<int64_t> ParseUsedSpace(std::string_view text) {
    const std::optional<Json::Value> root = ParseJson(text);
    if (!root) return std::nullopt;
    std::optional<int64_t> space;
    // Each element overwrites the one before; a last one without a "space" text gives 0, not
    // nothing.
    for (const Json::Value& element : ListMember(*root, "successList"))
        space = DecimalValue(TextMember(element, "space"));
    return space;
}

bool DeleteConfirmed(std::string_view text, std::string_view folder, std::string_view name) {
    if (!IsVideoName(name)) return false;
    const std::optional<Json::Value> root = ParseJson(text);
    if (!root) return false;
    // The two are joined as they stand, so the folder must bring its own closing separator:
    // "alarm/" and "a.mp4" give "alarm/a.mp4".
    const std::string path = std::string(folder) + std::string(name);
    for (const Json::Value& element : ListMember(*root, "successList")) {
        const std::string listed = TextMember(element, "name");
        if (listed == path || listed == name) return true;
    }
    return false;
}

}  // namespace corvane::cloud
