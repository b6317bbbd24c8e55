/*
 * Sends a command to a device and gathers the chunks of its answer. `request` joins `send_request`
 * and `collect`; `exec` and `query` add sinks that drop or copy the chunks, and `send_only` stops
 * after sending. Each half looks the handle up again, so a connection gone in between ends as a
 * bad handle. The only state kept here is the list block allocator.
 */
#include "halvex/commands/command_runner.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/p2precords/command_codes.h"
#include "halvex/commands/common_names.h"
#include "halvex/conn/connection_registry.h"
#include "halvex/conn/exception_result.h"
#include "platform/base/clock.h"

namespace halvex::commands {

namespace {

using conn::Connection;

// Gives a taken chunk back to its queue when it goes out of scope.
class HeldChunk {
public:
    HeldChunk(Connection& c, const Connection::AnswerChunk& chunk) : conn_(c), chunk_(chunk) {}
    ~HeldChunk() { conn_.release_response(kCommandChannel, chunk_.data); }
    // A copy would release the same chunk twice.
    HeldChunk(const HeldChunk&) = delete;
    HeldChunk& operator=(const HeldChunk&) = delete;

private:
    Connection& conn_;
    // A reference, so the chunk must be declared before its holder and outlive it.
    const Connection::AnswerChunk& chunk_;
};

}  // namespace

int send_request(P2pConnection* handle, uint16_t code, Bytes payload, uint32_t* sequence) {
    const auto c = conn::find_connection(handle);
    if (!c) return KVP2P_ERR_BAD_HANDLE;
    const int sent = c->send_command(kCommandChannel, code, payload.data(),
                                     static_cast<uint32_t>(payload.size()));
    // A result that is not negative is the sequence plus one: 8 stands for sequence 7.
    if (sent < 0) return sent;
    *sequence = static_cast<uint32_t>(sent - 1);
    return KVP2P_OK;
}

int collect(P2pConnection* handle, uint16_t code, uint32_t sequence, uint32_t timeout_ms,
            const ChunkSink& sink) {
    const auto c = conn::find_connection(handle);
    if (!c) return KVP2P_ERR_BAD_HANDLE;
    platform::Clock& clock = c->clock();
    uint32_t waiting_since = clock.now_ms();
    for (;;) {
        const uint32_t waited = platform::tick_elapsed(waiting_since, clock.now_ms());
        // A timeout of 0 ends here before any chunk is taken. Past this test the subtraction below
        // cannot wrap.
        if (waited >= timeout_ms) return KVP2P_ERR_TIMEOUT;
        Connection::AnswerChunk chunk;
        // At least 1, so that a step of 0 does not turn the loop into a busy wait. With 10 ms left
        // and a step of 100, the wait is 10.
        const uint32_t step = std::max<uint32_t>(1, c->wait_step_ms());
        const int got =
            c->take_answer(kCommandChannel, &chunk, std::min(timeout_ms - waited, step));
        if (got < 0) return got;
        if (got == 0) continue;
        // Created only once a chunk was taken; from here on every way out of this pass releases
        // it.
        const HeldChunk held(*c, chunk);
        // A late answer to an earlier request, or one to another command,
        // does not restart the wait, so a device that floods them cannot
        // hold the caller.
        if (chunk.sequence != sequence || chunk.command != code) continue;
        // Restarted before the sink runs, so the sink's own time counts towards the wait for the
        // next chunk.
        waiting_since = clock.now_ms();
        if (chunk.status != 0) return chunk.status;
        // The sink sees the chunk's own memory, which is given back after this pass; it must copy
        // what it keeps.
        const int stop = sink(Bytes(reinterpret_cast<const uint8_t*>(chunk.data), chunk.length));
        if (stop != 0) return stop;
        if (chunk.last) return KVP2P_OK;
    }
}

int request(P2pConnection* conn, uint16_t code, Bytes payload, uint32_t timeout_ms,
            const ChunkSink& sink) {
    uint32_t sequence = 0;
    const int sent = send_request(conn, code, payload, &sequence);
    if (sent != KVP2P_OK) return sent;
    return collect(conn, code, sequence, timeout_ms, sink);
}

int exec(P2pConnection* conn, uint16_t code, Bytes payload, uint32_t timeout_ms) {
    return request(conn, code, payload, timeout_ms, [](Bytes) { return 0; });
}

int query(P2pConnection* conn, uint16_t code, Bytes payload, std::span<uint8_t> into,
          size_t* stored, uint32_t timeout_ms) {
    size_t filled = 0;
    const int result = request(conn, code, payload, timeout_ms, [&](Bytes chunk) {
        // `filled` never exceeds the buffer, so the difference cannot wrap. Two chunks of 6 bytes
        // into 10 store 6 and then 4; the sink still returns 0, so the answer is taken to its end.
        const size_t n = std::min(chunk.size(), into.size() - filled);
        if (n > 0) std::memcpy(into.data() + filled, chunk.data(), n);
        filled += n;
        return 0;
    });
    if (result == KVP2P_OK && stored != nullptr) *stored = filled;
    return result;
}

// The sequence is dropped; an answer that arrives later fails the sequence test of the next
// `collect`.
int send_only(P2pConnection* conn, uint16_t code, Bytes payload) {
    uint32_t sequence = 0;
    return send_request(conn, code, payload, &sequence);
}

int guarded(const std::function<int()>& body) {
    try {
        return body();
    } catch (...) {
        return conn::current_exception_result();
    }
}

namespace {
std::atomic<BlockAllocator> g_block_allocator{nullptr};
}  // namespace

void* allocate_list_block(size_t bytes) {
    // Loaded once, so the test and the call see the same pointer even if the allocator is changed
    // meanwhile.
    const BlockAllocator allocate = g_block_allocator.load();
    return allocate != nullptr ? allocate(bytes) : std::calloc(1, bytes);
}

void set_list_block_allocator(BlockAllocator allocator) {
    g_block_allocator.store(allocator);
}

}  // namespace halvex::commands
