/*
 * Owns one peer link: its transport, the receive thread, and the tables of command and media
 * queues through which that thread's data reaches readers. start() opens command channel 0 and
 * launches the thread; open_channel and close_channel change the tables while it runs. Queues are
 * held by shared pointer and the tables are guarded by slots_mutex_, so a user keeps its queue
 * alive after the slot is emptied. The end of a link has two stages: end_link records the reason
 * and lets readers drain what is queued, while destroy closes the queues, joins the thread and
 * shuts the transport.
 */
#include "halvex/conn/connection.h"

#include <cstring>
#include <new>

#include "halvex/wire/control_header.h"
#include "platform/base/thread_start.h"

namespace halvex::conn {

namespace {
constexpr std::array<char, 4> kMagic = {'P', '2', 'P', 'T'};
}  // namespace

// A null clock in the options selects the system clock. No thread runs and no channel exists until
// start().
Connection::Connection(std::unique_ptr<LinkTransport> transport, wire::LinkMode mode,
                       const sockaddr_in& peer, const ConnectionOptions& options)
    : magic_(kMagic),
      mode_(mode),
      peer_(peer),
      clock_(options.clock ? *options.clock : platform::SystemClock::instance()),
      options_(options),
      transport_(std::move(transport)) {}

Connection::~Connection() {
    destroy();
}

bool Connection::start() {
    // Filled without the lock because the receive thread does not exist yet; it must be in place
    // before that thread starts.
    command_slots_[0] = std::make_shared<ChannelQueue>(kCommandRingBytes, kCommandMaxRecord);
    // The keep-alive schedule counts from the moment the link is handed over.
    const uint32_t started_ms = clock_.now_ms();
    return platform::TryStartThread(receive_thread_,
                                    [this, started_ms] { receive_loop(started_ms); });
}

// destroy() joins the receive thread, and a thread cannot join itself, so this tells a caller
// whether it is on that thread.
bool Connection::on_receive_thread() const {
    return std::this_thread::get_id() == receive_thread_.get_id();
}

bool Connection::magic_ok() const {
    return magic_ == kMagic;
}

void Connection::destroy() {
    // call_once makes repeated calls harmless, including the one from the destructor after an
    // explicit destroy().
    std::call_once(destroyed_, [this] {
        // The farewell goes out while the transport is still open, and only if the link has not
        // already ended.
        if (error_word() == KVP2P_LINK_UP) send_request(0, wire::command::kBye, nullptr, 0);
        // Close the queues first: that releases a receive thread blocked on a
        // full command ring and every reader.
        std::array<std::shared_ptr<ChannelQueue>, kCommandChannels> commands;
        std::array<std::shared_ptr<MediaChannel>, kMediaChannels> media;
        {
            // The tables are emptied under the lock but the queues are closed after it, so
            // slots_mutex_ is not held while waiters are woken.
            std::lock_guard lock(slots_mutex_);
            commands.swap(command_slots_);
            media.swap(media_slots_);
        }
        for (auto& q : commands) {
            if (q) q->close();
        }
        for (auto& m : media) {
            if (m) m->queue().close();
        }
        stop_.store(true);
        if (receive_thread_.joinable()) receive_thread_.join();
        {
            // The transport is closed only after the join, when the receive thread can no longer
            // use it, and under send_mutex_.
            std::lock_guard lock(send_mutex_);
            transport_->close();
        }
        // Cleared last, so magic_ok() is false once the teardown is complete.
        magic_.fill(0);
    });
}

// The index is not checked here and must lie in 0 to kCommandChannels - 1. The result is null for
// a channel that is not open, and otherwise stays usable after the slot is cleared.
std::shared_ptr<ChannelQueue> Connection::command_queue(int channel) const {
    std::lock_guard lock(slots_mutex_);
    return command_slots_[static_cast<size_t>(channel)];
}

std::shared_ptr<MediaChannel> Connection::media_channel(int channel) const {
    std::lock_guard lock(slots_mutex_);
    return media_slots_[static_cast<size_t>(channel)];
}

// Returns 1 when the channel was opened and 0 for every refusal, including a slot already in use.
// Command channels take fixed sizes and ignore ring_size and max_record.
int Connection::open_channel(int kind, int index, int ring_size, int max_record) {
    if (kind == KVP2P_COMMAND_CHANNEL) {
        if (index < 0 || index >= kCommandChannels) return 0;
        if (command_queue(index)) return 0;
        auto queue = std::make_shared<ChannelQueue>(kCommandRingBytes, kCommandMaxRecord);
        std::lock_guard lock(slots_mutex_);
        auto& slot = command_slots_[static_cast<size_t>(index)];
        // The earlier look at the slot only avoids a needless allocation; this one decides, since
        // another caller may have filled it meanwhile. end_link sets the error word under the same
        // mutex, so a queue is either in the table when end_link copies it or is refused here.
        if (error_word() != KVP2P_LINK_UP || slot) return 0;
        slot = std::move(queue);
        return 1;
    }
    if (kind == KVP2P_MEDIA_CHANNEL) {
        if (index < 0 || index >= kMediaChannels || ring_size <= 0 || max_record <= 0) return 0;
        // The signs were tested above, because a negative int would become a huge size_t in these
        // casts.
        if (!ChannelQueue::sizes_usable(static_cast<size_t>(ring_size),
                                        static_cast<size_t>(max_record))) {
            return 0;
        }
        if (media_channel(index) || error_word() != KVP2P_LINK_UP) return 0;
        std::shared_ptr<MediaChannel> channel;
        try {
            channel = std::make_shared<MediaChannel>(static_cast<size_t>(ring_size),
                                                     static_cast<size_t>(max_record));
        } catch (const std::bad_alloc&) {
            // The ring size comes from the caller, so a failed allocation counts as a refusal
            // instead of an exception.
            return 0;
        }
        std::lock_guard lock(slots_mutex_);
        auto& slot = media_slots_[static_cast<size_t>(index)];
        if (error_word() != KVP2P_LINK_UP || slot) return 0;
        slot = std::move(channel);
        return 1;
    }
    return 0;
}

int Connection::close_channel(int kind, int index) {
    if (kind == KVP2P_COMMAND_CHANNEL) {
        if (index < 0 || index >= kCommandChannels) return 0;
        std::shared_ptr<ChannelQueue> queue;
        {
            std::lock_guard lock(slots_mutex_);
            // Taking the pointer out first frees the slot for reopening. Closing an empty slot
            // also returns 1; only a bad index or kind gives 0.
            queue.swap(command_slots_[static_cast<size_t>(index)]);
        }
        if (queue) queue->close();
        return 1;
    }
    if (kind == KVP2P_MEDIA_CHANNEL) {
        if (index < 0 || index >= kMediaChannels) return 0;
        std::shared_ptr<MediaChannel> channel;
        {
            std::lock_guard lock(slots_mutex_);
            channel.swap(media_slots_[static_cast<size_t>(index)]);
        }
        if (channel) channel->queue().close();
        return 1;
    }
    return 0;
}

int Connection::get_info(KVP2pConnInfo* info) const {
    constexpr int kInfoResult = 201;
    if (info == nullptr) return KVP2P_ERR_BAD_ARGUMENT;
    info->error = error_word();
    // Decided on the value just reported, so the fields agree with it. After the link has ended,
    // link_mode and peer keep what the caller had there, and the return value is the same, so the
    // caller must look at error.
    if (info->error == KVP2P_LINK_UP) {
        info->link_mode = static_cast<int>(mode_);
        info->peer = peer_;
    }
    return kInfoResult;
}

void* Connection::user_data() const {
    std::lock_guard lock(callback_mutex_);
    return callback_user_;
}

int Connection::set_event_callback(KVP2pEventCallback callback, void* user) {
    if (error_word() != KVP2P_LINK_UP) return KVP2P_ERR_LINK_BROKEN;
    // Callback and user pointer change under one lock, so that a reader holding it does not get a
    // new function with an old pointer.
    std::lock_guard lock(callback_mutex_);
    callback_ = callback;
    callback_user_ = user;
    return KVP2P_OK;
}

void Connection::end_link(int error_word) {
    std::array<std::shared_ptr<ChannelQueue>, kCommandChannels> commands;
    std::array<std::shared_ptr<MediaChannel>, kMediaChannels> media;
    {
        std::lock_guard lock(slots_mutex_);
        int expected = KVP2P_LINK_UP;
        // Only the first reason is kept: the exchange works only while the word is still
        // KVP2P_LINK_UP, so a later call leaves it unchanged.
        error_word_.compare_exchange_strong(expected, error_word);
        // The tables are copied, not swapped as in destroy(), so channels stay open and readers
        // can still take what was queued before the end.
        commands = command_slots_;
        media = media_slots_;
    }
    for (auto& q : commands) {
        if (q) q->finish();
    }
    for (auto& m : media) {
        if (m) m->queue().finish();
    }
}

// Each counter is loaded on its own, so the values may come from slightly different moments while
// the thread runs.
ConnectionStats Connection::stats() const {
    ConnectionStats s;
    s.receive_rounds = receive_rounds_.load();
    s.keep_alives_sent = keep_alives_sent_.load();
    s.packets_dropped = packets_dropped_.load();
    s.events_dropped = events_dropped_.load();
    s.bytes_skipped = bytes_skipped_.load();
    return s;
}

}  // namespace halvex::conn
