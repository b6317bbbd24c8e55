// The point font "宋体" (SimSun) that the client's dialogs name for their
// group titles and check boxes. Where that face is not installed the
// application's own face stands in, so Latin and Chinese letters of one
// title share a look instead of falling back to a serif face.
#pragma once

#include <QFont>

namespace corvane::controls {

QFont SongFont(int point_size);

}  // namespace corvane::controls
