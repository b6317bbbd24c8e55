// Whether a label shows its whole text: the room its text needs, laid out as
// the label lays it out (wrapped at the width it got, or on one line),
// against the room it got. A label that needs more is cut on the screen (Qt
// clips it at its edge, mid-character).
#pragma once

#include <QLabel>
#include <QString>

namespace test_support {

// Empty when `label` shows its whole text, else what it needs and has.
inline QString TextFault(const QLabel& label) {
    const QSize has = label.size();
    QSize needs = label.sizeHint();
    if (label.wordWrap()) {
        // Wrapped: its longest unbreakable run across, its lines down.
        needs = QSize(label.minimumSizeHint().width(), label.heightForWidth(has.width()));
    }
    if (needs.width() <= has.width() && needs.height() <= has.height()) return {};
    return QStringLiteral("its text needs %1x%2 but has %3x%4 (%5)")
        .arg(needs.width())
        .arg(needs.height())
        .arg(has.width())
        .arg(has.height())
        .arg(label.wordWrap() ? QStringLiteral("wrapped") : QStringLiteral("one line"));
}

}  // namespace test_support
