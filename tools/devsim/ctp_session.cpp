/*
 * Turns the bytes of one client connection into CTP requests and answers them. run() gathers reads
 * in a buffer, cuts complete requests out of it and passes each to handle(), which tries the
 * built-in commands, then the service's command hook, then its command table. Two flags set in
 * handle() steer run() afterwards: alarm_ sends later reads to the alarm input hook instead of the
 * parser, and stalled_ ends reading for good.
 */
#include "tools/devsim/ctp_session.h"

#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/clock.h"
#include "tools/devsim/ctp_service.h"

namespace devsim {

namespace net = platform::net;

namespace {

constexpr uint32_t kPollMs = 100;
constexpr size_t kRequestLimit = 64 * 1024;

std::string status(int code, const char* reason) {
    return "CTP/1.0 " + std::to_string(code) + " " + reason + "\r\n\r\n";
}

std::string ok_with_body(const std::string& body) {
    return "CTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Value of header `name` in a header block, "" when absent.
std::string header(const std::string& headers, const char* name) {
    // The block gets a leading CRLF so that its first header is found like the others. A name
    // therefore matches only at the start of a line, in upper or lower case.
    const std::string key = std::string("\r\n") + name + ":";
    const std::string block = "\r\n" + headers;
    for (size_t at = 0; (at = block.find("\r\n", at)) != std::string::npos; at += 2) {
        if (strncasecmp(block.c_str() + at, key.c_str(), key.size()) != 0) continue;
        size_t v = at + key.size();
        while (v < block.size() && block[v] == ' ')
            ++v;
        // On a last line without CRLF, find() gives npos and substr() cuts the huge count back to
        // the end of the block.
        return block.substr(v, block.find("\r\n", v) - v);
    }
    return {};
}

// Value of body key `key` ("-key value" line), "" when absent.
std::string body_value(const std::string& body, const char* key) {
    // The trailing space keeps a key from matching a longer one: "-login " is not found in
    // "-loginname x".
    const std::string k = std::string("-") + key + " ";
    size_t at = body.find(k);
    if (at == std::string::npos) return {};
    at += k.size();
    return body.substr(at, body.find("\r\n", at) - at);
}

std::string hex(int32_t v) {
    char text[16];
    // The cast prints a negative value as its 32-bit pattern: -1 gives 0xFFFFFFFF, 1 gives 0x1.
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(v));
    return text;
}

}  // namespace

CtpSession::CtpSession(CtpService& service, net::Socket socket)
    : service_(service), socket_(std::move(socket)) {}

void CtpSession::send(const std::string& bytes) {
    service_.write(socket_.fd(), bytes, write_mutex_);
}

// The descriptor stays open, so its number cannot be reused while run() still works with it; run()
// sees the end of the stream and returns.
void CtpSession::shutdown() {
    ::shutdown(socket_.fd(), SHUT_RDWR);
}

void CtpSession::run() {
    std::string buffer;
    char chunk[4096];
    while (!service_.stopping()) {
        // The wait is bounded so that an idle connection notices a stopping service within about
        // 100 ms.
        const int ready = net::poll_readable(socket_.fd(), kPollMs);
        if (ready < 0) return;
        if (ready == 0) continue;
        const ssize_t n = ::recv(socket_.fd(), chunk, sizeof chunk, 0);
        if (n <= 0) return;
        if (alarm_) {  // an alarm channel only receives (talk)
            service_.alarm_input(*this, chunk, static_cast<size_t>(n));
            continue;
        }
        buffer.append(chunk, static_cast<size_t>(n));
        // The cap covers all that is buffered, headers and following requests included, so a
        // request head that never ends cannot grow the buffer without limit.
        if (buffer.size() > kRequestLimit) return;
        // One read may bring several requests or part of one: every complete request is served,
        // and an incomplete rest stays buffered for the next read.
        for (;;) {
            const size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) break;
            const size_t line_end = buffer.find("\r\n");
            const std::string line = buffer.substr(0, line_end);
            // Without headers line_end equals end and the block is empty; otherwise it keeps the
            // CRLF of its last header.
            const std::string headers = line_end + 2 <= end + 2
                                            ? buffer.substr(line_end + 2, end + 2 - (line_end + 2))
                                            : std::string();
            // A missing header yields "", which strtol() reads as 0, meaning no body.
            const long length = std::strtol(header(headers, "Content-Length").c_str(), nullptr, 10);
            if (length < 0 || static_cast<size_t>(length) > kRequestLimit) return;
            // The 4 is the blank line's CRLFCRLF. For "CMD cfgsvr CTP/1.0" end is 18, so 22 bytes
            // complete the request, or 32 with a Content-Length of 10.
            if (buffer.size() < end + 4 + static_cast<size_t>(length)) break;
            const std::string body = buffer.substr(end + 4, static_cast<size_t>(length));
            // The request leaves the buffer before it is judged, so a malformed one is answered
            // with 400 and parsing goes on behind it.
            buffer.erase(0, end + 4 + static_cast<size_t>(length));
            // "CMD <name> CTP/1.0"
            char name[64] = {};
            if (std::sscanf(line.c_str(), "CMD %63s CTP/1.", name) != 1) {
                send(status(400, "Bad Request"));
                continue;
            }
            handle(name, headers, body);
            if (alarm_) break;
            if (stalled_) return stall();
        }
    }
}

