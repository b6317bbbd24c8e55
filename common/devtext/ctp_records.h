// The key table of the device text helpers' body parser.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devtext {

enum KeyType : int32_t {
    kKeyInt = 1,     // destination: int32_t*
    kKeyChars = 2,   // destination: char[size]
    kKeyString = 3,  // destination: std::string*
    kKeyPointer = 4  // destination: const char** (points into the body)
};

// One key of a table; arrays of these are passed with their count.
struct KeyTable {
    const char* key;    // key name; one leading "-" is ignored
    int32_t type;       // KeyType
    void* destination;  // may be null
    int32_t size;       // chars: byte size of the array; int without destination: the value
    const char* value;  // the value's first byte in the body when found, else null
};

}  // namespace devtext
