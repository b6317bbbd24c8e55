// rendezvous: the rendezvous server (TCP) and the NAT probe server (UDP, two
// addresses) for tests and for trying the client by hand. Runs until SIGINT
// or SIGTERM, or for --max-seconds.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "tools/rendezvous/probe_service.h"
#include "tools/rendezvous/rendezvous_service.h"

namespace {

// The type that a signal handler may portably write; the main loop polls it.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag. Joining threads or printing isn't allowed in a signal handler, so the
// shutdown itself runs at the end of main.
void on_signal(int) {
    g_stop = 1;
}

// Goes to stderr, so that a script reading the ports from stdout doesn't get this text mixed in.
void usage() {
    std::fprintf(stderr,
                 "usage: rendezvous [options]\n"
                 "  --bind ADDR          rendezvous address (0.0.0.0)\n"
                 "  --port N             rendezvous TCP port (8126; 0 = ephemeral, printed)\n"
                 "  --probe ADDR         first NAT probe address (the bind address)\n"
                 "  --probe2 ADDR        second NAT probe address (none)\n"
                 "  --probe-port N       NAT probe UDP port (3480; 0 = ephemeral)\n"
                 "  --no-probe           no NAT probe server\n"
                 "  --probe-silent       read probes, answer none\n"
                 "  --fault F            silent | close | wrong-command | refuse\n"
                 "  --refuse-status N    status of --fault refuse (5)\n"
                 "  --device-wait MS     how long a device may take to accept (5000)\n"
                 "  --log                a line per registration and request\n"
                 "  --max-seconds N      end after N seconds (0 = run until a signal)\n");
}

// On an unknown name it returns false and leaves `*fault` as it was. strcmp gives 0 for equal
// strings, hence the negations.
bool parse_fault(const char* name, rendezvous::ServerFault* fault) {
    using rendezvous::ServerFault;
    if (!std::strcmp(name, "silent"))
        *fault = ServerFault::kSilent;
    else if (!std::strcmp(name, "close"))
        *fault = ServerFault::kClose;
    else if (!std::strcmp(name, "wrong-command"))
        *fault = ServerFault::kWrongCommand;
    else if (!std::strcmp(name, "refuse"))
        *fault = ServerFault::kRefuse;
    else
        return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    rendezvous::RendezvousConfig config;
    rendezvous::ProbeConfig probe;
    bool probe_on = true;
    // Needed because address1 has a default that isn't empty, so its value can't tell whether
    // --probe was given.
    bool probe_address_given = false;
    long max_seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves `i` onto it, so the loop's own increment
        // steps past it. With "--port 9000" at 1 and 2, `i` becomes 2 here and the next option is
        // read at 3. A missing value ends the program with status 2, as other usage errors do.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--bind") {
            config.bind_address = value();
        } else if (a == "--port") {
            config.port = static_cast<uint16_t>(std::atoi(value()));
        } else if (a == "--probe") {
            probe.address1 = value();
            probe_address_given = true;
        } else if (a == "--probe2") {
            probe.address2 = value();
        } else if (a == "--probe-port") {
            probe.port = static_cast<uint16_t>(std::atoi(value()));
        } else if (a == "--no-probe") {
            probe_on = false;
        } else if (a == "--probe-silent") {
            probe.silent = true;
        } else if (a == "--fault") {
            if (!parse_fault(value(), &config.fault)) {
                usage();
                return 2;
            }
        } else if (a == "--refuse-status") {
            config.refuse_status = static_cast<uint8_t>(std::atoi(value()));
        } else if (a == "--device-wait") {
            config.device_answer_ms = static_cast<uint32_t>(std::atoi(value()));
        } else if (a == "--log") {
            config.log_events = true;
        } else if (a == "--max-seconds") {
            max_seconds = std::atol(value());
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }
    // Done after the loop, so that --bind counts even when it comes late on the command line.
    if (!probe_address_given) probe.address1 = config.bind_address;
    // Installed before the servers start: a signal during start-up then sets the flag, and the
    // loop below ends at once into the normal shutdown.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    std::string error;
    rendezvous::RendezvousService server(config);
    if (!server.start(&error)) {
        std::fprintf(stderr, "rendezvous: %s\n", error.c_str());
        return 1;
    }
    // Prints the port really bound, which is how a caller that passed --port 0 learns it.
    std::printf("rendezvous port %u\n", server.endpoint().port);
    // Built even with --no-probe, so the stop() at the end needs no condition; a service that was
    // never started has no thread to join.
    rendezvous::ProbeService probes(probe);
    if (probe_on) {
        if (!probes.start(&error)) {
            std::fprintf(stderr, "rendezvous: %s\n", error.c_str());
            return 1;
        }
        std::printf("probe %s %s\n", probes.endpoint1().to_string().c_str(),
                    probes.endpoint2().to_string().c_str());
    }
    // Output to a pipe is held back in a buffer, and a parent process waiting for the port lines
    // would otherwise not see them while the loop runs.
    std::fflush(stdout);
    // Taken once the servers are up, so --max-seconds doesn't include their start.
    const uint32_t start = platform::tick_ms();
    while (!g_stop) {
        // Zero or less means no limit. A value of 2 ends the loop at the first check after 2000
        // ms, so up to about one sleep late.
        if (max_seconds > 0 &&
            platform::tick_elapsed(start, platform::tick_ms()) >= max_seconds * 1000u) {
            break;
        }
        platform::sleep_ms(100);
    }
    probes.stop();
    server.stop();
    return 0;
}
