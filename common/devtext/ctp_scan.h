// The field scanner: separated fields ("a,b,c" or "name:3") into typed
// outputs, driven by a small format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace devtext {

// One output of CtpScanFields. A character array always comes with its size:
// at most size - 1 characters are stored and the text is terminated.
struct CtpScanField {
    enum Kind { kChars, kString, kInt, kDouble } kind;
    void* destination;
    size_t size;

    static CtpScanField chars(char* array, size_t size) { return {kChars, array, size}; }
    template <size_t N>
    static CtpScanField chars(char (&array)[N]) {
        return {kChars, array, N};
    }
    static CtpScanField string(std::string* s) { return {kString, s, 0}; }
    static CtpScanField integer(int32_t* v) { return {kInt, v, 0}; }
    static CtpScanField real(double* v) { return {kDouble, v, 0}; }
};

// For each "%" conversion of `format` in order, takes the next field of `text`
// (up to the next `separator` or the end), skipping leading white space:
// "%*x" consumes the field without storing; an optional decimal width limits
// the characters; "s" copies the field without trailing white space into the
// next output's character array; "S" assigns it to a string; "d" stores its
// integer value; "f" its value as a double. Any other conversion letter, an
// output of the wrong kind or running out of outputs ends the scan; so does
// the end of the text. Returns the number of fields consumed.
int32_t CtpScanFields(char separator, const char* text, const char* format,
                      std::initializer_list<CtpScanField> outputs);

}  // namespace devtext
