// Answer chunks with the sequence of their request.
#include "halvex/conn/connection.h"

namespace halvex::conn {

int Connection::take_answer(int channel, AnswerChunk* chunk, uint32_t timeout_ms) {
    if (chunk == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    if (channel < 0 || channel >= kCommandChannels) return KVP2P_ERR_BAD_CHANNEL;
    const auto queue = command_queue(channel);
    if (!queue || queue->closed()) return KVP2P_ERR_CHANNEL_NOT_OPEN;
    const auto entry = queue->take_oldest(timeout_ms);
    if (!entry) {
        if (queue->closed()) return KVP2P_ERR_CHANNEL_NOT_OPEN;
        return error_word() != KVP2P_LINK_UP ? KVP2P_ERR_LINK_BROKEN : 0;
    }
    chunk->sequence = static_cast<uint32_t>(entry->record[0]);
    chunk->status = entry->record[1];
    chunk->last = entry->record[2] != 0;
    chunk->data = reinterpret_cast<const char*>(entry->body);
    chunk->length = entry->body_size;
    return 1;
}

}  // namespace halvex::conn
