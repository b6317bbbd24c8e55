/*
 * Sends one request datagram to a device and waits for its answer until a deadline. The request
 * goes out once and is not repeated. The first datagram from the device's address settles the
 * result, even when it does not decode.
 */
#include "halvex/link/lan_request.h"

#include "halvex/link/setup_results.h"
#include "platform/base/clock.h"

namespace halvex::link {

namespace net = platform::net;

namespace {
constexpr size_t kAnswerBuffer = 1500;
}  // namespace

LanAnswerResult ask_device_on_lan(net::Endpoint device, std::span<const uint8_t> request,
                                  const LinkTimings& timings) {
    LanAnswerResult out;
    // Preset, so that each early return below reports no answer.
    out.result = setup_result::kNoAnswer;
    net::Socket s = net::udp_socket();
    if (!s || net::bind_to(s, {0, 0}) < 0) return out;
    if (net::send_to(s, request.data(), request.size(), device) < 0) return out;
    const uint32_t start = platform::tick_ms();
    for (;;) {
        // The remaining time is counted from the start, so datagrams from other hosts cannot
        // stretch the wait.
        const uint32_t spent = platform::tick_elapsed(start, platform::tick_ms());
        if (spent >= timings.lan_answer_ms) return out;
        if (net::poll_readable(s.fd(), timings.lan_answer_ms - spent) != 1) return out;
        uint8_t buffer[kAnswerBuffer];
        net::Endpoint from;
        const ssize_t n = net::recv_from(s, buffer, sizeof buffer, &from);
        // The address alone is compared, so the device may answer from another port.
        if (n < 0 || from.ip != device.ip) continue;
        out.result =
            wire::read_setup_answer({buffer, static_cast<size_t>(n)}, wire::command::kLanConnect,
                                    wire::decode_lan_connect_answer, &out.answer);
        return out;
    }
}

}  // namespace halvex::link
