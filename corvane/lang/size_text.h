// How the client writes a size, wherever it shows one (cloud recordings and
// used space, local recordings and snapshots, a device's storage): whole
// kilobytes below a megabyte ("0 KB" for 1023 bytes, "1023 KB"), then
// megabytes with two decimals ("1.00 MB"), then gigabytes with two decimals
// ("5.00 GB"). A unit is 1024 of the one below; every step is cut, never
// rounded up, so no size reads "1024.00 MB". The units' words come from the
// language files.
#pragma once

#include <QString>
#include <cstdint>

namespace corvane::lang {

// `bytes` as the client writes a size; a negative count (a service's
// nonsense) reads as nothing stored, "0 KB".
QString SizeText(int64_t bytes);

}  // namespace corvane::lang
