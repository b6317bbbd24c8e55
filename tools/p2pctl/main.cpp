// p2pctl: a command-line probe of the link library. Starts the client side
// against a rendezvous server, connects to a device by identifier ("Local"
// + serial: LAN; "Relay" + serial: TCP only; a plain serial: hole punching,
// then TCP), prints the kind of link, and runs a named command on it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "halvex/kvp2p.h"
#include "halvex/link/client_state.h"
#include "halvex/link/link_settings.h"
#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "tools/p2pctl/command_registry.h"

namespace {

// Filled from the command line before anything starts. settings goes to the link library as a
// whole, while the other fields are used by main itself.
struct Options {
    std::string server;
    std::string probe;
    std::string user = "admin";
    std::string password = "admin";
    int link_type = -1;  // -1: from the identifier
    uint32_t hold_ms = 0;
    bool init = true;
    halvex::link::LinkSettings settings;
};

// Lists the commands from the registry, sorted by name, so a newly registered command shows up
// here without a change.
void usage() {
    std::fprintf(
        stderr,
        "usage: p2pctl [options] init\n"
        "       p2pctl [options] connect ID\n"
        "       p2pctl [options] run ID COMMAND [ARGS...]\n"
        "  ID: \"Local\" + serial (LAN), \"Relay\" + serial (TCP), serial (UDP, then TCP)\n"
        "options:\n"
        "  --server HOST          rendezvous server\n"
        "  --probe HOST           NAT probe server (the rendezvous server)\n"
        "  --rendezvous-port N    (8126)\n"
        "  --probe-port N         (3480)\n"
        "  --discovery-port N     LAN lookup port (7999)\n"
        "  --broadcast ADDR       LAN lookup address (255.255.255.255)\n"
        "  --no-upnp              no port mapping\n"
        "  --user U --password P  device login (admin/admin)\n"
        "  --type N               link type (0 LAN, 10 UDP, 11 TCP, 1 UDP then TCP)\n"
        "  --no-init              connect without starting the client side\n"
        "  --hold-ms N            keep everything up N ms before ending\n"
        "commands:\n");
    for (const auto& c : p2pctl::commands())
        std::fprintf(stderr, "  %s\n", c.usage);
}

// The identifier's prefix chooses the link, as the video control does.
int link_type_for(std::string* id) {
    // The shortest identifier taken as prefixed: five letters and a serial of four. "Local1234"
    // becomes "1234" over LAN, while "Local123", with 8 characters, stays whole and is treated as
    // a plain serial.
    constexpr size_t kPrefixedMin = 9;
    if (id->size() >= kPrefixedMin && id->rfind("Local", 0) == 0) {
        id->erase(0, 5);
        return KVP2P_LINK_TYPE_LAN;
    }
    if (id->size() >= kPrefixedMin && id->rfind("Relay", 0) == 0) {
        id->erase(0, 5);
        return KVP2P_LINK_TYPE_TCP;
    }
    return KVP2P_LINK_TYPE_UDP_OR_TCP;
}

// Names the link that came about, from KVP2pConnInfo. These constants are a different set from the
// KVP2P_LINK_TYPE_ ones, which say what kind of link to try.
const char* link_name(int mode) {
    switch (mode) {
        case KVP2P_LINK_LAN:
            return "LAN";
        case KVP2P_LINK_UDP:
            return "UDP";
        case KVP2P_LINK_TCP:
            return "TCP";
        default:
            return "?";
    }
}

// Called after the client side has started. The mapped port comes from ClientState, the rest from
// the library's NAT record.
void print_nat() {
    KVP2pNatInfo info{};
    KVP2pGetNatInfo(&info);
    std::printf("nat type %d port-step %u upnp %d differs %d mapped-port %u\n", info.nat_type,
                info.port_step, info.upnp_mapped, info.upnp_address_differs,
                halvex::link::ClientState::instance().mapped_port());
}

void hold(uint32_t ms) {
    if (ms > 0) platform::sleep_ms(ms);
}

// A complaint about the command line, then the usage: exit code 2.
int bad_usage(const std::string& complaint) {
    std::fprintf(stderr, "p2pctl: %s\n", complaint.c_str());
    usage();
    return 2;
}

// What the words after the options ask for, checked before anything starts.
// Empty when they are whole; else what is missing or wrong.
std::string check_words(const std::vector<std::string>& words, const Options& o) {
    // The tests go from the number of words to their meaning, so each index used below is known to
    // exist.
    if (words.empty()) return "no action given (init, connect or run)";
    const std::string& what = words[0];
    if (what == "init") {
        if (words.size() > 1) return "init takes no arguments";
    } else if (what == "connect") {
        if (words.size() < 2) return "connect needs a device identifier: connect ID";
        if (words.size() > 2) return "connect takes one device identifier";
    } else if (what == "run") {
        if (words.size() < 2) return "run needs a device identifier and a command: run ID COMMAND";
        if (words.size() < 3) return "run needs a command after the identifier: run ID COMMAND";
        const p2pctl::Command* c = p2pctl::find_command(words[2]);
        if (c == nullptr) return "no command \"" + words[2] + "\"";
        // The subtraction cannot wrap, as fewer than three words were turned down above. "run ID
        // ptz" has three words, so 0 arguments against a min_args of 1 gives the complaint.
        if (words.size() - 3 < c->min_args) {
            return "the command " + words[2] + " needs more arguments: " + c->usage;
        }
    } else {
        return "unknown action \"" + what + "\" (init, connect or run)";
    }
    // The init action needs a server even with --no-init, since it starts the client side
    // regardless; connect and run can do without one when --no-init is given.
    if ((o.init || what == "init") && o.server.empty()) {
        return "no rendezvous server: give --server HOST (or --no-init for a LAN link)";
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Returns the word after the option and moves i on to it, so the loop does not read it
        // again as an option. When there is none, the program ends here with code 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) std::exit(bad_usage(a + " needs a value"));
            return argv[++i];
        };
        auto port = [&]() {
            const char* text = value();
            const int p = std::atoi(text);
            // Text that is not a number becomes 0 and is refused with the other values out of
            // range; what passes fits the 16-bit cast without loss.
            if (p <= 0 || p > 65535) {
                std::exit(bad_usage(a + " needs a port from 1 to 65535, not \"" + text + "\""));
            }
            return static_cast<uint16_t>(p);
        };
        // Options for p2pctl must stand before the action. From the first plain word on everything
        // is kept as it is, so in "run ID pull 5 --audio" the last word reaches the pull command
        // and is not refused as unknown.
        if (!words.empty()) {
            words.push_back(a);  // the command's own arguments
        } else if (a == "--server") {
            o.server = value();
        } else if (a == "--probe") {
            o.probe = value();
        } else if (a == "--rendezvous-port") {
            o.settings.rendezvous_port = port();
        } else if (a == "--probe-port") {
            o.settings.probe_port = port();
        } else if (a == "--discovery-port") {
            o.settings.discovery_port = port();
        } else if (a == "--broadcast") {
            const char* text = value();
            const auto ip = platform::net::parse_ipv4(text);
            if (!ip) return bad_usage(a + " needs an IPv4 address, not \"" + text + "\"");
            o.settings.broadcast_address = *ip;
        } else if (a == "--no-upnp") {
            o.settings.upnp = false;
        } else if (a == "--user") {
            o.user = value();
        } else if (a == "--password") {
            o.password = value();
        } else if (a == "--type") {
            // A negative number acts like leaving the option out: the identifier's prefix then
            // decides.
            o.link_type = std::atoi(value());
        } else if (a == "--no-init") {
            o.init = false;
        } else if (a == "--hold-ms") {
            o.hold_ms = static_cast<uint32_t>(std::atol(value()));
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return bad_usage("unknown option \"" + a + "\"");
        } else {
            words.push_back(a);
        }
    }
    if (const std::string wrong = check_words(words, o); !wrong.empty()) return bad_usage(wrong);
    o.settings.rendezvous_host = o.server;
    o.settings.probe_host = o.probe;
    // Must come before KVP2pClientInit and KVP2pConnCreate, so that the ports and addresses given
    // are in place when they run.
    halvex::link::set_link_settings(o.settings);

