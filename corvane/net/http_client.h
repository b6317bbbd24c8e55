// One HTTP exchange over libcurl, synchronous on the calling thread.
//
// Every exchange:
// - verifies the server's certificate and host name for https: (a CA file
//   may add a test CA; there is no switch to turn verification off);
// - speaks only http: and https:, and follows no redirect unless the request
//   asks for it (never for a download: the body of the redirect is what
//   comes back);
// - has a connect time-out and a time-out of the whole exchange;
// - takes its proxy from the environment (http_proxy, https_proxy,
//   no_proxy), never for loopback addresses;
// - keeps no cookies and sends no credentials;
// - may be cancelled from another thread (the owner of a worker that is
//   going away), which ends it within a fraction of a second.
// The HTTP status is reported, not judged: an exchange with any status
// succeeds with the body that came back, and the caller decides what a
// status means (an account exchange takes only 200 as a reply).
//
// A logged URL never carries its query, fragment or user information, where
// tokens and signatures live.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::net {

enum class HttpMethod { kGet, kPost };

enum class HttpError {
    kNone = 0,
    kBadUrl,      // malformed, or a scheme other than http/https
    kResolve,     // the host name does not resolve
    kConnect,     // no connection (refused, unreachable)
    kTimeout,     // connect or whole-exchange time-out
    kTls,         // handshake failed, certificate not trusted or wrong host
    kTransfer,    // the connection broke or the reply was malformed/cut
    kTooLarge,    // the reply is longer than the request's limit
    kSinkFailed,  // the body sink refused a piece (a full disk)
    kCancelled,   // cancelled by the owner
    kSetup,       // libcurl could not be set up
};

const char* http_error_text(HttpError error);

struct HttpRequest {
    HttpMethod method = HttpMethod::kPost;
    std::string url;
    std::string body;          // the bytes that go on the wire (POST)
    std::string content_type;  // empty: no Content-Type header
    bool follow_redirects = false;
};

// The longest reply kept in memory.
inline constexpr uint64_t kMaxReplyBytes = 64ull * 1024 * 1024;

struct HttpOptions {
    uint32_t connect_timeout_ms = 10000;
    uint32_t timeout_ms = 30000;
    std::string ca_file;  // empty: the system's trusted CAs
    uint64_t max_body_bytes = kMaxReplyBytes;
    // Set by another thread to end the exchange early.
    const std::atomic<bool>* cancel = nullptr;
};

// The time-outs and CA file of the client's settings.
HttpOptions http_options_from_settings();

struct HttpReply {
    HttpError error = HttpError::kNone;
    long status = 0;           // 0 when no status line came
    std::string content_type;  // of the reply, as sent
    std::string body;          // the body, unless a sink took it
    uint64_t body_bytes = 0;   // bytes received
    bool ok() const { return error == HttpError::kNone; }
};

// Receives the body piece by piece as it arrives; false stops the exchange
// (kSinkFailed). With a sink, `HttpReply::body` stays empty.
using BodySink = std::function<bool(std::string_view piece)>;

HttpReply http_exchange(const HttpRequest& request, const HttpOptions& options,
                        const BodySink& sink = {});

// `url` without user information, query and fragment, for logs.
std::string loggable_url(std::string_view url);

}  // namespace corvane::net
