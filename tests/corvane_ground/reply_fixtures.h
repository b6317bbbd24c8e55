// Reply files of the account server as the tests and the benchmark need
// them: device lists and storage states of any number of devices, each
// device's values made from its number so a reader's result can be checked
// field by field. Names hold GBK characters and "& < > \" '".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane_fixtures {

using Attributes = std::vector<std::pair<std::string, std::string>>;  // UTF-8 values

// The attributes of device `i` of an account device list, in file order.
Attributes account_device(int32_t i);
// The ten attributes of storage state `i`.
Attributes storage_state(int32_t i);

// A whole reply (GBK, declared gb2312) with one `Remote` per entry under the
// root "SPPacket", after a `Msg` element as the server sends it.
std::string reply_file(const std::vector<Attributes>& remotes);
// Shortcuts: the first `count` devices / storage states.
std::string device_list_reply(int32_t count);
std::string storage_state_reply(int32_t count);

}  // namespace corvane_fixtures
