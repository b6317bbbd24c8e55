// Checks for texts that a configuration command formats into its request.
//
// A body line ("-key value\r\n") ends at CR LF, so a value must hold no CR,
// LF or NUL and keep its double quotes balanced. A one-line command is cut
// into tokens at spaces and quotes (see CtpNextArg), so a value wrapped in
// quotes there must hold no quote at all, and an unquoted value no white
// space and no leading "-" (which would start a token of its own).
#pragma once

#include <cstddef>
#include <string_view>

namespace zandor {

enum class ValueForm {
    kBody,          // a body line value (quoted or not)
    kLineQuoted,    // a value between double quotes on a one-line command
    kLineUnquoted,  // a bare value on a one-line command
};

// True when `value` can be formatted in `form`; `separator`, when not NUL, is
// a character the command's text form uses between fields.
bool IsSafeCommandValue(std::string_view value, ValueForm form, char separator = '\0');

// The text of a fixed field: its characters up to the terminator, or false
// when the field holds no terminator.
bool FieldText(const char* field, size_t size, std::string_view* text);

template <size_t N>
bool FieldText(const char (&field)[N], std::string_view* text) {
    return FieldText(field, N, text);
}

// A fixed field that is terminated and safe in `form`.
template <size_t N>
bool SafeField(const char (&field)[N], ValueForm form, char separator = '\0') {
    std::string_view text;
    return FieldText(field, N, &text) && IsSafeCommandValue(text, form, separator);
}

// A caller's text (null counts as empty) that is safe in `form`.
bool SafeText(const char* text, ValueForm form, char separator = '\0');

}  // namespace zandor
