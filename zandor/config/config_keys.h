// Key-table entries for the gets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/devtext/ctp_records.h"
#include "zandor/common_names.h"

namespace zandor {

inline CtpKeyTable KeyInt(const char* key, int32_t* destination) {
    return {key, kCtpKeyInt, destination, 0, nullptr};
}

// At most size - 1 characters are stored.
inline CtpKeyTable KeyChars(const char* key, char* destination, size_t size) {
    return {key, kCtpKeyChars, destination, static_cast<int32_t>(size), nullptr};
}

template <size_t N>
CtpKeyTable KeyChars(const char* key, char (&destination)[N]) {
    return KeyChars(key, destination, N);
}

// Points into the reply text (valid while the text lives).
inline CtpKeyTable KeyText(const char* key, const char** destination) {
    return {key, kCtpKeyPointer, destination, 0, nullptr};
}

}  // namespace zandor
