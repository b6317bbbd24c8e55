// One open link to one device: its channels, its receive thread and the
// operations behind the exported connection functions (which return their
// result codes unchanged).
//
// Threads: the receive thread (started by `start`, stopped and joined by
// `destroy`) reads the link, answers nothing but keeps it alive, and hands
// packets to the channels and device events to the callback. It waits for
// room only in a command channel (answers are never dropped); a frame that
// finds its media channel full is dropped, so a device that streams while
// its caller waits for an answer cannot hold the answer up behind frames the
// caller has not read. Caller threads send commands and read the channels.
// Locks: `slots_mutex_` guards the channel slots and the error word's
// transitions (never held while waiting); `send_mutex_` makes every packet
// one whole send, so keep-alives and commands from several threads never
// interleave; each queue has its own.
// A channel's queue is shared between its slot and the threads inside it, so
// closing a channel wakes them and frees the queue only when the last leaves.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "halvex/conn/channel_queue.h"
#include "halvex/conn/keep_alive.h"
#include "halvex/conn/link_transport.h"
#include "halvex/conn/media_channel.h"
#include "halvex/kvp2p.h"
#include "halvex/wire/connection_word.h"
#include "halvex/wire/stream_framer.h"
#include "platform/base/clock.h"

namespace halvex::conn {

inline constexpr int kCommandChannels = KVP2P_COMMAND_CHANNELS;
inline constexpr int kMediaChannels = KVP2P_MEDIA_CHANNELS;
inline constexpr size_t kCommandRingBytes = 6000;
inline constexpr size_t kCommandMaxRecord = 1500;

// The record header of an answer on a command channel: its sequence, the
// device's status, and a word with the last-chunk bit and the command code.
struct AnswerRecord {
    uint32_t sequence = 0;
    uint16_t command = 0;
    int32_t status = 0;
    bool last = false;

    // An answer counts for a request only with both its sequence and its
    // command code.
    bool answers(uint32_t request_sequence, uint16_t request_command) const {
        return sequence == request_sequence && command == request_command;
    }
};
RecordHeader record_of(const AnswerRecord& answer);
AnswerRecord answer_of(const RecordHeader& record);

struct ConnectionOptions {
    platform::Clock* clock = nullptr;  // the system clock when null
    uint32_t wait_step_ms = 100;       // how long one read waits; bounds the stop delay
    uint32_t keep_alive_interval_ms = KeepAlive::kIntervalMs;
    uint32_t link_loss_ms = KeepAlive::kLossMs;
};

struct ConnectionStats {
    uint64_t receive_rounds = 0;
    uint64_t keep_alives_sent = 0;
    uint64_t packets_dropped = 0;  // for closed or unknown channels, or refused by a queue
    uint64_t events_dropped = 0;   // given to a callback but too short to carry a code
    uint64_t bytes_skipped = 0;    // bytes that began no packet
};

class Connection {
public:
    Connection(std::unique_ptr<LinkTransport> transport, wire::LinkMode mode,
               const sockaddr_in& peer, const ConnectionOptions& options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens command channel 0 and starts the receive thread; false when the
    // system refused the thread.
    [[nodiscard]] bool start();
    // Sends a bye, closes every channel, stops and joins the receive thread
    // and closes the link. Runs once; later calls do nothing.
    void destroy();
    bool on_receive_thread() const;
    bool magic_ok() const;

    int open_channel(int kind, int index, int ring_size, int max_record);
    int close_channel(int kind, int index);
    int get_info(KVP2pConnInfo* info) const;
    void* user_data() const;
    int set_event_callback(KVP2pEventCallback callback, void* user);

    int get_frame(int channel, P2pFrameInfo* info, uint32_t timeout_ms);
    int release_frame(int channel, const P2pFrameInfo* info);

    int send_command(int channel, uint16_t command, const void* data, uint32_t length);
    int recv_response(int channel, const char** data, unsigned int* length, int* more,
                      uint32_t timeout_ms);
    int release_response(int channel, const char* data);
    int recv_status(int channel, uint32_t timeout_ms);
    int command_with_callback(int channel, uint16_t command, const void* data, uint32_t length,
                              KVP2pResponseCallback callback, void* user, uint32_t timeout_ms);
    int query(int channel, uint16_t command, const void* data, uint32_t data_length, void* buffer,
              unsigned int* length, uint32_t timeout_ms);

    // One answer chunk, with the sequence of the request it answers; for the
    // device command functions, which match chunks to their request and
    // measure their time-outs on the connection's clock. 1 a chunk (it stays
    // queued until release_response(channel, data)); 0 nothing within
    // `timeout_ms`; -107 the link ended with nothing queued; -202, -203.
    struct AnswerChunk {
        uint32_t sequence = 0;
        uint16_t command = 0;  // the command code the device gave the answer
        int32_t status = 0;
        bool last = false;
        const char* data = nullptr;
        size_t length = 0;
    };
    int take_answer(int channel, AnswerChunk* chunk, uint32_t timeout_ms);
    platform::Clock& clock() const { return clock_; }
    uint32_t wait_step_ms() const { return options_.wait_step_ms; }

    int error_word() const { return error_word_.load(std::memory_order_acquire); }
    ConnectionStats stats() const;

private:
    std::shared_ptr<ChannelQueue> command_queue(int channel) const;
    std::shared_ptr<MediaChannel> media_channel(int channel) const;
    // Sends one packet: header, then the payload; the sequence number is the
    // connection's next one. Returns it + 1, or -107.
    int send_request(int channel, uint16_t command, const void* data, uint32_t length);
    int send_whole(std::span<const ConstBytes> pieces);
    // Sets the error word (the first reason stays) and lets readers of empty
    // queues return.
    void end_link(int error_word);

    void receive_loop(uint32_t started_ms);
    void dispatch(const wire::FramedPacket& packet, KeepAlive& keep_alive);
    void dispatch_control(const wire::FramedPacket& packet, KeepAlive& keep_alive);
    void dispatch_media(const wire::FramedPacket& packet);

    std::array<char, 4> magic_;
    const wire::LinkMode mode_;
    const sockaddr_in peer_;
    platform::Clock& clock_;
    const ConnectionOptions options_;
    std::unique_ptr<LinkTransport> transport_;

    mutable std::mutex slots_mutex_;
    std::array<std::shared_ptr<ChannelQueue>, kCommandChannels> command_slots_;
    std::array<std::shared_ptr<MediaChannel>, kMediaChannels> media_slots_;
    std::atomic<int> error_word_{KVP2P_LINK_UP};

    mutable std::mutex callback_mutex_;
    KVP2pEventCallback callback_ = nullptr;
    void* callback_user_ = nullptr;

    std::mutex send_mutex_;
    uint32_t next_sequence_ = 0;  // guarded by send_mutex_

    wire::StreamFramer framer_;  // receive thread only
    std::thread receive_thread_;
    std::atomic<bool> stop_{false};
    std::once_flag destroyed_;

    std::atomic<uint64_t> receive_rounds_{0};
    std::atomic<uint64_t> keep_alives_sent_{0};
    std::atomic<uint64_t> packets_dropped_{0};
    std::atomic<uint64_t> events_dropped_{0};
    std::atomic<uint64_t> bytes_skipped_{0};
};

}  // namespace halvex::conn
