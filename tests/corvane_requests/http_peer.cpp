/*
 * Runs a loopback HTTP or HTTPS server that keeps each fully read request and answers it as the
 * current fault setting says, and makes the certificates for the HTTPS case. One thread accepts
 * connections and hands each to a thread of its own, which reads one request, records it, sends at
 * most one response and closes. The test's thread and the serving threads share the reply, the
 * fault and the recorded requests under one mutex, while an atomic flag stops them all. TLS files
 * have to exist before an HTTPS peer is constructed, because the constructor loads them.
 */
#include "tests/corvane_requests/http_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/programs.h"

namespace corvane_test {

namespace {

constexpr size_t kMaxRequestBytes = 4 * 1024 * 1024;
constexpr int kIoWaitMs = 5000;

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char can hold.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One accepted connection, plain or TLS.
struct Connection {
    int fd = -1;
    SSL* ssl = nullptr;

    // Owns both handles. The TLS shutdown writes to the socket, so it has to come before the
    // close.
    ~Connection() {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        if (fd >= 0) ::close(fd);
    }
    bool readable() const {
        // Bytes that OpenSSL has already decrypted no longer show on the socket, so polling alone
        // would wait the full time and report nothing to read.
        if (ssl && SSL_pending(ssl) > 0) return true;
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, kIoWaitMs) == 1;
    }
    // Returns the byte count, or zero or less on end of stream, error or timeout; callers treat
    // all of these as failure.
    long recv_some(char* buf, size_t n) {
        if (!readable()) return -1;
        if (ssl) return SSL_read(ssl, buf, static_cast<int>(n));
        return ::recv(fd, buf, n, 0);
    }
    bool send_all(std::string_view data) {
        while (!data.empty()) {
            // A send may take only part of the data, so the loop drops what was sent and goes on
            // with the rest. On a plain socket MSG_NOSIGNAL turns a write to a closed connection
            // into an error return instead of a SIGPIPE.
            const long n = ssl ? SSL_write(ssl, data.data(), static_cast<int>(data.size()))
                               : ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
};

bool read_request(Connection& c, RecordedRequest& out) {
    std::string data;
    char buf[4096];
    size_t header_end = std::string::npos;
    // The whole buffer is searched again after each read, so a blank line split between two reads
    // is still found.
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
        const long n = c.recv_some(buf, sizeof buf);
        // The size is tested before the append, so the buffer can pass the limit by at most one
        // read of 4096 bytes.
        if (n <= 0 || data.size() > kMaxRequestBytes) return false;
        data.append(buf, static_cast<size_t>(n));
    }
    const std::string head = data.substr(0, header_end);
    size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const size_t sp1 = request_line.find(' ');
    // With no first space, sp1 + 1 wraps to 0 and this search finds nothing either, so the check
    // below covers both cases. For "POST /account HTTP/1.1" the spaces are at 4 and 13, giving the
    // method "POST" and the 8 characters "/account".
    const size_t sp2 = request_line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    out.method = request_line.substr(0, sp1);
    out.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t content_length = 0;
    // line_end stands on the line break before the next header. The head was cut before its final
    // blank line, so the last header has no break after it and takes the rest of the string. A
    // request without headers skips the loop.
    while (line_end != std::string::npos && line_end < head.size()) {
        const size_t next = head.find("\r\n", line_end + 2);
        const std::string line = head.substr(
            line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
        line_end = next;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // A value of blanks only gives npos here, which erases it all and leaves an empty value.
        // Trailing blanks are kept.
        value.erase(0, value.find_first_not_of(" \t"));
        out.headers.emplace_back(line.substr(0, colon), value);
        if (lower(line.substr(0, colon)) == "content-length") content_length = std::stoul(value);
    }
    if (content_length > kMaxRequestBytes) return false;
    // The reads above may have taken in part of the body already, so the loop below fetches only
    // what is still missing. Without a Content-Length nothing more is read.
    out.body = data.substr(header_end + 4);
    while (out.body.size() < content_length) {
        const long n = c.recv_some(buf, sizeof buf);
        if (n <= 0) return false;
        out.body.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// Each header line in extra must bring its own line break, since it is placed directly before the
// Connection line.
std::string response(int status, const char* reason, const std::string& type,
                     const std::string& body, const std::string& extra = {}) {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    if (!type.empty()) r += "Content-Type: " + type + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "Connection: close\r\n\r\n";
    return r + body;
}

// args must not be empty, as its first entry names the subcommand in the message. error may be
// null and is written only on failure.
bool run_openssl(const std::vector<std::string>& args, std::string* error) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const test_support::ProgramResult r = test_support::run_program(argv);
    if (r.status != 0 && error)
        *error = "openssl " + args.front() + " failed: " + test_support::program_log("openssl");
    return r.status == 0;
}

}  // namespace

// Names match without regard to case and the first match wins. A missing header and one with an
// empty value both give an empty string.
std::string RecordedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (lower(k) == lower(name)) return v;
    }
    return {};
}

TlsFiles test_tls_files(std::string* error) {
    TlsFiles files;
    // One folder per build holds the CA, its key and the server's pair; it
    // is made whole in a folder of this process and then renamed into place.
    std::string dir;
    try {
        dir = test_support::shared_data_file("corvane_requests_tls", [&](const std::string& path) {
            std::filesystem::create_directories(path);
            const std::string d = path + "/";
            const std::string ext = d + "server.ext";
            // The IP entry matches the host that url() puts in its addresses, which a client
            // checking the host name compares with the certificate.
            test_support::write_text(ext,
                                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                     "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
            // Shared by the CA and server key commands. The nodes option leaves the keys
            // unencrypted, so no passphrase is asked for here or when the peer loads its key.
            const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt",
                                                 "ec_paramgen_curve:prime256v1", "-nodes"};
            std::vector<std::string> ca = {"req", "-x509"};
            ca.insert(ca.end(), ec.begin(), ec.end());
            ca.insert(ca.end(), {"-keyout", d + "ca.key", "-out", d + "ca.pem", "-days", "30",
                                 "-subj", "/CN=Corvane request tests CA", "-addext",
                                 "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign"});
            std::vector<std::string> csr = {"req"};
            csr.insert(csr.end(), ec.begin(), ec.end());
            csr.insert(csr.end(), {"-keyout", d + "server.key", "-out", d + "server.csr", "-subj",
                                   "/CN=127.0.0.1"});
            const std::vector<std::string> sign = {
                "x509",           "-req",   "-in",        d + "server.csr",  "-CA",
                d + "ca.pem",     "-CAkey", d + "ca.key", "-CAcreateserial", "-out",
                d + "server.pem", "-days",  "30",         "-extfile",        ext};
            std::string why;
            // Signing comes last because it reads the CA pair and the request written by the first
            // two commands; the first failure skips the rest.
            if (!run_openssl(ca, &why) || !run_openssl(csr, &why) || !run_openssl(sign, &why))
                throw std::runtime_error(why);
        });
    } catch (const std::exception& e) {
        // Another test process may have published the folder first.
        try {
            // This callback only throws, so the second call cannot make a folder itself. If it
            // fails too, the error of the first attempt is the one reported.
            dir = test_support::shared_data_file("corvane_requests_tls", [](const std::string&) {
                throw std::runtime_error("not there");
            });
        } catch (const std::exception&) {
            if (error) *error = e.what();
            return {};
        }
    }
    files.ca_file = dir + "/ca.pem";
    files.cert_file = dir + "/server.pem";
    files.key_file = dir + "/server.key";
    return files;
}

// On any failure listener_ stays -1, so ok() is false, error() has the reason and no thread is
// started.
HttpPeer::HttpPeer(const TlsFiles* tls) : tls_(tls) {
    if (tls_) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, tls_->cert_file.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, tls_->key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
            error_ = "TLS set-up failed";
            if (ctx) SSL_CTX_free(ctx);
            return;
        }
        ssl_ctx_ = ctx;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one at bind and getsockname writes it back
    // into addr. Peers running side by side therefore don't collide.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 64) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        error_ = "cannot listen on loopback";
        if (fd >= 0) ::close(fd);
        return;
    }
    listener_ = fd;
    port_ = ntohs(addr.sin_port);
    // Started last, because the new thread uses listener_ at once.
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpPeer::~HttpPeer() {
    // The order matters. The flag ends the accept loop, and once that thread is joined nothing
    // adds to connections_, so it can be walked without the lock. The listener and the TLS context
    // go last, after the threads that use them. A serving thread waiting for input delays this
    // until its wait runs out.
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : connections_)
        t.join();
    if (listener_ >= 0) ::close(listener_);
    if (ssl_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

std::string HttpPeer::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpPeer::set_reply(std::string body, std::string content_type) {
    // Body and type change under one lock, so a response never pairs a new body with an old type.
    std::lock_guard lock(mutex_);
    reply_ = std::move(body);
    content_type_ = std::move(content_type);
}

void HttpPeer::set_fault(Fault fault, uint32_t delay_ms) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    delay_ms_ = delay_ms;
}

