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

std::vector<std::string> DevicesOfReply(const std::filesystem::path& file) {
    std::vector<std::string> devices;
    xml::CXmlReader reader;
    if (!account::LoadReplyAnswer(reader, file, account::ReplyUse::kList)) return devices;
    if (!reader.FindElement()) return devices;
    while (reader.FindChildElement("Remote")) {
        std::string sn = reader.GetChildAttribute("SN");
        if (!sn.empty()) devices.push_back(std::move(sn));
    }
    return devices;
}

std::vector<std::string> FilterDevices() {
    if (app::g_cloudOnline.load() == 1)
        return DevicesOfReply(platform::paths::from_windows(kDeviceListReply));
    std::vector<CtpSearchRecord> found;
    std::vector<std::string> devices;
    if (!lan::LanSearchDevices({}, &found)) return devices;
    for (const CtpSearchRecord& record : found) {
        std::string sn(record.serial, strnlen(record.serial, sizeof record.serial));
        if (!sn.empty()) devices.push_back(std::move(sn));
    }
    return devices;
}

}  // namespace corvane::recordings
