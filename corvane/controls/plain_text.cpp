#include "corvane/controls/plain_text.h"

#include <QTextDocument>

namespace corvane::controls {

QString PlainToolTip(const QString& text) {
    // Escaped and marked as rich text, so that no guess is made.
    return text.isEmpty() ? text : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace corvane::controls