    const std::string& what = words[0];
    if (o.init || what == "init") {
        // Success is 1 here, unlike KVP2pConnCreate below, where it is 0. Without --probe the host
        // is passed as null, not as an empty string.
        if (KVP2pClientInit(o.server.c_str(), o.probe.empty() ? nullptr : o.probe.c_str()) != 1) {
            std::fprintf(stderr, "p2pctl: cannot resolve the server \"%s\"\n", o.server.c_str());
            return 1;
        }
        print_nat();
    }
    int code = 0;
    if (what == "init") {
        hold(o.hold_ms);
    } else {
        std::string id = words[1];
        // Called even when --type overrides its answer, because it also strips the prefix from id:
        // with --type 11, "Local1234" still connects to "1234", but over TCP.
        const int type = link_type_for(&id);
        P2pConnection* conn = nullptr;
        const uint32_t start = platform::tick_ms();
        const int r =
            KVP2pConnCreate(o.server.c_str(), id.c_str(), o.user.c_str(), o.password.c_str(), &conn,
                            o.link_type >= 0 ? o.link_type : type);
        const uint32_t took = platform::tick_elapsed(start, platform::tick_ms());
        if (r != 0) {
            // A failed connection does not return at once: it goes on to the common end, where the
            // client side is shut down.
            std::printf("connect failed %d after %u ms\n", r, took);
            code = 1;
        } else {
            KVP2pConnInfo info{};
            KVP2pConnGetInfo(conn, &info);
            std::printf("link %s peer %s in %u ms\n", link_name(info.link_mode),
                        platform::net::Endpoint::from_sockaddr(info.peer).to_string().c_str(),
                        took);
            // Shows the link line before the command starts, which may run for long; stdout into a
            // pipe or file would otherwise hold it back.
            std::fflush(stdout);
            if (what == "run") {
                // Not null: check_words has already found this name, and commands are registered
                // before main begins.
                const p2pctl::Command* c = p2pctl::find_command(words[2]);
                code = c->run(conn, {words.begin() + 3, words.end()});
            }
            // Waits while the link is still open, after the command is done. A failed connection
            // is not held.
            hold(o.hold_ms);
            KVP2pConnDestroy(conn);
        }
    }
    std::fflush(stdout);
    // Uses the same condition as the start above, so the client side is shut down exactly when it
    // was started, and after the connection has been destroyed.
    if (o.init || what == "init") KVP2pClientDeinit();
    return code;
}
