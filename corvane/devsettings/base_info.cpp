/*
 * Cuts the device's "#"-separated reply into raw fields, then turns those into the texts the rows
 * show. SplitBaseInfo changes no field, so code that needs the device's own values, such as the
 * type digit, reads its result directly. ShownBaseInfo takes that result and blanks what is out of
 * range. Short or empty replies are no error: they end as empty fields.
 */
#include "corvane/devsettings/base_info.h"

#include <cctype>
#include <limits>
#include <optional>

#include "corvane/devsettings/device_text.h"

namespace corvane::devsettings {

namespace {

// The field's leading decimal number; nothing when it is negative or too
// large to hold (larger than any limit).
std::optional<unsigned long> LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '-') return std::nullopt;
    if (i < text.size() && text[i] == '+') ++i;
    unsigned long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Tested before the multiplication, with room for a last digit of 9, so the next line
        // cannot wrap round.
        if (value > (std::numeric_limits<unsigned long>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    return value;
}

std::string WithinLimit(const std::string& field, unsigned long limit) {
    const std::optional<unsigned long> n = LeadingNumber(field);
    return n && *n <= limit ? field : std::string();
}

}  // namespace

BaseInfoFields SplitBaseInfo(std::string_view reply) {
    BaseInfoFields fields;
    if (reply.empty()) return fields;
    size_t begin = 1;  // after the leading "#"
    // After a trailing "#", begin equals the size, which substr still accepts: "#a#" gives "a" and
    // then an empty field.
    for (size_t f = 0; f < kBaseInfoFieldCount && begin <= reply.size(); ++f) {
        const size_t end =
            f + 1 == kBaseInfoFieldCount ? std::string_view::npos : reply.find('#', begin);
        if (end == std::string_view::npos) {
            fields[f] = std::string(reply.substr(begin));
            break;
        }
        fields[f] = std::string(reply.substr(begin, end - begin));
        begin = end + 1;
    }
    return fields;
}

BaseInfoFields ShownBaseInfo(const BaseInfoFields& fields) {
    BaseInfoFields shown;
    for (size_t f = 0; f < kBaseInfoFieldCount; ++f)
        shown[f] = DeviceTextToUtf8(fields[f]);
    // Compared on the raw field; a type other than "0" or "1" shows as empty.
    shown[kDeviceType] = fields[kDeviceType] == "0"   ? "IPC"
                         : fields[kDeviceType] == "1" ? "Dvr"
                                                      : "";
    shown[kChannels] = WithinLimit(shown[kChannels], kMaxShownChannels);
    shown[kStorageSize] = WithinLimit(shown[kStorageSize], kMaxShownStorage);
    shown[kFreeStorage] = WithinLimit(shown[kFreeStorage], kMaxShownStorage);
    if (shown[kPlatformId].size() < kMinPlatformIdChars) shown[kPlatformId].clear();
    return shown;
}

}  // namespace corvane::devsettings
