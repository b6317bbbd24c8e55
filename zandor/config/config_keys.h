// Key-table entries for the gets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/devtext/ctp_records.h"
#include "zandor/common_names.h"

namespace zandor {

inline devtext::KeyTable KeyInt(const char* key, int32_t* destination) {
    return {key, devtext::kKeyInt, destination, 0, nullptr};
}

// At most size - 1 characters are stored.
inline devtext::KeyTable KeyChars(const char* key, char* destination, size_t size) {
    return {key, devtext::kKeyChars, destination, static_cast<int32_t>(size), nullptr};
}

template <size_t N>
devtext::KeyTable KeyChars(const char* key, char (&destination)[N]) {
    return KeyChars(key, destination, N);
}

// Points into the reply text (valid while the text lives).
inline devtext::KeyTable KeyText(const char* key, const char** destination) {
    return {key, devtext::kKeyPointer, destination, 0, nullptr};
}

}  // namespace zandor
