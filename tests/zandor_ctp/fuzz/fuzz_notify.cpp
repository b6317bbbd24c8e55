// Fuzz target: NOTIFY stream framing and the records made from messages.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "zandor/ctp/ctp_notify.h"

using namespace zandor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CtpNotifyStream stream;
    size_t at = 0;
    while (at < size) {
        // The data sets its own segment lengths, 1 to 128 bytes: a byte of 200 gives 1 + 72 = 73,
        // cut to what is left. At least one byte goes each round, so the loop ends.
        const size_t n = std::min<size_t>(1 + data[at] % 128, size - at);
        for (const CtpNotifyMessage& m : stream.feed(reinterpret_cast<const char*>(data) + at, n)) {
            if (void* record = CtpMakeNotifyRecord(m, nullptr)) CtpFreeNotifyRecord(m.kind, record);
        }
        at += n;
    }
    return 0;
}
