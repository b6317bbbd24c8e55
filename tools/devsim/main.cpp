// devsim: a simulated device for tests, benchmarks and trying the client by
// hand. Runs until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "tools/devsim/ctp_service.h"
#include "tools/devsim/discovery_service.h"
#include "tools/devsim/file_service.h"
#include "tools/devsim/media_service.h"
#include "tools/devsim/p2p_answer_options.h"
#include "tools/devsim/p2p_answers.h"
#include "tools/devsim/p2p_options.h"
#include "tools/devsim/p2p_service.h"
#include "tools/devsim/talk_options.h"
#include "tools/devsim/talk_sink.h"
#include "tools/devsim/update_service.h"

namespace {

// Both signal handlers only set a flag. The loop at the end of main does the work, since printing
// or taking locks is not allowed inside a signal handler.
volatile std::sig_atomic_t g_stop = 0;
// A flag and not a count: several SIGUSR1 signals between two passes of the main loop raise one
// event.
volatile std::sig_atomic_t g_raise_event = 0;

void on_signal(int) {
    g_stop = 1;
}

// SIGUSR1 raises a device event on every P2P link (codes 1, 2, 3 in turn).
void on_event_signal(int) {
    g_raise_event = 1;
}

// Prints to stderr, so that the port lines on stdout stay free of it. The P2P, answer and talk
// options are described by the modules that parse them, and their texts follow this one.
void usage() {
    std::fprintf(stderr,
                 "usage: devsim [options]\n"
                 "  --bind ADDR            CTP service address (127.0.0.1)\n"
                 "  --ctp-port N           CTP port (8001; 0 = ephemeral, printed)\n"
                 "  --no-ctp               no CTP service\n"
                 "  --user U --password P  login (admin/admin)\n"
                 "  --rights N             rights of a login (3)\n"
                 "  --attach-id ID         client id accepted by attachclt\n"
                 "  --serial SN --name N   identity\n"
                 "  --commands FILE        extra canned replies\n"
                 "  --fault F              silence | silent-keepalive | split | double | oversize\n"
                 "                         | stop-reading\n"
                 "  --notify-every MS      push an alarm NOTIFY every MS\n"
                 "  --call-home H:P        open a link to the client at H:P\n"
                 "  --discovery            answer LAN searches on UDP\n"
                 "  --discovery-bind ADDR  responder address (0.0.0.0)\n"
                 "  --discovery-port N     responder port (7999)\n"
                 "  --discovery-ip ADDR    the \"ip\" key of replies\n"
                 "  --devices N            simulated devices answering (1)\n"
                 "  --duplicates           answer every search twice\n"
                 "  --answer-all           answer HELO for other serial numbers too\n"
                 "  --reply-delay MS       wait before each reply\n"
                 "  --update-service       firmware update service after \"exit\"/\"quit\"\n"
                 "  --update-fault F       absent | no-answer | refuse-probe | refuse-file |\n"
                 "                         refuse-cmd | chatty\n"
                 "  --clip FILE            H.264 Annex-B clip: media and file sessions\n"
                 "  --send-interval MS     pause between video frames (40)\n"
                 "  --media-udp-port N     UDP port of media requests (the CTP port)\n"
                 "  --multicast G:P        multicast group and port (239.77.0.1:17001)\n");
    std::fputs(devsim::p2p_usage(), stderr);
    std::fputs(devsim::p2p_answer_usage(), stderr);
    std::fputs(devsim::talk_usage(), stderr);
}

// Turns the word after "--fault" into its flag. The result 0 means an unknown word, which main
// treats as a usage error. The flags are OR-ed together, so "--fault split --fault double" sets
// both.
uint32_t parse_fault(const char* name) {
    if (!std::strcmp(name, "silence")) return devsim::kFaultSilence;
    if (!std::strcmp(name, "silent-keepalive")) return devsim::kFaultSilentKeepAlive;
    if (!std::strcmp(name, "split")) return devsim::kFaultSplitWrites;
    if (!std::strcmp(name, "double")) return devsim::kFaultDoubleNotify;
    if (!std::strcmp(name, "oversize")) return devsim::kFaultOversizeNotify;
    if (!std::strcmp(name, "stop-reading")) return devsim::kFaultStopReading;
    return 0;
}

// Works like parse_fault, but for the update service's own set of flags. These go into
// update_config.faults, not into config.faults.
uint32_t parse_update_fault(const char* name) {
    if (!std::strcmp(name, "absent")) return devsim::kUpdateAbsent;
    if (!std::strcmp(name, "no-answer")) return devsim::kUpdateNoAnswer;
    if (!std::strcmp(name, "refuse-probe")) return devsim::kUpdateRefuseProbe;
    if (!std::strcmp(name, "refuse-file")) return devsim::kUpdateRefuseFile;
    if (!std::strcmp(name, "refuse-cmd")) return devsim::kUpdateRefuseCommand;
    if (!std::strcmp(name, "chatty")) return devsim::kUpdateChatty;
    return 0;
}

}  // namespace

