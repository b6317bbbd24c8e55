#include "corvane/lang/size_text.h"

#include "corvane/lang/lang_table.h"

namespace corvane::lang {

namespace {

constexpr int64_t kKilo = 1024;
constexpr int64_t kMega = kKilo * kKilo;
constexpr int64_t kGiga = kMega * kKilo;

// `bytes` in `unit`s with two decimals, cut: 1073741823 bytes are 1023.99
// MB, not 1024.00.
QString Hundredths(int64_t bytes, int64_t unit) {
    const int64_t whole = bytes / unit;
    // (bytes % unit) * 100 stays far inside 64 bits for a unit of 1 GB.
    const int64_t hundredths = (bytes % unit) * 100 / unit;
    return QStringLiteral("%1.%2").arg(whole).arg(hundredths, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString SizeText(int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes < kMega) return GetLangText("Size.Kilobytes").arg(bytes / kKilo);
    if (bytes < kGiga) return GetLangText("Size.Megabytes").arg(Hundredths(bytes, kMega));
    return GetLangText("Size.Gigabytes").arg(Hundredths(bytes, kGiga));
}

}  // namespace corvane::lang
