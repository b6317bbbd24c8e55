// The devices the browsers' device filters offer: the serial numbers of the
// account's device list reply (".\rduan.xsf") while the client is on line
// with the cloud account, else those a LAN search finds. Both read a disk or
// the network: call them on a worker.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::recordings {

// The `SN` attribute of every `Remote` element of a device list reply, in
// file order; empty serial numbers are left out. Nothing for a reply that
// is not there or is no list (another document, a refusal:
// account/reply_answer.h): no list is not a list without devices.
std::optional<std::vector<std::string>> ListOfReply(const std::filesystem::path& file);
// The same, none for a reply that is no list.
std::vector<std::string> DevicesOfReply(const std::filesystem::path& file);

// What the filters offer now (reply or LAN search, by the cloud state);
// nothing when there is no list to read (no reply, a search that could not
// run).
std::optional<std::vector<std::string>> FilterDevices();

using DeviceSource = std::function<std::optional<std::vector<std::string>>()>;

}  // namespace corvane::recordings