// Reads the options, starts the chosen services in the order their ports depend on each other,
// then waits for a signal and stops them. The exit code is 2 for a bad command line, 1 when a
// service cannot load or start, and 0 after a signal.
int main(int argc, char** argv) {
    devsim::DeviceConfig config;
    devsim::UpdateConfig update_config;
    devsim::MediaConfig media_config;
    devsim::P2pConfig p2p_config;
    devsim::TalkConfig talk_config;
    devsim::P2pAnswerConfig answer_config;
    bool ctp = true;
    bool update = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Hands out the argument after the current option and moves i past it, so an option must
        // call it just once. The next argument is taken as it stands, even when it begins with
        // "--". With none left, the process ends here with code 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--bind") {
            config.bind_address = value();
        } else if (a == "--ctp-port") {
            // atoi gives 0 for text that is not a number, and 0 asks for an ephemeral port.
            config.ctp_port = static_cast<uint16_t>(std::atoi(value()));
        } else if (a == "--no-ctp") {
            ctp = false;
        } else if (a == "--user") {
            config.user = value();
        } else if (a == "--password") {
            config.password = value();
        } else if (a == "--rights") {
            config.rights = std::atoi(value());
        } else if (a == "--attach-id") {
            config.attach_id = value();
        } else if (a == "--serial") {
            config.serial = value();
        } else if (a == "--name") {
            config.name = value();
        } else if (a == "--commands") {
            config.commands_file = value();
        } else if (a == "--fault") {
            const uint32_t f = parse_fault(value());
            // No flag has the value 0, so 0 can stand for an unknown word.
            if (!f) {
                usage();
                return 2;
            }
            config.faults |= f;
        } else if (a == "--notify-every") {
            config.notify_every_ms = static_cast<uint32_t>(std::atoi(value()));
        } else if (a == "--call-home") {
            config.call_home = value();
        } else if (a == "--discovery") {
            config.discovery = true;
        } else if (a == "--discovery-bind") {
            config.discovery_bind = value();
        } else if (a == "--discovery-port") {
            config.discovery_port = static_cast<uint16_t>(std::atoi(value()));
        } else if (a == "--discovery-ip") {
            config.discovery_ip = value();
        } else if (a == "--devices") {
            config.discovery_devices = std::atoi(value());
        } else if (a == "--duplicates") {
            config.discovery_duplicates = true;
        } else if (a == "--answer-all") {
            config.discovery_answer_all = true;
        } else if (a == "--reply-delay") {
            config.discovery_delay_ms = static_cast<uint32_t>(std::atoi(value()));
        } else if (a == "--clip") {
            // The one clip serves the media sessions and the file sessions, and also the P2P live
            // picture when the answer options name no clip of their own.
            media_config.clip_path = value();
        } else if (a == "--send-interval") {
            media_config.send_interval_ms = static_cast<uint32_t>(std::atoi(value()));
        } else if (a == "--media-udp-port") {
            // Kept signed: the media service takes a negative number as "use the CTP port" and 0
            // as "any free port".
            media_config.udp_port = std::atoi(value());
        } else if (a == "--multicast") {
            uint32_t ip;
            uint16_t port;
            const std::string text = value();
            // The whole text is checked here, so the group cut out below comes from a valid
            // address and port. The parsed ip is not used further, because the media service keeps
            // the group as text for its replies.
            if (!devsim::parse_endpoint(text, &ip, &port)) {
                usage();
                return 2;
            }
            media_config.multicast_group = text.substr(0, text.find(':'));
            media_config.multicast_port = port;
        } else if (a == "--update-service") {
            update = true;
        } else if (a == "--update-fault") {
            const uint32_t f = parse_update_fault(value());
            if (!f) {
                usage();
                return 2;
            }
            update_config.faults |= f;
        } else if (const int p2p = devsim::parse_p2p_option(a, value, &p2p_config); p2p != 0) {
            // The three option parsers in this chain share one convention: 0 means the option is
            // not theirs and the next parser is asked, a negative result is a usage error, and a
            // positive one means the option was taken. They get `value` so that they can consume
            // the argument after the option.
            if (p2p < 0) {
                usage();
                return 2;
            }
        } else if (const int answers = devsim::parse_p2p_answer_option(a, value, &answer_config);
                   answers != 0) {
            if (answers < 0) {
                usage();
                return 2;
            }
        } else if (const int t = devsim::parse_talk_option(a, value, &talk_config); t != 0) {
            if (t < 0) {
                usage();
                return 2;
            }
        } else {
            // No parser knew the option. This also covers requests such as "--help", which
            // therefore end with code 2.
            usage();
            return 2;
        }
    }
    // The P2P side shares the identity, login and device count of the other services. They are
    // copied after the loop, so the order of the options on the command line does not matter.
    p2p_config.serial = config.serial;
    p2p_config.user = config.user;
    p2p_config.password = config.password;
    p2p_config.devices = config.discovery_devices;
    // The requested port for now. If it is 0, the port really bound replaces it once the P2P
    // service has started.
    if (p2p_config.enabled) config.p2p_port = p2p_config.udp_port;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGUSR1, on_event_signal);
    // Also done after the loop, so "--clip" may stand before or after the answer options.
    if (answer_config.live_clip.empty()) answer_config.live_clip = media_config.clip_path;

    std::string error;
    devsim::P2pAnswers answers(answer_config);
    // The answers are loaded only when P2P is on, so files named for them cannot make a run
    // without P2P fail. They are made before P2pService, which takes its factory from them and is
    // destroyed first.
    if (p2p_config.enabled && !answers.load(&error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    devsim::P2pService p2p(p2p_config, answers.factory());
    if (p2p_config.enabled) {
        if (!p2p.start(&error)) {
            std::fprintf(stderr, "devsim: %s\n", error.c_str());
            return 1;
        }
        // Discovery tells the port actually bound (port 0 asks for any).
        config.p2p_port = p2p.devices().front()->udp_port();
    }
    // Made only now, because p2p_port in config has its final value from here on. Constructing it
    // earlier would risk announcing port 0.
    devsim::DiscoveryService discovery(config);
    if (config.discovery) {
        if (!discovery.start(&error)) {
            std::fprintf(stderr, "devsim: %s\n", error.c_str());
            return 1;
        }
        // The port is printed as bound, so that a script which asked for port 0 can read it. The
        // lines for the other services serve the same end.
        std::printf("discovery port %u\n", discovery.port());
    }
    // The services the CTP service calls into are made before it, so they
    // outlive it on every way out of main.
    devsim::TalkSink talk(talk_config);
    devsim::MediaService media(media_config);
    devsim::FileConfig file_config;
    file_config.clip_path = media_config.clip_path;
    devsim::FileService files(file_config);
    update_config.bind_address = config.bind_address;
    devsim::UpdateService update_service(update_config);
    devsim::CtpService service(config);
    // Talk is attached to the CTP service, so with "--no-ctp" the talk options start nothing.
    const bool talking = ctp && talk_config.enabled;
    if (talking && !talk.attach(service, &error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    // The attach calls come before service.start, so that the first client to connect already
    // finds the added commands.
    if (ctp && update) update_service.attach(service);
    // Media and file sessions need both the CTP service and a clip. Without "--clip" neither is
    // attached, and their commands stay unknown to the CTP service.
    const bool sessions = ctp && !media_config.clip_path.empty();
    // If media.attach fails, files.attach is not called, so `error` keeps the first reason. An
    // unreadable clip ends the run here, before the CTP port is opened.
    if (sessions && (!media.attach(service, &error) || !files.attach(service, &error))) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    if (ctp) {
        if (!service.start(&error)) {
            std::fprintf(stderr, "devsim: %s\n", error.c_str());
            return 1;
        }
        std::printf("ctp port %u\n", service.port());
    }
    if (talking) {
        if (!talk.start(&error)) {
            std::fprintf(stderr, "devsim: %s\n", error.c_str());
            return 1;
        }
        std::printf("talk udp port %u\n", talk.udp_port());
    }
    if (sessions) {
        // Must follow service.start: without "--media-udp-port" the media service binds the UDP
        // port with the CTP service's number, and that number is known only after the CTP service
        // is bound.
        if (!media.start(&error)) {
            std::fprintf(stderr, "devsim: %s\n", error.c_str());
            return 1;
        }
        std::printf("media udp port %u\n", media.udp_port());
    }
    // Last, as the sign that every service is up.
    if (p2p_config.enabled) {
        std::printf("p2p port %u devices %d\n", config.p2p_port, p2p_config.devices);
    }
    // Into a pipe or a file stdout is buffered in blocks. Without the flush, a program waiting for
    // the port lines would not see them while devsim runs.
    std::fflush(stdout);
    int32_t event_code = 1;
    while (!g_stop) {
        // The flags are polled, so a signal takes effect within about 100 ms.
        platform::sleep_ms(100);
        if (g_raise_event) {
            // Cleared before the event is raised, so that a signal arriving during the work below
            // leads to another event on the next pass instead of being lost.
            g_raise_event = 0;
            std::printf("event %d on %d links\n", event_code, answers.raise_event(event_code));
            std::fflush(stdout);
            // Steps through 1, 2, 3 and back: 1 % 3 + 1 = 2, 2 % 3 + 1 = 3, 3 % 3 + 1 = 1.
            event_code = event_code % 3 + 1;
        }
    }
    // The stop calls run whether or not a service was started. The media service stops after the
    // CTP service because TCP streams run inside a CTP session's command and still use its clip
    // and configuration. The talk summary is read after talk has stopped, so nothing is still
    // arriving while it is printed.
    p2p.stop();
    update_service.stop();
    files.stop();
    service.stop();
    talk.stop();
    if (talking) std::printf("%s\n", talk.summary().c_str());
    media.stop();
    discovery.stop();
    return 0;
}
