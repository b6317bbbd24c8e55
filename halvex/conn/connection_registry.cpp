/*
 * Keeps a process-wide table from handle to connection, under one mutex. A connection is built and
 * started before it is added, so a handle that can be found has had its receive thread started.
 * Lookups hand out shared references, and removal passes the table's own reference to the caller,
 * who then shuts the connection down outside the lock.
 */
#include "halvex/conn/connection_registry.h"

#include <mutex>
#include <new>
#include <unordered_map>

#include "halvex/conn/exception_result.h"

namespace halvex::conn {

namespace {

class Registry {
public:
    static Registry& instance() {
        // Made after the system clock, so it is torn down before it: a
        // connection still open at exit stops with a working clock.
        static Registry& registry = make();
        return registry;
    }

    void add(const P2pConnection* handle, std::shared_ptr<Connection> conn) {
        std::lock_guard lock(mutex_);
        // The table's reference keeps the object alive, so its address cannot be reused for
        // another connection while the handle is registered.
        live_.emplace(handle, std::move(conn));
    }
    std::shared_ptr<Connection> find(const P2pConnection* handle) {
        std::lock_guard lock(mutex_);
        const auto it = live_.find(handle);
        // A connection whose magic does not match is treated like an unknown handle; `remove` does
        // not test it.
        if (it == live_.end() || !it->second->magic_ok()) return nullptr;
        return it->second;
    }
    std::shared_ptr<Connection> remove(const P2pConnection* handle) {
        std::lock_guard lock(mutex_);
        const auto it = live_.find(handle);
        if (it == live_.end()) return nullptr;
        // Of two threads removing the same handle, only the first gets the connection. It is moved
        // out so that its shutdown, which joins a thread, does not hold up other lookups.
        auto conn = std::move(it->second);
        live_.erase(it);
        return conn;
    }

private:
    static Registry& make() {
        // Called only to have the clock constructed first; swapping these two lines would reverse
        // the teardown order.
        platform::SystemClock::instance();
        static Registry registry;
        return registry;
    }

    std::mutex mutex_;
    std::unordered_map<const P2pConnection*, std::shared_ptr<Connection>> live_;
};

}  // namespace

int open_connection(std::unique_ptr<LinkTransport> transport, wire::LinkMode mode,
                    const sockaddr_in& peer, P2pConnection** handle,
                    const ConnectionOptions& options) {
    try {
        auto conn = std::make_shared<Connection>(std::move(transport), mode, peer, options);
        // Taken before `conn` is moved into the table, as the pointer is empty afterwards.
        auto* made = reinterpret_cast<P2pConnection*>(conn.get());
        // Without its receive thread the link is of no use: the library
        // itself failed.
        if (!conn->start()) return KVP2P_ERR_INTERNAL;
        Registry::instance().add(made, std::move(conn));
        *handle = made;
        return KVP2P_OK;
    } catch (...) {
        return current_exception_result();
    }
}

P2pConnection* open_connection(std::unique_ptr<LinkTransport> transport, wire::LinkMode mode,
                               const sockaddr_in& peer, const ConnectionOptions& options) {
    P2pConnection* handle = nullptr;
    return open_connection(std::move(transport), mode, peer, &handle, options) == KVP2P_OK
               ? handle
               : nullptr;
}

std::shared_ptr<Connection> find_connection(const P2pConnection* handle) {
    return Registry::instance().find(handle);
}

std::shared_ptr<Connection> unregister_connection(const P2pConnection* handle) {
    return Registry::instance().remove(handle);
}

}  // namespace halvex::conn
