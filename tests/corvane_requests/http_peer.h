// A small HTTP/HTTPS server on a loopback address for the request tests:
// records every request (method, target, headers, raw body) and answers
// with a reply or one of the faults a real server shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvane_test {

struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // raw bytes
    std::string header(std::string_view name) const;
};

enum class Fault {
    kNone,
    kDelay,      // the reply after `delay_ms`
    kEmpty,      // 200 with an empty body
    kHttp500,    // 500 with an HTML page
    kCut,        // the connection closes in the middle of the body
    kMalformed,  // 200 with XML that is not well formed
    kNoResult,   // 200 with XML without a Result element
    kRedirect,   // 302 to another target of this server
    kClose,      // the connection closes before any reply
};

struct TlsFiles {
    std::string ca_file;  // the test CA (for the client)
    std::string cert_file;
    std::string key_file;
};

// The test CA and a server certificate for 127.0.0.1 and localhost, made
// once per build with the openssl command. Empty files and `*error` on
// failure.
TlsFiles test_tls_files(std::string* error);

class HttpPeer {
public:
    // Plain HTTP; with `tls`, HTTPS with that certificate.
    explicit HttpPeer(const TlsFiles* tls = nullptr);
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    bool ok() const { return listener_ >= 0; }
    const std::string& error() const { return error_; }
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port><path>" (https for a TLS peer).
    std::string url(const std::string& path = "/account") const;

    void set_reply(std::string body, std::string content_type = "text/xml");
    void set_fault(Fault fault, uint32_t delay_ms = 0);
    std::vector<RecordedRequest> requests() const;
    void clear_requests();

    // The reply body of the normal case.
    static constexpr const char* kDefaultReply =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><SPPacket><Result>0</Result></SPPacket>";

private:
    void accept_loop();
    void serve(int fd);

    const TlsFiles* tls_;
    void* ssl_ctx_ = nullptr;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::string error_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string reply_ = kDefaultReply;
    std::string content_type_ = "text/xml";
    Fault fault_ = Fault::kNone;
    uint32_t delay_ms_ = 0;
    std::vector<RecordedRequest> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace corvane_test
