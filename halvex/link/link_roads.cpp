// Steps that more than one road takes.
#include "halvex/link/link_roads.h"

#include "halvex/conn/tcp_transport.h"
#include "halvex/link/punch_check.h"
#include "halvex/link/setup_results.h"
#include "halvex/link/tcp_open.h"
#include "halvex/wire/link_packets.h"

namespace halvex::link {

// Takes ownership of `listener`, so an early return closes it. `out.mode` is left alone, because
// each road sets its own before the call.
void finish_by_tcp_open(const LinkRequest& request, ClientState& state,
                        const LinkSettings& settings, const wire::SessionId& session,
                        const wire::CandidateList& candidates, platform::net::Socket listener,
                        uint16_t port, LinkOutcome& out) {
    const auto punch =
        wire::encode_punch_packet(session, request.device_id, request.user, request.password);
    if (!punch) {
        out.result = setup_result::kBadReply;
        return;
    }
    const PunchCheck check(session, candidates, request.device_id, request.password);
    // Kept in a local for the whole call, because the opening step gets only the raw pointer.
    const auto incoming = state.incoming();
    TcpOpenResult link =
        tcp_simultaneous_open(std::move(listener), port, check, *punch, incoming.get(), settings);
    out.result = link.result;
    // On failure `out` gets the result code alone; its peer and transport stay as they were.
    if (link.result != 0) return;
    out.peer = link.peer.to_sockaddr();
    out.transport = std::make_unique<conn::TcpTransport>(std::move(link.link));
}

}  // namespace halvex::link
