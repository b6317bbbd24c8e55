// The camera network library is written in its own namespace over the lower
// layers it shares with the other libraries: the device text protocol, the
// media runtime, the decoder wrapper, the recording files and the talkback.
// Their names are used here as the library's own.
#pragma once

namespace devtext {}
namespace runtime {}
namespace decoder {}
namespace recfile {}
namespace talk {}

namespace zandor {
using namespace ::devtext;
using namespace ::runtime;
using namespace ::decoder;
using namespace ::recfile;
using namespace ::talk;
}  // namespace zandor
