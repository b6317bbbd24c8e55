#include "corvane/recordings/name_lines.h"

#include <QStringView>

namespace corvane::recordings {

namespace {

using EndRule = bool (*)(const QString& text, int at);

bool InsideNumber(const QString& text, int at) {
    return text[at - 1].isDigit() && text[at].isDigit();
}

// A line may end between text[at - 1] and text[at] where the name's parts
// meet: at a space or an underscore, before an opening bracket, after a
// closing one.
bool BetweenParts(const QString& text, int at) {
    if (InsideNumber(text, at)) return false;
    const QChar before = text[at - 1];
    const QChar after = text[at];
    return QStringView(u" _),").contains(before) || after == u'(';
}

// Or, less happily, after a hyphen or before the extension's dot.
bool AtSeparator(const QString& text, int at) {
    if (InsideNumber(text, at)) return false;
    return text[at - 1] == u'-' || text[at] == u'.';
}

// Anywhere else, but never inside a number or a character's two halves.
bool AnywhereButInANumber(const QString& text, int at) {
    return !InsideNumber(text, at) && !text[at].isLowSurrogate();
}

// The length of the longest start of `text` that fits `width` and ends
// where `rule` lets a line end (all of it when it fits); 0 when none does.
qsizetype Fitting(const QString& text, const QFontMetrics& metrics, int width, EndRule rule) {
    if (metrics.horizontalAdvance(text) <= width) return text.size();
    qsizetype best = 0;
    for (qsizetype at = 1; at < text.size(); ++at) {
        if (!rule(text, static_cast<int>(at))) continue;
        if (metrics.horizontalAdvance(text.left(at)) > width) break;
        best = at;
    }
    return best;
}

}  // namespace

QStringList NameLines(const QString& name, const QFontMetrics& metrics, int width, int max_lines) {
    QStringList lines;
    QString rest = name;
    while (!rest.isEmpty() && lines.size() < max_lines) {
        const bool last = lines.size() + 1 == max_lines;
        qsizetype take = 0;
        for (EndRule rule : {BetweenParts, AtSeparator, AnywhereButInANumber}) {
            take = Fitting(rest, metrics, width, rule);
            if (take > 0) break;
        }
        if (take == rest.size() || (take > 0 && !last)) {
            lines << rest.left(take);
            rest.remove(0, take);
            continue;
        }
        // The last line, or a line where nothing fits: the rest, cut.
        lines << metrics.elidedText(rest, Qt::ElideRight, width);
        rest.clear();
    }
    return lines;
}

}  // namespace corvane::recordings
