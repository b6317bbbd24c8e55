/*
 * Cuts a C string at a separator and converts the fields into typed outputs, one for each storing
 * conversion of the format. Three cursors move together: through the format, the text and the
 * output list, the last advancing only when a field is stored. Whatever ends the scan, outputs
 * filled before that point keep their values.
 */
#include "common/devtext/ctp_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <climits>

namespace devtext {

int32_t CtpScanFields(char separator, const char* text, const char* format,
                      std::initializer_list<CtpScanField> outputs) {
    if (!text || !format) return 0;
    const CtpScanField* out = outputs.begin();
    const char* p = text;
    int32_t consumed = 0;
    for (const char* f = format; *f; ++f) {
        // Format characters outside a conversion are skipped, not matched against the text, so
        // "%s,%d" and "%s%d" act alike.
        if (*f != '%') continue;
        ++f;
        // An empty last field is not counted: "a,b," gives 2 for three conversions, while the
        // empty middle field of "a,,c" does count.
        if (*p == '\0') break;
        bool store = true;
        if (*f == '*') {
            store = false;
            ++f;
        }
        size_t width = SIZE_MAX;
        if (std::isdigit(static_cast<unsigned char>(*f))) {
            width = 0;
            while (std::isdigit(static_cast<unsigned char>(*f))) {
                // Capping after each digit keeps a long width from overflowing size_t.
                width = std::min<size_t>(width * 10 + static_cast<size_t>(*f - '0'), 1u << 20);
                ++f;
            }
        }
        const char conversion = *f;
        if (conversion != 's' && conversion != 'S' && conversion != 'd' && conversion != 'f') break;
        const char* end = std::strchr(p, separator);
        if (!end) end = p + std::strlen(p);
        const char* start = p;
        while (start < end && std::isspace(static_cast<unsigned char>(*start)))
            ++start;
        size_t length = static_cast<size_t>(end - start);
        length = std::min(length, width);
        if (store) {
            if (out == outputs.end()) break;
            const CtpScanField& field = *out++;
            // The terminated copy makes strtoll and strtod stop at the field's end or the width:
            // "123" under "%2d" gives 12.
            const std::string value(start, length);
            if (conversion == 's' || conversion == 'S') {
                size_t n = value.size();
                while (n > 0 && std::isspace(static_cast<unsigned char>(value[n - 1])))
                    --n;
                if (conversion == 's') {
                    if (field.kind != CtpScanField::kChars || field.size == 0) break;
                    n = std::min(n, field.size - 1);
                    std::memcpy(field.destination, value.data(), n);
                    static_cast<char*>(field.destination)[n] = '\0';
                } else {
                    if (field.kind != CtpScanField::kString) break;
                    static_cast<std::string*>(field.destination)->assign(value, 0, n);
                }
            } else if (conversion == 'd') {
                if (field.kind != CtpScanField::kInt) break;
                long long v = std::strtoll(value.c_str(), nullptr, 10);
                // "5000000000" is stored as 2147483647.
                v = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
                *static_cast<int32_t*>(field.destination) = static_cast<int32_t>(v);
            } else {
                if (field.kind != CtpScanField::kDouble) break;
                *static_cast<double*>(field.destination) = std::strtod(value.c_str(), nullptr);
            }
        }
        ++consumed;
        // Moves past the whole field, so characters beyond the width are dropped, not left for the
        // next conversion.
        p = *end ? end + 1 : end;
    }
    return consumed;
}

}  // namespace devtext
