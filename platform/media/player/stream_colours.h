// How the pictures of a recording are to be turned into colours: the
// matrix and the range its video stream declares (the H.264 stream's VUI, or
// the file's colour box), read with libavformat, as ffmpeg reads them. The
// media framework's own report loses the range and its BT.709 conversion is
// wrong, so the player takes the stream's word.
#pragma once

namespace platform::media {

enum class ColourMatrix { kUnknown, kBt601, kBt709, kBt2020, kSmpte240m, kFcc };
enum class ColourRange { kUnknown, kLimited, kFull };

struct StreamColours {
    ColourMatrix matrix = ColourMatrix::kUnknown;
    ColourRange range = ColourRange::kUnknown;
};

// The declared colours of the first video stream of the open file `fd`
// (read through the descriptor, from its start; the file offset is left
// alone). Unknown where the stream says nothing or cannot be read.
StreamColours ProbeStreamColours(int fd);

}  // namespace platform::media
