/*
 * Starts from the application's font, so only the family order and the point size differ from it.
 */
#include "corvane/controls/song_font.h"

#include <QApplication>
#include <QStringList>

namespace corvane::controls {

QFont SongFont(int point_size) {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), font.family()});
    font.setPointSize(point_size);
    return font;
}

}  // namespace corvane::controls
