// The kinds of command function, on top of the runner: execute (the answer
// is only a status), record answer (decoded over the caller's record), list
// answer (decoded into a block the caller owns) and a 32-bit value answer.
#pragma once

#include <array>
#include <cstdlib>
#include <memory>

#include "common/p2precords/command_codes.h"
#include "halvex/commands/command_runner.h"
#include "common/p2precords/list_answers.h"
#include "common/p2precords/record_fields.h"
#include "halvex/commands/common_names.h"

namespace halvex::commands {

inline int exec_empty(P2pConnection* conn, uint16_t code, uint32_t timeout_ms = kDefaultTimeoutMs) {
    return guarded([&] { return exec(conn, code, {}, timeout_ms); });
}

// A request of one little-endian i32.
inline std::array<uint8_t, 4> le32_payload(int32_t value) {
    std::array<uint8_t, 4> out;
    platform::store_le32(out.data(), static_cast<uint32_t>(value));
    return out;
}

inline int exec_value(P2pConnection* conn, uint16_t code, int32_t value,
                      uint32_t timeout_ms = kDefaultTimeoutMs) {
    return guarded([&] { return exec(conn, code, le32_payload(value), timeout_ms); });
}

template <class R>
int exec_record(P2pConnection* conn, uint16_t code, const R* record,
                uint32_t timeout_ms = kDefaultTimeoutMs) {
    if (record == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return guarded([&] { return exec(conn, code, records::encode(*record), timeout_ms); });
}

// A record answer: at most the record's wire size is kept; a shorter answer
// changes only the fields it reaches.
template <class R>
int query_record(P2pConnection* conn, uint16_t code, Bytes payload, R* record,
                 uint32_t timeout_ms = kDefaultTimeoutMs) {
    if (record == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return guarded([&] {
        std::array<uint8_t, records::wire_size<R>()> answer{};
        size_t stored = 0;
        const int result = query(conn, code, payload, answer, &stored, timeout_ms);
        if (result == KVP2P_OK) records::overlay(Bytes(answer.data(), stored), *record);
        return result;
    });
}

// A four-byte answer into an int, with the same rule for short answers.
inline int query_value(P2pConnection* conn, uint16_t code, Bytes payload, int* value) {
    if (value == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return guarded([&] {
        auto answer = le32_payload(*value);
        size_t stored = 0;
        const int result = query(conn, code, payload, answer, &stored, kDefaultTimeoutMs);
        if (result == KVP2P_OK) *value = static_cast<int32_t>(platform::load_le32(answer.data()));
        return result;
    });
}

struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};

// A list answer: decoded into a zeroed block of at least the list limit,
// which passes to the caller (who frees it) only on success.
template <class List>
int query_list(P2pConnection* conn, uint16_t code, Bytes payload, List** list,
               unsigned int* length) {
    if (list == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    return guarded([&] {
        std::array<uint8_t, KVP2P_LIST_ANSWER_MAX> answer;
        size_t stored = 0;
        const int result = query(conn, code, payload, answer, &stored, kDefaultTimeoutMs);
        if (result != KVP2P_OK) return result;
        std::unique_ptr<List, FreeBlock> block(static_cast<List*>(
            allocate_list_block(std::max<size_t>(sizeof(List), KVP2P_LIST_BLOCK_BYTES))));
        if (!block) return int{KVP2P_ERR_NO_MEMORY};
        if (!records::decode_list(Bytes(answer.data(), stored), *block)) {
            return int{KVP2P_ERR_BAD_ANSWER};
        }
        *list = block.release();
        if (length != nullptr) *length = static_cast<unsigned int>(stored);
        return int{KVP2P_OK};
    });
}

}  // namespace halvex::commands
