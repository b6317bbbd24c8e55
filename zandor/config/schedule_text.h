// The text form of a weekly schedule, as the "ts" keys of the configuration
// commands carry it: "+ 127; 0x7F; 08:00:00-12:00:00, 13:30:00-18:00:00".
#pragma once

#include <string>

#include "zandor/zandor_config.h"

namespace zandor {

// Reads a schedule text. True when it was understood, possibly with fewer
// ranges than written (at most 10 are kept; a range that cannot be read ends
// the list). False when it does not start with "+" or "_", or when the number
// is not 0 and no ";" follows it.
bool ParseScheduleText(const char* text, ScheduleRecord* record);

// Writes the text form: the sign and a space, the number ("; 0x" and the mask
// in upper-case hex after it when the number is not 0), then "; " and the
// ranges joined by ", ", each "hh:mm:ss-hh:mm:ss". At most 10 ranges.
std::string FormatScheduleText(const ScheduleRecord& record);

}  // namespace zandor
