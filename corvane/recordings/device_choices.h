// The devices the browsers' device filters offer: the serial numbers of the
// account's device list reply (".\rduan.xsf") while the client is on line
// with the cloud account, else those a LAN search finds. Both read a disk or
// the network: call them on a worker.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::recordings {

// The `SN` attribute of every `Remote` element of a device list reply, in
// file order; empty serial numbers are left out. A reply that is no list
// (another document, a refusal: account/reply_answer.h) gives none.
std::vector<std::string> DevicesOfReply(const std::filesystem::path& file);

// What the filters offer now (reply or LAN search, by the cloud state).
std::vector<std::string> FilterDevices();

using DeviceSource = std::function<std::vector<std::string>()>;

}  // namespace corvane::recordings
