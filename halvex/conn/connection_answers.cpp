// Answer chunks with the sequence of their request.
#include "halvex/conn/connection.h"

namespace halvex::conn {

namespace {
constexpr int32_t kLastChunkBit = 1;
constexpr int kCommandShift = 16;
}  // namespace

// Packs the last-chunk bit into bit 0 and the command into the high 16 bits: command 0x0102 with
// `last` set becomes 0x01020001. The casts keep the bit patterns, so answer_of gets the same
// values back.
RecordHeader record_of(const AnswerRecord& answer) {
    const uint32_t word =
        static_cast<uint32_t>(answer.command) << kCommandShift | (answer.last ? kLastChunkBit : 0);
    return {static_cast<int32_t>(answer.sequence), answer.status, static_cast<int32_t>(word)};
}

AnswerRecord answer_of(const RecordHeader& record) {
    const auto word = static_cast<uint32_t>(record[2]);
    return {static_cast<uint32_t>(record[0]), static_cast<uint16_t>(word >> kCommandShift),
            record[1], (word & kLastChunkBit) != 0};
}

int Connection::take_answer(int channel, AnswerChunk* chunk, uint32_t timeout_ms) {
    if (chunk == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    if (channel < 0 || channel >= kCommandChannels) return KVP2P_ERR_BAD_CHANNEL;
    const auto queue = command_queue(channel);
    if (!queue || queue->closed()) return KVP2P_ERR_CHANNEL_NOT_OPEN;
    const auto entry = queue->take_oldest(timeout_ms);
    if (!entry) {
        // A wait can end empty for three reasons, so the closed channel is tested first, then the
        // ended link; what remains is a plain time-out, 0.
        if (queue->closed()) return KVP2P_ERR_CHANNEL_NOT_OPEN;
        return error_word() != KVP2P_LINK_UP ? KVP2P_ERR_LINK_BROKEN : 0;
    }
    // The entry is not released here, not even when its status is an error, so every 1 returned
    // needs a matching release_response.
    const AnswerRecord answer = answer_of(entry->record);
    chunk->sequence = answer.sequence;
    chunk->command = answer.command;
    chunk->status = answer.status;
    chunk->last = answer.last;
    chunk->data = reinterpret_cast<const char*>(entry->body);
    chunk->length = entry->body_size;
    return 1;
}

}  // namespace halvex::conn
