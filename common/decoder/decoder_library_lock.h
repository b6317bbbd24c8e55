// The process-wide lock held around every creation and destruction of an
// H.264 decoder, so that decoders made and destroyed by many threads at once
// never meet inside the decoding library's set-up.
#pragma once

#include <mutex>

namespace decoder {

std::mutex& decoder_library_lock();

}  // namespace decoder
