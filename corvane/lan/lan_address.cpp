/*
 * Sends a device its new network settings in one broadcast datagram and waits for the answer that
 * belongs to it. The record and serial are first turned into command text, and a value that cannot
 * go into the text ends the call before anything is sent. The receive loop then drops datagrams
 * until one is an RCMD tied to the device, and that one alone decides the result. Nothing is kept
 * between calls.
 */
#include "corvane/lan/lan_address.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/devtext/ctp_args.h"
#include "corvane/config/client_settings.h"
#include "platform/base/net.h"

namespace corvane::lan {

namespace net = platform::net;

namespace {

constexpr size_t kDatagramBytes = 512;
constexpr std::string_view kReplyPrefix = "RCMD";

// A field of the record as text; nullopt unless it is a dotted address.
std::optional<std::string> Dotted(const char (&field)[16]) {
    // strnlen stops at 16 bytes, so a field filled to the end without a NUL is not read past.
    const std::string text(field, strnlen(field, sizeof field));
    if (!net::parse_ipv4(text)) return std::nullopt;
    return text;
}

// The serial stands between spaces in the command's first line, so a space or CR LF inside it
// would split that line. Bytes from 0x7F up are refused too.
bool SafeSerial(std::string_view serial) {
    if (serial.empty()) return false;
    return std::all_of(serial.begin(), serial.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != '"' && c != '\'';
    });
}

}  // namespace

std::string FormatLanAddressCommand(const LanAddressRecord& record, std::string_view serial,
                                    std::string_view from) {
    if (!SafeSerial(serial) || !net::parse_ipv4(from)) return {};
    std::string fields[5];
    // Pointers to whole arrays keep the size 16 in the type, which Dotted needs to bound its read.
    const char(*const sources[5])[16] = {&record.address, &record.netmask, &record.gateway,
                                         &record.first_dns, &record.second_dns};
    // Every field must parse before any text is built; one empty field, such as a missing second
    // DNS server, makes the whole command "".
    for (size_t i = 0; i < 5; ++i) {
        std::optional<std::string> text = Dotted(*sources[i]);
        if (!text) return {};
        fields[i] = std::move(*text);
    }
    std::string out = "CMD * ";
    out.append(serial).append(" CTP/1.0\r\n");
    out += " -ip " + fields[0] + "\r\n";
    out += " -netmask " + fields[1] + "\r\n";
    out += " -gateway " + fields[2] + "\r\n";
    out += " -mdns " + fields[3] + "\r\n";
    out += " -sdns " + fields[4] + "\r\n";
    // to_string writes the digit "0" or "1"; appending the uint8_t itself would add a raw byte.
    out += " -dhcp " + std::to_string(record.dhcp) + "\r\n";
    out.append("From ").append(from).append("\r\n\r\n");
    return out;
}

int32_t LanSetNetParams(const LanAddressRecord& record, std::string_view serial,
                        const LanAddressOptions& options) {
    const std::optional<uint32_t> broadcast = net::parse_ipv4(
        options.broadcast.empty() ? config::settings().lan_broadcast : options.broadcast);
    if (!broadcast) return 0;
    std::optional<uint32_t> device;
    if (!options.device_address.empty()) {
        device = net::parse_ipv4(options.device_address);
        if (!device) return 0;
    }

    net::Socket socket = net::udp_socket();
    if (!socket) return 0;
    net::set_reuse(socket, false);
    (void)net::bind_to(socket, {0, options.local_port});
    const std::optional<net::Endpoint> local = net::local_endpoint(socket);
    // Needed before send_to: the system refuses a broadcast address on a socket without this
    // option.
    net::set_broadcast(socket, true);

    const std::string command =
        FormatLanAddressCommand(record, serial, net::format_ipv4(local ? local->ip : 0));
    if (command.empty()) return 0;
    if (net::send_to(socket, command.data(), command.size(), {*broadcast, kLanDevicePort}) < 0)
        return 0;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(options.max_ms);
    const std::string wanted(serial);
    char datagram[kDatagramBytes];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) return 0;
        // The shorter limit wins: with the defaults, 4500 ms into the call only 500 ms are waited,
        // not 1000.
        const auto wait = std::min<int64_t>(left.count(), options.reply_wait_ms);
        if (net::poll_readable(socket.fd(), static_cast<uint32_t>(wait)) <= 0) return 0;
        net::Endpoint sender;
        // One byte is held back for the NUL written below, which strstr relies on.
        const ssize_t n = net::recv_from(socket, datagram, sizeof datagram - 1, &sender);
        if (n <= 0) continue;
        datagram[n] = '\0';
        if (std::string_view(datagram, static_cast<size_t>(n)).substr(0, kReplyPrefix.size()) !=
            kReplyPrefix) {
            continue;
        }
        char* lines = std::strstr(datagram, "\r\n");
        if (!lines) continue;
        // Skips the status line's CR LF, so the parser sees only the argument lines.
        lines += 2;
        // Declared inside the loop, so values from a rejected datagram cannot leak into the next
        // one.
        int32_t result = 0;
        char sn[40] = {};
        devtext::KeyTable keys[] = {
            {"result", devtext::kKeyInt, &result, 0, nullptr},
            {"sn", devtext::kKeyChars, sn, sizeof sn, nullptr},
        };
        devtext::CtpParseArgs(lines, keys, 2, devtext::kCtpArgsCaseSensitive);
        // Either proof is enough. Without a known device address, only a matching serial counts.
        const bool from_device = device && sender.ip == *device;
        const bool names_device = keys[1].value != nullptr && wanted == sn;
        if (!from_device && !names_device) continue;
        return result == 0 ? 1 : 0;
    }
}

std::string ProposeDeviceAddress(std::string_view own_address) {
    std::string proposed(own_address);
    if (proposed.empty()) return proposed;
    proposed.back() = proposed.back() == '3' ? '9' : '3';
    return proposed;
}

}  // namespace corvane::lan
