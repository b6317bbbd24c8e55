#include "tests/corvane_faces/face_table.h"

namespace faces {

std::vector<Face> SettingsFaces() {
    return {};
}

}  // namespace faces