std::vector<RecordedRequest> HttpPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpPeer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void HttpPeer::accept_loop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The short timeout bounds how long a set stop_ goes unnoticed.
        if (::poll(&p, 1, 20) != 1) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpPeer::serve(int fd) {
    Connection c;
    c.fd = fd;
    if (ssl_ctx_) {
        c.ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
        SSL_set_fd(c.ssl, fd);
        // The handshake reads the socket without going through readable(), so it needs its own
        // limit of 5 seconds against a silent client.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (SSL_accept(c.ssl) != 1) {
            ERR_clear_error();
            return;
        }
    }
    RecordedRequest request;
    // A request that is cut off, too large or too slow gets no response and is not recorded.
    if (!read_request(c, request)) return;
    Fault fault;
    uint32_t delay_ms;
    std::string reply, type;
    {
        // The request is stored before anything is sent, so a client that has its response will
        // find it in requests(). The settings are copied in the same step, which frees the lock
        // before any delay or slow send.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        fault = fault_;
        delay_ms = delay_ms_;
        reply = reply_;
        type = content_type_;
    }
    switch (fault) {
        case Fault::kNone:
            c.send_all(response(200, "OK", type, reply));
            break;
        case Fault::kDelay: {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
            // Sleeps in short steps so that the destructor need not wait out a long delay; when
            // stopped, no response is sent.
            while (!stop_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!stop_) c.send_all(response(200, "OK", type, reply));
            break;
        }
        case Fault::kEmpty:
            c.send_all(response(200, "OK", type, ""));
            break;
        case Fault::kHttp500:
            c.send_all(response(
                500, "Internal Server Error", "text/html",
                "<html><head><title>500</title></head><body><p>Internal error<br></body>"));
            break;
        case Fault::kCut: {
            const std::string full = response(200, "OK", type, reply);
            // The headers still announce the full length. With a body of 10 bytes the last 5 are
            // left out; a body of 0 or 1 byte is sent whole, since half of it rounds to zero.
            c.send_all(full.substr(0, full.size() - reply.size() / 2));
            break;
        }
        case Fault::kMalformed:
            // Content-Length fits the broken text, so the transfer succeeds and only the XML
            // parsing can fail, unlike kCut.
            c.send_all(
                response(200, "OK", type, "<?xml version=\"1.0\"?><SPPacket><Result>0</Res"));
            break;
        case Fault::kNoResult:
            c.send_all(response(200, "OK", type,
                                "<?xml version=\"1.0\"?><SPPacket><Other>1</Other></SPPacket>"));
            break;
        case Fault::kRedirect:
            // A client that follows the redirect comes back to this peer, is recorded again and
            // gets the same answer while the fault is set.
            c.send_all(response(302, "Found", "text/html", "<html>moved</html>",
                                "Location: " + url("/moved") + "\r\n"));
            break;
        // The request is already recorded; the Connection destructor then closes without a
        // response.
        case Fault::kClose:
            break;
    }
}

}  // namespace corvane_test
