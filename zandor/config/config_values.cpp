/*
 * Decides whether a text can be put into a command without breaking its syntax, first by rules
 * common to all forms, then by those of the chosen form.
 */
#include "zandor/config/config_values.h"

#include <cstring>

#include "common/devtext/ctp_copy.h"
#include "zandor/common_names.h"

namespace zandor {

bool IsSafeCommandValue(std::string_view value, ValueForm form, char separator) {
    if (!CtpIsSafeValue(value)) return false;
    if (separator != '\0' && value.find(separator) != std::string_view::npos) return false;
    switch (form) {
        case ValueForm::kBody:
            return true;
        case ValueForm::kLineQuoted:
            return value.find('"') == std::string_view::npos;
        case ValueForm::kLineUnquoted:
            // The empty test must come first, since front() needs a character.
            if (!value.empty() && value.front() == '-') return false;
            return value.find_first_of(" \t\"") == std::string_view::npos;
    }
    return false;
}

bool FieldText(const char* field, size_t size, std::string_view* text) {
    // The search stops at `size`, so an unterminated field is not read past its end.
    const void* nul = std::memchr(field, '\0', size);
    if (!nul) return false;
    *text = std::string_view(field, static_cast<size_t>(static_cast<const char*>(nul) - field));
    return true;
}

bool SafeText(const char* text, ValueForm form, char separator) {
    return IsSafeCommandValue(text ? std::string_view(text) : std::string_view(), form, separator);
}

}  // namespace zandor
