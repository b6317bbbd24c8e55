// How a command function talks to its device: send the request on command
// channel 0, then take the chunks of its answer until the last one.
//
// Only chunks that answer this request (by sequence and command code) count;
// late answers to earlier requests, and answers to another command, are
// released and dropped. Each chunk of the answer may
// take `timeout_ms`, measured on the connection's clock (a manual clock in
// tests), so every wait for an answer ends by itself.
//
// Results: 0; the device status of a chunk; a sink's nonzero result;
// KVP2P_ERR_TIMEOUT; KVP2P_ERR_LINK_BROKEN when the link ends; the negative
// results of sending; KVP2P_ERR_BAD_HANDLE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "halvex/kvp2p.h"

namespace halvex::commands {

using Bytes = std::span<const uint8_t>;

// Gets every success chunk of the answer, empty ones included; a nonzero
// result ends the request with it.
using ChunkSink = std::function<int(Bytes chunk)>;

int request(P2pConnection* conn, uint16_t code, Bytes payload, uint32_t timeout_ms,
            const ChunkSink& sink);

// The two halves of `request`, for callers that treat a failed send apart
// from a failed wait. `send_request` gives 0 and the request's sequence, or
// the negative result of sending; `collect` takes the answer of `sequence`
// to command `code`.
int send_request(P2pConnection* conn, uint16_t code, Bytes payload, uint32_t* sequence);
int collect(P2pConnection* conn, uint16_t code, uint32_t sequence, uint32_t timeout_ms,
            const ChunkSink& sink);

// The answer is not looked at.
int exec(P2pConnection* conn, uint16_t code, Bytes payload, uint32_t timeout_ms);

// Joins the answer into `into`; what does not fit is dropped. `*stored` gets
// the bytes stored on success.
int query(P2pConnection* conn, uint16_t code, Bytes payload, std::span<uint8_t> into,
          size_t* stored, uint32_t timeout_ms);

// Sends without waiting: 0, or the negative result of sending.
int send_only(P2pConnection* conn, uint16_t code, Bytes payload);

// Runs `body` and turns anything it throws into a result of its own
// (KVP2P_ERR_NO_MEMORY for exhausted memory, else KVP2P_ERR_INTERNAL), so
// that nothing crosses the library's C boundary and no failure shows as a
// time-out.
int guarded(const std::function<int()>& body);

// A zeroed block of `bytes` that the caller frees with free(), or null. It
// comes from calloc unless a test set a stand-in (null: calloc again), so
// that an allocation that fails can be tried.
using BlockAllocator = void* (*)(size_t bytes);
void* allocate_list_block(size_t bytes);
void set_list_block_allocator(BlockAllocator allocator);

}  // namespace halvex::commands
