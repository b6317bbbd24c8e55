// Names of the direct recordings: "Chn<channel>-<device>-<yymmddhhmmss>.v264"
// in the recording folder, built from the connection and the local time,
// and read back to date and place a file when recordings are listed.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace veltro {

inline constexpr uint16_t kCtpStandardPort = 8001;
inline constexpr std::string_view kRecordingExtension = ".v264";

// The connection's name for recordings: the host, or "host:port" when the
// port is not the standard one and the connection is not a socket that the
// device opened; a connection under a parent gives its own host only.
std::string RecordingConnectionName(const std::string& host, uint16_t port, bool attached,
                                    bool has_parent);

// The device part of a name: `name`, under a parent `parent_name` + "/" +
// `name`; every '/' becomes '-' and every ':' becomes '#'.
std::string RecordingDevicePart(const std::string& name, const std::string* parent_name);

// "Chn%d-%s-%y%m%d%H%M%S.v264".
std::string BuildRecordingName(int32_t channel, const std::string& device_part,
                               const std::tm& local);

struct ParsedRecordingName {
    int32_t channel = 0;
    std::string host;
    uint16_t port = kCtpStandardPort;
    std::tm local{};  // year, month, day, hour, minute, second (local time)
};

// Reads a name back: it begins with "Chn" in any case, the channel follows,
// the device part lies between the first two '-' ('#' separates host and
// port), and the 12 digits before the extension are the time (a 14-digit
// form with a four-digit year is taken too). Nothing for other names.
std::optional<ParsedRecordingName> ParseRecordingName(std::string_view file_name);

}  // namespace veltro
