// An access-point list answer as the device sends it: any bytes parse into
// at most the list's room of entries, each name at most 32 bytes, reading
// nothing beyond the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "veltro/ui/wifi/wifi_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the answer's length, so a read past it is caught.
    const std::vector<uint8_t> answer(data, data + size);
    const auto aps = veltro::ParseAccessPoints(std::span<const uint8_t>(answer));
    if (aps.size() > veltro::kApListMaxEntries) std::abort();
    for (const auto& ap : aps) {
        if (ap.name.size() > veltro::kWifiTextBytes) std::abort();
        (void)veltro::SecurityName(ap.security);
        (void)veltro::SignalIconId(ap.signal);
    }
    return 0;
}
