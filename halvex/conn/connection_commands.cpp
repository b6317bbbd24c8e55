// Commands and their answers on the command channels; frames of the media
// channels.
#include <algorithm>
#include <cstring>

#include "halvex/conn/connection.h"
#include "halvex/wire/control_header.h"
#include "platform/base/clock.h"

namespace halvex::conn {

namespace {

constexpr uint32_t kLastSequence = 0x7FFFFFFEu;  // keeps sequence + 1 a positive int

bool bad_command_channel(int channel) {
    return channel < 0 || channel >= kCommandChannels;
}
bool bad_media_channel(int channel) {
    return channel < 0 || channel >= kMediaChannels;
}

}  // namespace

// For packets without a sequence number, such as the receive thread's keep-alives; it shares
// send_mutex_ with send_request, so neither can cut into the other's bytes.
int Connection::send_whole(std::span<const ConstBytes> pieces) {
    std::lock_guard lock(send_mutex_);
    return transport_->send(pieces);
}

int Connection::send_request(int channel, uint16_t command, const void* data, uint32_t length) {
    // The number is read, sent and advanced under one lock, so requests from several threads leave
    // in the order of their sequences.
    std::unique_lock lock(send_mutex_);
    const uint32_t sequence = next_sequence_;
    const auto header = wire::encode_control_header(wire::make_request_header(
        wire::PacketClass::kClient, command, sequence, length, static_cast<uint8_t>(channel)));
    const ConstBytes pieces[] = {ConstBytes(header),
                                 ConstBytes(static_cast<const uint8_t*>(data), length)};
    const int sent = transport_->send(pieces);
    // The number is used up even when the send fails. After 0x7FFFFFFE comes 0, so the largest
    // value returned is 0x7FFFFFFF, still a positive int.
    next_sequence_ = sequence == kLastSequence ? 0 : sequence + 1;
    // Unlocked first so that end_link, which works on the channel slots, never runs with
    // send_mutex_ held.
    lock.unlock();
    if (sent != 0) {
        // A send that failed or went out in part leaves the stream unusable.
        end_link(KVP2P_LINK_FAILED);
        return KVP2P_ERR_LINK_BROKEN;
    }
    // Adding 1 makes the first request, sequence 0, return 1, so a sent command never returns 0.
    return static_cast<int>(sequence) + 1;
}

int Connection::send_command(int channel, uint16_t command, const void* data, uint32_t length) {
    if (data == nullptr && length > 0) return KVP2P_ERR_BAD_ARGUMENT;
    // An ended link is reported before the channel is looked at, so a bad channel on a broken link
    // gives the link's code.
    if (error_word() != KVP2P_LINK_UP) return KVP2P_ERR_LINK_BROKEN;
    if (bad_command_channel(channel)) return KVP2P_ERR_BAD_CHANNEL;
    if (!command_queue(channel)) return KVP2P_ERR_CHANNEL_NOT_OPEN;
    return send_request(channel, command, data, length);
}

int Connection::recv_response(int channel, const char** data, unsigned int* length, int* more,
                              uint32_t timeout_ms) {
    // The codes for arguments, channels and time-outs are returned with their sign flipped here,
    // while a broken link keeps its sign. send_command and command_with_callback flip none of
    // them.
    if (data == nullptr || length == nullptr || more == nullptr) return -KVP2P_ERR_BAD_ARGUMENT;
    if (bad_command_channel(channel)) return -KVP2P_ERR_BAD_CHANNEL;
    const auto queue = command_queue(channel);
    if (!queue) return -KVP2P_ERR_CHANNEL_NOT_OPEN;
    // Takes whatever answer is oldest, without matching it to a request; one left over from an
    // earlier command comes out first.
    const auto entry = queue->take_oldest(timeout_ms);
    if (!entry) {
        return error_word() != KVP2P_LINK_UP ? KVP2P_ERR_LINK_BROKEN : -KVP2P_ERR_TIMEOUT;
    }
    const AnswerRecord answer = answer_of(entry->record);
    // A failed answer is released here and the caller gets a null pointer, so there is nothing to
    // give back. On success the body stays in the queue and `*data` points into it until
    // release_response.
    if (answer.status != 0) {
        queue->release(entry->body);
        *data = nullptr;
        *length = 0;
        *more = 0;
        return answer.status;
    }
    *data = reinterpret_cast<const char*>(entry->body);
    *length = static_cast<unsigned int>(entry->body_size);
    *more = answer.last ? 0 : 1;
    return KVP2P_OK;
}

int Connection::release_response(int channel, const char* data) {
    if (bad_command_channel(channel)) return KVP2P_ERR_BAD_CHANNEL;
    const auto queue = command_queue(channel);
    if (!queue) return KVP2P_ERR_CHANNEL_NOT_OPEN;
    // Null is what recv_response leaves after a failed status, so passing it on is answered with 0
    // and changes nothing.
    if (data == nullptr) return 0;
    return queue->release(reinterpret_cast<const uint8_t*>(data)) ? 1 : 0;
}

// Consumes one chunk for each call and drops its body unseen; an answer in three chunks takes
// three calls.
int Connection::recv_status(int channel, uint32_t timeout_ms) {
    if (bad_command_channel(channel)) return -KVP2P_ERR_BAD_CHANNEL;
    const auto queue = command_queue(channel);
    if (!queue) return -KVP2P_ERR_CHANNEL_NOT_OPEN;
    const auto entry = queue->take_oldest(timeout_ms);
    if (!entry) {
        return error_word() != KVP2P_LINK_UP ? KVP2P_ERR_LINK_BROKEN : -KVP2P_ERR_TIMEOUT;
    }
    queue->release(entry->body);
    return answer_of(entry->record).status;
}

int Connection::command_with_callback(int channel, uint16_t command, const void* data,
                                      uint32_t length, KVP2pResponseCallback callback, void* user,
                                      uint32_t timeout_ms) {
    const int sent = send_command(channel, command, data, length);
    if (sent < 0) return sent;
    // Undoes the + 1 of send_request to get the sequence that the device's answer must carry.
    const uint32_t sequence = static_cast<uint32_t>(sent - 1);
    // This reference keeps the queue alive through the whole loop, even if another thread closes
    // the channel meanwhile.
    const auto queue = command_queue(channel);
    if (!queue) return KVP2P_ERR_CHANNEL_NOT_OPEN;
    // The time-out runs from the request, and again from each chunk of its
    // answer; nothing else the device sends extends it.
    const bool forever = timeout_ms == KVP2P_WAIT_FOREVER;
    uint32_t waiting_since = platform::tick_ms();
    for (;;) {
        uint32_t wait_ms = timeout_ms;
        if (!forever) {
            const uint32_t waited = platform::tick_elapsed(waiting_since, platform::tick_ms());
            // With a time-out of 5000 and 1200 ms gone, the wait is 3800. At 5000 or more it is 0,
            // because the unsigned subtraction would otherwise wrap to a very long wait.
            wait_ms = waited >= timeout_ms ? 0 : timeout_ms - waited;
        }
        const auto entry = queue->take_oldest(wait_ms);
        if (!entry) {
            return error_word() != KVP2P_LINK_UP ? KVP2P_ERR_LINK_BROKEN : KVP2P_ERR_TIMEOUT;
        }
        const AnswerRecord answer = answer_of(entry->record);
        // While sequence 5 is awaited, a chunk of sequence 4 is released and skipped, and
        // waiting_since stays as it was, so stray answers cannot keep the call alive.
        if (!answer.answers(sequence, command)) {
            // A late answer to an earlier request that gave up, or one that
            // is not an answer to this command.
            queue->release(entry->body);
            continue;
        }
        // Restarted before the callback runs, so the time spent in the callback counts towards the
        // wait for the next chunk.
        waiting_since = platform::tick_ms();
        // An error status ends the call even if more chunks follow. Those stay queued until a
        // later reader of the channel takes them; a later command_with_callback skips them by
        // their sequence.
        if (answer.status != 0) {
            queue->release(entry->body);
            return answer.status;
        }
        // An empty chunk is not shown to the callback, but its last-chunk bit still ends the loop
        // below.
        if (entry->body_size > 0 && callback != nullptr) {
            const int stop = callback(reinterpret_cast<const char*>(entry->body),
                                      static_cast<unsigned int>(entry->body_size), user);
            // The callback's non-zero value becomes the result as it is. The body is released
            // either way, so the callback must copy what it wants to keep.
            if (stop != 0) {
                queue->release(entry->body);
                return stop;
            }
        }
        queue->release(entry->body);
        if (answer.last) return KVP2P_OK;
    }
}

int Connection::query(int channel, uint16_t command, const void* data, uint32_t data_length,
                      void* buffer, unsigned int* length, uint32_t timeout_ms) {
    // `*length` is the buffer's capacity on entry; a null buffer is accepted only with capacity 0.
    if (length == nullptr || (buffer == nullptr && *length > 0)) return KVP2P_ERR_BAD_ARGUMENT;
    struct Sink {
        uint8_t* buffer;
        size_t capacity;
        size_t stored;
    } sink{static_cast<uint8_t*>(buffer), *length, 0};
    const KVP2pResponseCallback append = [](const char* chunk, unsigned int size, void* user) {
        auto* s = static_cast<Sink*>(user);
        // Stores what fits: with capacity 10 and 8 bytes stored, a chunk of 5 adds 2 and later
        // chunks add 0. `stored` never passes `capacity`, so the subtraction cannot wrap.
        const size_t n = std::min<size_t>(size, s->capacity - s->stored);
        if (n > 0) std::memcpy(s->buffer + s->stored, chunk, n);
        s->stored += n;
        // Returning 0 even when the buffer is full lets the loop go on to the last chunk, so the
        // rest of the answer does not stay in the queue.
        return 0;
    };
    const int result =
        command_with_callback(channel, command, data, data_length, append, &sink, timeout_ms);
    // On failure `*length` keeps the capacity, though the buffer may already hold the first
    // chunks.
    if (result == KVP2P_OK) *length = static_cast<unsigned int>(sink.stored);
    return result;
}

int Connection::get_frame(int channel, P2pFrameInfo* info, uint32_t timeout_ms) {
    if (info == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    if (bad_media_channel(channel)) return KVP2P_ERR_BAD_CHANNEL;
    const auto media = media_channel(channel);
    if (!media) return KVP2P_ERR_CHANNEL_NOT_OPEN;
    const auto entry = media->queue().take_oldest(timeout_ms);
    // A time-out, a closed channel and an ended link all give 0 here; `info` is then left
    // untouched.
    if (!entry) return 0;
    const FrameRecord frame = frame_record_of(entry->record);
    info->frame_type = frame.frame_type;
    info->info = frame.info;
    info->start = frame.start;
    // Points into the channel's queue, not to a copy; it must go back through release_frame.
    info->data = entry->body;
    info->length = static_cast<int>(entry->body_size);
    return 1;
}

int Connection::release_frame(int channel, const P2pFrameInfo* info) {
    if (info == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    if (bad_media_channel(channel)) return KVP2P_ERR_BAD_CHANNEL;
    const auto media = media_channel(channel);
    if (!media) return KVP2P_ERR_CHANNEL_NOT_OPEN;
    // Only the data pointer identifies the frame, so the caller must not change it between
    // get_frame and this call.
    return media->queue().release(info->data) ? 1 : 0;
}

}  // namespace halvex::conn
