/*
 * Broadcasts one search request and gathers the distinct devices that reply. Each datagram is
 * parsed into a discovery record, copied into the client's record type, filtered by serial and
 * compared with those already kept. Two deadlines run side by side: a quiet one that each arrival
 * pushes back, and a fixed one that nothing moves. A process-wide lock is held from before the
 * socket is made until after it is destroyed.
 */
#include "corvane/lan/lan_search.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "common/devtext/ctp_search.h"
#include "common/devtext/discovery_record.h"
#include "corvane/config/client_settings.h"
#include "platform/base/net.h"

namespace corvane::lan {

namespace net = platform::net;

namespace {

// One search at a time in the whole process (see the header).
std::mutex& SearchLock() {
    // A local static is built on first use, and the language makes that step thread-safe.
    static std::mutex lock;
    return lock;
}

template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
    // Checked at compile time, so a field that shrinks breaks the build instead of overrunning the
    // copy.
    static_assert(N >= M, "a search record field is narrower than the discovery record's");
    std::memcpy(to, from, M);
    to[N - 1] = '\0';
}

CtpSearchRecord ToSearchRecord(const devtext::DiscoveryRecord& d) {
    // Zeroed first, so the bytes CopyText leaves untouched in a wider field are NUL.
    CtpSearchRecord r{};
    CopyText(r.name, d.name);
    CopyText(r.serial, d.serial);
    CopyText(r.interface_name, d.interface_name);
    CopyText(r.address, d.address);
    CopyText(r.netmask, d.netmask);
    r.ctp_port = d.ctp_port;
    r.dhcp_enabled = d.dhcp_enabled;
    CopyText(r.first_dns, d.first_dns);
    CopyText(r.second_dns, d.second_dns);
    CopyText(r.ddns_user, d.ddns_user);
    CopyText(r.ddns_password, d.ddns_password);
    CopyText(r.ddns_domain, d.ddns_domain);
    CopyText(r.mac, d.mac);
    CopyText(r.gateway, d.gateway);
    CopyText(r.version, d.version);
    r.external_port = d.external_port;
    CopyText(r.external_address, d.external_address);
    return r;
}

bool SameDevice(const CtpSearchRecord& a, const CtpSearchRecord& b) {
    // Both must match: one serial replying from two addresses gives two records.
    return std::strcmp(a.address, b.address) == 0 && std::strcmp(a.serial, b.serial) == 0;
}

// Reports the end on every way out of the search, early returns included. It holds a reference, so
// the observer must outlive it; copying is deleted because a copy would report the end twice.
class ObserverScope {
public:
    explicit ObserverScope(const std::function<void(bool)>& observer) : observer_(observer) {
        if (observer_) observer_(true);
    }
    ~ObserverScope() {
        if (observer_) observer_(false);
    }
    ObserverScope(const ObserverScope&) = delete;
    ObserverScope& operator=(const ObserverScope&) = delete;

private:
    const std::function<void(bool)>& observer_;
};

}  // namespace

bool LanSearchDevices(std::string_view serial, std::vector<CtpSearchRecord>* records,
                      const LanSearchOptions& options) {
    // Cleared before any check, so a failed search never leaves the caller with old records.
    records->clear();
    const std::string wanted(serial);
    const std::string broadcast_text =
        options.broadcast.empty() ? config::settings().lan_broadcast : options.broadcast;
    const std::optional<uint32_t> broadcast = net::parse_ipv4(broadcast_text);
    if (!broadcast) return false;

    std::lock_guard search(SearchLock());
    // Made after the lock and so destroyed before it: "false" is reported while the lock is still
    // held, and reports of two searches cannot overlap.
    ObserverScope observed(options.observer);

    net::Socket socket = net::udp_socket();
    if (!socket) return false;
    // Another program may hold the port; the replies then come to the port
    // the kernel chose, which the devices answer just as well.
    (void)net::bind_to(socket, {0, kLanSearchPort});
    const std::optional<net::Endpoint> local = net::local_endpoint(socket);
    net::set_broadcast(socket, true);

    char request[kLanDatagramBytes];
    const std::string from = net::format_ipv4(local ? local->ip : 0);
    const int32_t length =
        devtext::CtpFormatSearch(request, sizeof request, wanted.c_str(), from.c_str());
    // The request could not be formatted, so nothing has been sent.
    if (length < 0) return false;
    if (net::send_to(socket, request, static_cast<size_t>(length), {*broadcast, kLanSearchPort}) <
        0) {
        return true;  // the search ran; nobody could hear it
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(options.max_ms);
    // Steady clock times, so setting the computer's clock neither shortens nor stretches the
    // search.
    Clock::time_point quiet_end = Clock::now() + std::chrono::milliseconds(options.quiet_ms);
    const auto cancelled = [&] { return options.cancel && options.cancel->load(); };
    char datagram[kLanDatagramBytes];
    while (records->size() < options.max_records && !cancelled()) {
        const Clock::time_point now = Clock::now();
        // The nearer deadline counts: with the defaults, a datagram at 29500 ms moves the quiet
        // end to 30500 ms, but the search still stops at 30000 ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(end, quiet_end) - now);
        // The cast drops fractions, so less than 1 ms left counts as none and the loop does not
        // spin on zero waits.
        if (left.count() <= 0) break;
        // In slices, so a cancel is seen.
        const auto wait =
            options.cancel ? std::min<int64_t>(left.count(), kLanCancelLookMs) : left.count();
        const int ready = net::poll_readable(socket.fd(), static_cast<uint32_t>(wait));
        if (ready < 0) break;
        // Only this slice ran out; the top of the loop decides whether the search is over.
        if (ready == 0) continue;
        // Moved before the datagram is looked at, so even one that is no reply counts as traffic.
        quiet_end = Clock::now() + std::chrono::milliseconds(options.quiet_ms);
        net::Endpoint sender;
        const ssize_t n = net::recv_from(socket, datagram, sizeof datagram - 1, &sender);
        if (n <= 0) continue;
        devtext::DiscoveryRecord found{};
        if (!devtext::ParseDiscoveryReply(datagram, static_cast<size_t>(n),
                                          devtext::DiscoveryReader::kCameraLibrary, &found)) {
            continue;
        }
        const CtpSearchRecord record = ToSearchRecord(found);
        // Other devices may answer as well; the comparison is exact, including case.
        if (!wanted.empty() && wanted != record.serial) continue;
        if (std::any_of(records->begin(), records->end(),
                        [&](const CtpSearchRecord& r) { return SameDevice(r, record); })) {
            continue;
        }
        records->push_back(record);
    }
    return true;
}

}  // namespace corvane::lan
