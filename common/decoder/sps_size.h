// The coded picture size that an H.264 sequence parameter set announces,
// read before decoding so that a decoder opened for smaller pictures can be
// re-opened in time for the key picture that follows.
#pragma once

#include <cstdint>

namespace decoder {

// Looks for a sequence parameter set (NAL type 7) in an Annex-B access unit
// and reads its size in pixels, rounded to whole macroblocks (both fields of
// a field-coded stream counted). False when the unit has none or it cannot
// be read.
bool read_sps_picture_size(const uint8_t* unit, uint32_t length, uint32_t* width, uint32_t* height);

}  // namespace decoder
