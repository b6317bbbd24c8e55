/*
 * Collects device serial numbers either from a stored device list reply or from a LAN search.
 * `FilterDevices` chooses the source by the cloud state, and an empty optional reaches the caller
 * when that source gave no list.
 */
#include "corvane/recordings/device_choices.h"

#include <cstring>

#include "corvane/account/reply_answer.h"
#include "corvane/app/program_state.h"
#include "corvane/lan/lan_search.h"
#include "corvane/xml/xml_reader.h"
#include "platform/base/paths.h"

namespace corvane::recordings {

namespace {

constexpr const char* kDeviceListReply = ".\\rduan.xsf";

}  // namespace

std::optional<std::vector<std::string>> ListOfReply(const std::filesystem::path& file) {
    xml::CXmlReader reader;
    if (!account::LoadReplyAnswer(reader, file, account::ReplyUse::kList)) return std::nullopt;
    if (!reader.FindElement()) return std::nullopt;
    std::vector<std::string> devices;
    while (reader.FindChildElement("Remote")) {
        std::string sn = reader.GetChildAttribute("SN");
        if (!sn.empty()) devices.push_back(std::move(sn));
    }
    return devices;
}

std::vector<std::string> DevicesOfReply(const std::filesystem::path& file) {
    return ListOfReply(file).value_or(std::vector<std::string>());
}

// While the state is 1, a missing or refused reply gives nothing; it does not fall back to the LAN
// search.
std::optional<std::vector<std::string>> FilterDevices() {
    if (app::g_cloudOnline.load() == 1)
        return ListOfReply(platform::paths::from_windows(kDeviceListReply));
    std::vector<CtpSearchRecord> found;
    if (!lan::LanSearchDevices({}, &found)) return std::nullopt;
    std::vector<std::string> devices;
    for (const CtpSearchRecord& record : found) {
        // Bounded by the array's size, so a serial number that fills it without a zero byte is
        // still read correctly.
        std::string sn(record.serial, strnlen(record.serial, sizeof record.serial));
        if (!sn.empty()) devices.push_back(std::move(sn));
    }
    return devices;
}

}  // namespace corvane::recordings