// Holds the connection open without calling recv(), so the client's data piles up in the socket's
// receive buffer. FIONREAD reports that amount without consuming it, and the counter keeps the
// highest value seen.
void CtpSession::stall() {
    CtpCounters& counters = service_.counters();
    ++counters.stalled_sessions;
    while (!service_.stopping()) {
        int unread = 0;
        if (::ioctl(socket_.fd(), FIONREAD, &unread) == 0 && unread > counters.unread_bytes.load())
            counters.unread_bytes = unread;
        platform::sleep_ms(kPollMs / 10);
    }
    // Closed with bytes unread: the client's connection is reset.
}

// The order of the tests is the precedence: a built-in command returns before the hook or the
// table can see it.
void CtpSession::handle(const std::string& name, const std::string& headers,
                        const std::string& body) {
    const DeviceConfig& config = service_.config();
    CtpCounters& counters = service_.counters();
    if (name == "cfgusr") {
        const std::string login = body_value(body, "login");
        if (login == config.user + ":" + config.password) {
            ++counters.logins_ok;
            send(ok_with_body("-clientid " + service_.issue_client_id() + "\r\n-right " +
                              std::to_string(config.rights) + "\r\n\r\n"));
        } else {
            ++counters.logins_refused;
            send(status(401, "Unauthorized"));
        }
        return;
    }
    if (name == "attachclt") {
        // The client id is accepted with or without the "cltid=" prefix, whose length is the 6
        // erased here.
        std::string cookie = header(headers, "Cookie");
        if (cookie.rfind("cltid=", 0) == 0) cookie.erase(0, 6);
        if (service_.known_client_id(cookie)) {
            ++counters.attaches;
            send(ok_with_body("-right " + std::to_string(config.rights) + "\r\n\r\n"));
        } else {
            send(status(401, "Unauthorized"));
        }
        return;
    }
    if (name == "cfgsvr") {
        send(ok_with_body(
            "-svrname \"" + config.name + "\"\r\n-svrno " + config.serial + "\r\n-versoft " +
            config.software_version + "\r\n-pubtime " + config.release_time + "\r\n-verhard " +
            config.hardware_version + "\r\n-model " + config.model + "\r\n-typeid " +
            std::to_string(config.device_type) + "\r\n-hwflags " + hex(config.hardware_flags) +
            "\r\n-almin " + std::to_string(config.alarm_inputs) + "\r\n-almout " +
            std::to_string(config.alarm_outputs) + "\r\n-achnamnt " +
            std::to_string(config.audio_channels) + "\r\n-chnamnt " +
            std::to_string(config.video_channels) + "\r\n\r\n"));
        // The device information is the last step of a login.
        stalled_ = (config.faults & kFaultStopReading) != 0;
        return;
    }
    if (name == "setalrm") {
        // The reply goes out before the session is registered; once registered, a NOTIFY could
        // otherwise overtake it.
        send(status(200, "OK"));
        alarm_ = true;
        service_.add_alarm_channel(this);
        return;
    }
    if (name == "newconn") {
        const std::string id = body_value(body, "conn_id");
        send(status(200, "OK"));
        service_.connect_back(id);
        return;
    }
    if (name == "keepalive") {
        // Counted even when a fault suppresses the answer, so the counter shows what arrived, not
        // what was answered.
        ++counters.keepalives;
        if (!(config.faults & (kFaultSilentKeepAlive | kFaultSilence))) send(status(200, "OK"));
        return;
    }
    if ((name == "exit" || name == "quit") && service_.has_stop_handler()) {
        send(status(200, "OK"));
        service_.request_stop_service();
        return;
    }
    ++counters.commands;
    // This test stands before the hook, so under the silence fault media and file commands go
    // unanswered too.
    if (config.faults & kFaultSilence) return;
    // The hook runs on this thread; while it streams, run() reads no further request from this
    // connection.
    if (service_.command_hook() && service_.command_hook()(*this, socket_.fd(), name, body)) return;
    const CannedReply* reply = service_.table().find(name);
    if (!reply) {
        send(status(404, "Not Found"));
        return;
    }
    // "silent" leaves the connection open without an answer, while "close" ends it without one.
    if (reply->framing == "silent") return;
    if (reply->framing == "close") {
        shutdown();
        return;
    }
    send(render_reply(*reply));
}

}  // namespace devsim
