// The texts that two settings getters return instead of a file.
#pragma once

#include <string>

#include "halvex/kvp2p.h"

namespace veltro::settings {

// "#t0#t1#t2#t3#t4#t5#t6#n0#n1#n2#n3": the seven texts (each up to its first
// NUL, never past its field) and the four numbers, in record order.
std::string base_info_text(const CmdGetBaseInfo& info);

// One group "#a#b#c#d#w#h#r" per entry (the four bytes and the three 16-bit
// values of the entry, in entry order), groups joined by '@'; "" for no
// entry. The count is limited to the entries the list holds.
std::string video_param_text(const CmdListVideoPara& list);

}  // namespace veltro::settings
