// ctpctl: try a device's CTP/1.0 side by hand through libzandor.so.
//
//   ctpctl discover --netns NS [--serial SN]      LAN search inside namespace NS
//   ctpctl discover --broadcast ADDR [--port N]   ... or towards ADDR (e.g. 127.0.0.1)
//   ctpctl login HOST[:PORT] [-u USER] [-p PASS]  log in, print the device information
//   ctpctl cmd HOST[:PORT] [-u U] [-p P] -- NAME [-key value ...]
//                                                 run one command, print the reply
//   ctpctl listen HOST[:PORT] [-u U] [-p P] [--seconds N]
//                                                 open the alarm channel, print events
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "zandor/zandor_ctp.h"
#include "zandor/ctp/ctp_discovery.h"
#include "common/devtext/ctp_request.h"
#include "zandor/common_names.h"

namespace {

struct Options {
    std::string verb;
    std::string host = "127.0.0.1";
    uint16_t port = 8001;
    std::string user = "admin";
    std::string password = "admin";
    std::string netns;
    std::string broadcast;
    // Set by --port and used by discover; the other verbs take their port from HOST[:PORT].
    uint16_t discovery_port = 7999;
    std::string serial;
    int seconds = 10;
    // The words after "--", joined with single spaces.
    std::string command_line;
};

// The only place the usage is printed; after a message that says what was
// wrong, when there is one.
int usage(const std::string& problem = {}) {
    if (!problem.empty()) std::fprintf(stderr, "ctpctl: %s\n", problem.c_str());
    std::fprintf(stderr,
                 "usage: ctpctl discover (--netns NS | --broadcast ADDR) [--port N] [--serial SN]\n"
                 "       ctpctl login HOST[:PORT] [-u USER] [-p PASS]\n"
                 "       ctpctl cmd HOST[:PORT] [-u USER] [-p PASS] -- NAME [-key value ...]\n"
                 "       ctpctl listen HOST[:PORT] [-u USER] [-p PASS] [--seconds N]\n");
    // Exit status 2 marks a bad command line; failures while running a verb give 1.
    return 2;
}

// The message is copied into the returned string, because the buffer ends with this call.
std::string text(int32_t code) {
    char buffer[128];
    ZKH_GetCTPErrorString(code, buffer, sizeof buffer);
    return buffer;
}

// Moves the calling thread into a named network namespace through its handle under /run/netns.
// Sockets belong to the namespace they are created in, so this has to happen before the search
// opens one. The handle can be closed afterwards, since the thread stays in the namespace without
// it. The kernel refuses the move without sufficient privileges, which shows as false here.
bool enter_netns(const std::string& name) {
    const std::string path = "/run/netns/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

int discover(const Options& o) {
    zandor::CtpDiscoverOptions options;
    options.port = o.discovery_port;
    // A namespace takes precedence over a broadcast address. When no namespace is given, parse()
    // has already checked that the address can be read.
    if (!o.netns.empty()) {
        if (!enter_netns(o.netns)) {
            std::fprintf(stderr, "ctpctl: cannot enter network namespace %s\n", o.netns.c_str());
            return 1;
        }
    } else if (auto ip = platform::net::parse_ipv4(o.broadcast)) {
        options.broadcast_address = *ip;
    }
    std::vector<devtext::DiscoveryRecord> found;
    const uint32_t start = platform::tick_ms();
    if (!zandor::CtpDiscoverDevices(&found, o.serial.c_str(), options)) {
        std::fprintf(stderr, "ctpctl: no UDP socket, or a bad serial number\n");
        return 1;
    }
    // The elapsed time is an unsigned difference, so it stays right if the 32-bit tick counter
    // wraps once during the search.
    std::printf("%zu device(s) in %u ms\n", found.size(), platform::tick_ms() - start);
    for (const devtext::DiscoveryRecord& r : found) {
        // The ddnsp value is a fixed *** in the format, with no argument behind it; adding one
        // would shift the arguments that follow.
        std::printf(
            "name=%s sn=%s intf=%s ip=%s netmask=%s portctp=%d dhcpen=%d mdns=%s "
            "sdns=%s ddnsusr=%s ddnsp=*** ddn=%s mac=%s gw=%s version=%s extport=%d "
            "extip=%s\n",
            r.name, r.serial, r.interface_name, r.address, r.netmask, r.ctp_port, r.dhcp_enabled,
            r.first_dns, r.second_dns, r.ddns_user, r.ddns_domain, r.mac, r.gateway, r.version,
            r.external_port, r.external_address);
    }
    return 0;
}

// The event code alone tells which record the untyped pointer refers to, so each case must cast to
// the type that belongs to its code. Login and logout share one record type and differ just in the
// printed word. A code without a case is printed as a number and its object is left untouched.
intptr_t print_event(int32_t code, void* object) {
    switch (code) {
        case kCtpNotifyAlarm: {
            auto* r = static_cast<CtpNotifyAlarmRecord*>(object);
            std::printf("NOTIFY alarm type=%d chn=%d onoff=%d recchn=%d vchn=%d\n", r->type, r->chn,
                        r->onoff, r->recchn, r->vchn);
            return 1;
        }
        case kCtpNotifyMessage: {
            auto* r = static_cast<CtpNotifyMessageRecord*>(object);
            std::printf("NOTIFY message %d bytes\n", r->length);
            return 1;
        }
        case kCtpNotifyLogin:
        case kCtpNotifyLogout: {
            auto* r = static_cast<CtpNotifyLoginRecord*>(object);
            std::printf("NOTIFY %s user=%s ip=%s usercnt=%d\n",
                        code == kCtpNotifyLogin ? "login" : "logout", r->user, r->ip, r->usercnt);
            return 1;
        }
        case kCtpNotifyText: {
            auto* r = static_cast<CtpNotifyTextRecord*>(object);
            std::printf("NOTIFY notify host=%s body=%s\n", r->host, r->body);
            return 1;
        }
        default:
            std::printf("event %d\n", code);
            return 1;
    }
}

// The body is written by its length, so it needs no terminating zero and may contain zero bytes.
// The newline is added here and is not part of the reply.
int print_body(const char* data, int32_t length, void*) {
    std::fwrite(data, 1, static_cast<size_t>(length), stdout);
    std::fputc('\n', stdout);
    return 1;
}

// Runs login, cmd and listen, which differ only between connecting and disconnecting. The library
// is initialised before the connection is created and shut down after it is destroyed; the failure
// path keeps that order too.
int with_connection(const Options& o) {
    ZK_InitNetLib();
    // Installed before connecting, so that an event arriving as soon as the connection is up
    // already has a receiver.
    ZKH_SetEventCallback(o.verb == "listen" ? &print_event : nullptr);
    CtpConnection* conn = CTPCreateConn();
    const int32_t flags = o.verb == "listen" ? 2 : 0;
    int32_t r = CTPConnect(conn, o.host.c_str(), o.port, o.user.c_str(), o.password.c_str(), flags);
    if (r != 0) {
        std::fprintf(stderr, "ctpctl: connect: %d %s\n", r, text(r).c_str());
        CTPDestroyConn(conn);
        ZK_UninitNetLib();
        return 1;
    }
    if (o.verb == "login") {
        CtpDeviceInfo info{};
        CTPGetDeviceInfo(conn, &info);
        // Zero-filled, so that clientid prints as an empty text if nothing is written to it.
        char sid[32] = {};
        CTPGetSID(conn, sid, sizeof sid);
        std::printf(
            "svrname=%s svrno=%s versoft=%s pubtime=%s verhard=%s model=%s typeid=%d "
            "hwflags=0x%X almin=%d almout=%d achnamnt=%d chnamnt=%d clientid=%s\n",
            info.name, info.serial, info.software_version, info.release_time, info.hardware_version,
            info.model, info.device_type, info.hardware_flags, info.alarm_inputs,
            info.alarm_outputs, info.audio_channels, info.video_channels, sid);
    } else if (o.verb == "cmd") {
        std::string name, body;
        // The command line is split into a command name and a request body. If that fails, nothing
        // is sent, and 1002 goes through the same result line and exit status as a code from the
        // library.
        if (!zandor::CtpLineToRequest(o.command_line, &name, &body)) {
            r = 1002;
        } else {
            r = CTPCommandWithCallback(conn, name.c_str(), body.c_str(), &print_body, nullptr);
        }
        std::printf("result %d %s\n", r, text(r).c_str());
    } else {
        std::printf("listening %d s\n", o.seconds);
        std::fflush(stdout);
        // Waits in slices of 100 ms, ten to a second, so the default of 10 seconds makes 100
        // rounds. Flushing in each round lets events show up promptly when the output is a pipe or
        // a file, where stdout is fully buffered.
        for (int i = 0; i < o.seconds * 10; ++i) {
            platform::sleep_ms(100);
            std::fflush(stdout);
        }
    }
    CTPDisconnect(conn);
    CTPDestroyConn(conn);
    ZKH_SetEventCallback(nullptr);
    ZK_UninitNetLib();
    // After a successful connect r is 0, and only cmd changes it, so login and listen exit with 0
    // here.
    return r == 0 ? 0 : 1;
}

// A port number 1 to 65535; 0 when `text` is not one.
uint16_t parse_port(const std::string& text) {
    // Five digits at most keeps strtol far from overflow, and the digit test shuts out signs and
    // spaces, which strtol would accept. 65536 passes both and is turned down by the range check
    // below.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const long port = std::strtol(text.c_str(), nullptr, 10);
    return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

// Fills `o` from the command line; an empty text, or what is wrong with it.
std::string parse(int argc, char** argv, Options& o) {
    if (argc < 2) return "give a verb: discover, login, cmd or listen";
    o.verb = argv[1];
    if (o.verb != "discover" && o.verb != "login" && o.verb != "cmd" && o.verb != "listen") {
        return "unknown verb \"" + o.verb + "\"";
    }
    int i = 2;
    if (o.verb != "discover") {
        // The target must directly follow the verb, before any option. An empty argument gets past
        // this test and is caught by the empty-host check.
        if (argc < 3 || argv[2][0] == '-') return o.verb + " needs HOST[:PORT]";
        const std::string target = argv[2];
        const size_t colon = target.rfind(':');
        o.host = target.substr(0, colon);
        if (o.host.empty()) return o.verb + " needs HOST[:PORT]";
        if (colon != std::string::npos) {
            o.port = parse_port(target.substr(colon + 1));
            if (o.port == 0) return "bad port in \"" + target + "\"";
        }
        i = 3;
    }
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        // Everything after "--" belongs to the command, including words such as -u that would
        // otherwise be read as options here.
        if (a == "--") {
            for (++i; i < argc; ++i) {
                if (!o.command_line.empty()) o.command_line += ' ';
                o.command_line += argv[i];
            }
            break;
        }
        // Names are checked before the value is fetched, so a mistyped last option is reported as
        // unknown and not as lacking a value.
        if (a != "-u" && a != "-p" && a != "--netns" && a != "--broadcast" && a != "--port" &&
            a != "--serial" && a != "--seconds") {
            return "unknown option \"" + a + "\"";
        }
        if (i + 1 >= argc) return a + " needs a value";
        const std::string value = argv[++i];
        if (a == "-u") {
            o.user = value;
        } else if (a == "-p") {
            o.password = value;
        } else if (a == "--netns") {
            o.netns = value;
        } else if (a == "--broadcast") {
            o.broadcast = value;
        } else if (a == "--port") {
            o.discovery_port = parse_port(value);
            if (o.discovery_port == 0) return "bad port \"" + value + "\"";
        } else if (a == "--serial") {
            o.serial = value;
        } else {
            // Clamped to 1 through 3600: 9999 becomes 3600, and a word that is no number reads as
            // 0 and becomes 1. The upper bound also keeps the slice count in the listening loop
            // small.
            o.seconds = std::max(1, std::min(3600, std::atoi(value.c_str())));
        }
    }
    if (o.verb == "discover") {
        // Searches are broadcasts: only inside a namespace, or towards an
        // address the user names.
        if (o.netns.empty() && o.broadcast.empty()) {
            return "discover needs --netns NS or --broadcast ADDR";
        }
        // With a namespace given, the address is not checked, since discover() does not use it
        // then.
        if (o.netns.empty() && !platform::net::parse_ipv4(o.broadcast)) {
            return "bad broadcast address \"" + o.broadcast + "\"";
        }
    }
    if (o.verb == "cmd" && o.command_line.empty()) return "cmd needs -- NAME [-key value ...]";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // The whole command line is checked before a namespace is entered or the network library is
    // started.
    if (const std::string problem = parse(argc, argv, o); !problem.empty()) return usage(problem);
    if (o.verb == "discover") return discover(o);
    return with_connection(o);
}
