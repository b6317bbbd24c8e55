/*
 * Answers a request with a single empty chunk of status 0, using a handler that keeps no state.
 */
#include "tools/devsim/p2p_command_handler.h"

namespace devsim {

void StatusOnlyHandler::on_command(const P2pRequest& request, P2pLinkSink& sink) {
    sink.send_answer(request, 0, {}, true);
}

std::unique_ptr<P2pCommandHandler> make_status_only_handler(const P2pLinkInfo&, P2pLinkSink&) {
    return std::make_unique<StatusOnlyHandler>();
}

}  // namespace devsim
