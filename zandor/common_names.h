// The camera network library is written in its own namespace over the lower
// layers it shares with the other libraries: the device text protocol, the
// media runtime and the decoder wrapper. Their names are used here as the
// library's own.
#pragma once

namespace devtext {}
namespace runtime {}
namespace decoder {}

namespace zandor {
using namespace ::devtext;
using namespace ::runtime;
using namespace ::decoder;
}  // namespace zandor
