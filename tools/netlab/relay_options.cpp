/*
 * Turns the command-line arguments into the relay's settings. The list is walked once, and each
 * value goes through a small strict parser that writes its result only on success. Impairment
 * flags are looked up in a table of setters, so one entry serves the plain form and the up- and
 * down- forms. Settings land directly in the caller's options as they are read, so a repeated flag
 * keeps its last value, and after a failure the options may be half filled and must not be used.
 */
#include "tools/netlab/relay_options.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace netlab {
namespace {

namespace net = platform::net;

// Signs are refused up front because strtoull accepts "-1" and wraps it to a huge number. With max
// 65535, "70000" fails on the range and "10x" fails because parsing stops at the x.
bool parse_u32(const std::string& text, uint32_t max, uint32_t* out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    // strtoull reports overflow only through errno, and an error left by an earlier call would
    // reject a good number.
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno || *end || v > max) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool parse_probability(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // Written as a negated range test so that NaN, which strtod accepts as "nan", fails too.
    if (*end || !(v >= 0.0 && v <= 1.0)) return false;
    *out = v;
    return true;
}

bool parse_endpoint(const std::string& text, net::Endpoint* out) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    auto ip = net::parse_ipv4(text.substr(0, colon));
    uint32_t port = 0;
    // Port 0 passes here because a listening endpoint may use it; the target is checked for it
    // separately.
    if (!ip || !parse_u32(text.substr(colon + 1), 65535, &port)) return false;
    *out = {*ip, static_cast<uint16_t>(port)};
    return true;
}

}  // namespace

// The defaults quoted here are plain text and have to be kept in step with the initialisers in
// RelayConfig and RelayOptions.
const char* relay_usage() {
    return "usage: netlab-relay --udp|--tcp --target ADDR:PORT [options]\n"
           "  --listen ADDR:PORT      where to listen (default 127.0.0.1:0, any free port)\n"
           "  --max-seconds N         end after N seconds (default 60, at most 86400)\n"
           "  --seed N                seed of the random decisions (default 1)\n"
           "  --delay-ms N            delay of both directions\n"
           "  --jitter-ms N           uniform jitter of +-N ms\n"
           "  --loss P                loss probability, 0 to 1 (UDP only)\n"
           "  --dup P                 duplication probability (UDP only)\n"
           "  --reorder P             probability that a datagram is overtaken by the next (UDP "
           "only)\n"
           "  --reorder-hold-ms N     longest wait for that next datagram (default 100)\n"
           "  --rate-kbps N           rate limit in kbit/s (0: none)\n"
           "  --up-<flag> / --down-<flag>  any of the flags above for one direction only\n"
           "                          (up: clients to target, down: target to clients)\n"
           "  --udp-idle-seconds N    forget a client mapping after N idle seconds (default 60)\n"
           "  --max-sessions N        client mappings or connections at once (default 256)\n"
           "Prints LISTEN=ADDR:PORT when ready and the counters (KEY=VALUE) when it ends.\n"
           "TCP is delayed, jittered and throttled, never lost or reordered: the kernel's TCP\n"
           "below the relay has already recovered every segment.\n";
}

bool parse_relay_args(const std::vector<std::string>& args, RelayOptions* options,
                      std::string* error) {
    RelayConfig& c = options->config;
    bool have_protocol = false, have_target = false;

    using Setter = std::function<bool(Impairment&, const std::string&)>;
    // Keys carry neither the leading dashes nor a direction; the caller picks the direction by the
    // Impairment it passes in.
    const std::map<std::string, Setter> impairment_flags = {
        {"delay-ms",
         [](Impairment& i, const std::string& v) { return parse_u32(v, 600000, &i.delay_ms); }},
        {"jitter-ms",
         [](Impairment& i, const std::string& v) { return parse_u32(v, 600000, &i.jitter_ms); }},
        {"loss", [](Impairment& i, const std::string& v) { return parse_probability(v, &i.loss); }},
        {"dup",
         [](Impairment& i, const std::string& v) { return parse_probability(v, &i.duplicate); }},
        {"reorder",
         [](Impairment& i, const std::string& v) { return parse_probability(v, &i.reorder); }},
        {"reorder-hold-ms",
         [](Impairment& i, const std::string& v) {
             return parse_u32(v, 600000, &i.reorder_hold_ms);
         }},
        {"rate-kbps",
         [](Impairment& i, const std::string& v) { return parse_u32(v, 100000000, &i.rate_kbps); }},
    };

    auto bad = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--udp" || flag == "--tcp") {
            c.protocol = flag == "--udp" ? RelayProtocol::kUdp : RelayProtocol::kTcp;
            have_protocol = true;
            continue;
        }
        if (flag.rfind("--", 0) != 0) return bad("unexpected argument '" + flag + "'");
        // The next argument is taken as the value whatever it looks like: "--loss --tcp" fails as
        // a bad loss value.
        if (i + 1 >= args.size()) return bad(flag + " needs a value");
        const std::string& value = args[++i];
        const std::string name = flag.substr(2);
        bool ok = true;
        uint32_t number = 0;
        if (name == "listen") {
            ok = parse_endpoint(value, &c.listen);
        } else if (name == "target") {
            ok = parse_endpoint(value, &c.target) && c.target.port != 0;
            have_target = true;
        } else if (name == "max-seconds") {
            ok = parse_u32(value, kRelayMaxSeconds, &options->max_seconds) &&
                 options->max_seconds > 0;
        } else if (name == "seed") {
            char* end = nullptr;
            errno = 0;
            // The seed uses all 64 bits, so it cannot go through parse_u32 and repeats its checks
            // here.
            c.seed = std::strtoull(value.c_str(), &end, 10);
            ok = !value.empty() && value[0] != '-' && !*end && !errno;
        } else if (name == "udp-idle-seconds") {
            ok = parse_u32(value, kRelayMaxSeconds, &number) && number > 0;
            // The largest accepted value, 86400 seconds, gives 86400000 ms, which still fits in 32
            // bits.
            c.udp_idle_ms = number * 1000;
        } else if (name == "max-sessions") {
            ok = parse_u32(value, 65536, &c.max_sessions) && c.max_sessions > 0;
        } else if (auto it = impairment_flags.find(name); it != impairment_flags.end()) {
            // Sets both directions, so order matters: "--loss 0.1 --up-loss 0" leaves loss only on
            // the way down, while the reverse order gives both directions 0.1.
            ok = it->second(c.up, value) && it->second(c.down, value);
        } else if (name.rfind("up-", 0) == 0 && impairment_flags.count(name.substr(3))) {
            // The lookup after stripping the prefix ("up-delay-ms" becomes "delay-ms") sends names
            // such as "up-foo" on to the unknown-flag error and keeps at() from throwing.
            ok = impairment_flags.at(name.substr(3))(c.up, value);
        } else if (name.rfind("down-", 0) == 0 && impairment_flags.count(name.substr(5))) {
            ok = impairment_flags.at(name.substr(5))(c.down, value);
        } else {
            return bad("unknown flag " + flag);
        }
        if (!ok) return bad("bad value for " + flag + ": '" + value + "'");
    }
    // Checked after the loop so that the flags may come in any order.
    if (!have_protocol) return bad("give --udp or --tcp");
    if (!have_target) return bad("give --target ADDR:PORT");
    return true;
}

}  // namespace netlab
