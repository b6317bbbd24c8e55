/*
 * Runs the cloudsim program as a child process and speaks to its control interface over plain
 * HTTP. The constructor starts the child, waits for the ready file it writes and takes the service
 * addresses from it; a failed start leaves its reason in error_. Later calls pass through
 * control(), which makes one blocking exchange on a new connection, inside the child's network
 * namespace if it has one. The request log is fetched whole and parsed anew at each look, so
 * nothing is cached here. The destructor stops the child.
 */
#include "tests/support/cloudsim.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/wait.h"
#include "tools/netlab/netns.h"
#include "tools/netlab/process.h"

namespace test_support {

namespace fs = std::filesystem;

namespace {

// A control exchange that takes longer than this has failed.
constexpr int kControlTimeoutS = 10;
// Debian's Python, which cloudsim is written for (and which starts faster
// than most others).
constexpr const char* kPython = "/usr/bin/python3";
// How often wait_for_requests looks at the log.
constexpr uint32_t kRequestPollMs = 10;
// The process is asked to end and given this long before it is killed.
constexpr uint32_t kStopGraceMs = 3000;

// The copy in CORVANE_BIN_DIR is taken if it exists; otherwise the path is built from the source
// tree, named by CORVANE_SOURCE_DIR or, without that, by the directory compiled in. That last path
// is not checked, so a missing program shows up as a failed start.
std::string program_path() {
    if (const char* bin = std::getenv("CORVANE_BIN_DIR")) {
        fs::path p = fs::path(bin) / "cloudsim";
        if (fs::exists(p)) return p.string();
    }
    const char* source = std::getenv("CORVANE_SOURCE_DIR");
    return (fs::path(source ? source : CORVANE_CLOUDSIM_SOURCE_DIR) / "tools" / "cloudsim" /
            "cloudsim")
        .string();
}

// The certificates of `host` shared by the test processes of one build.
fs::path shared_cert_dir(const std::string& host, const fs::path& fallback) {
    const char* bin = std::getenv("CORVANE_BIN_DIR");
    if (bin == nullptr) return fallback;
    // A sibling of the binary directory: /b/bin and host h give /b/test-data/cloudsim-certs-h. The
    // host is part of the name, so that certificates made for different hosts stay apart.
    return fs::path(bin).parent_path() / "test-data" / ("cloudsim-certs-" + host);
}

std::map<std::string, std::string> read_key_values(const fs::path& path) {
    std::map<std::string, std::string> values;
    std::istringstream in(read_text(path));
    std::string line;
    while (std::getline(in, line)) {
        // Split at the first '=', so a value may itself contain one. Lines without '=' are
        // skipped, and a repeated key keeps its last value.
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Escapes quotes and backslashes and passes everything else through, so the text must hold no
// control characters such as newlines.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct HostPort {
    std::string host;
    std::string port;
};

// "http://host:port/..." -> host, port ("[v6]" without the brackets).
HostPort split_url(const std::string& url) {
    std::string rest = url.substr(url.find("://") + 3);
    rest = rest.substr(0, rest.find('/'));
    const size_t colon = rest.rfind(':');
    std::string host = rest.substr(0, colon);
    if (!host.empty() && host.front() == '[') host = host.substr(1, host.size() - 2);
    return {host, rest.substr(colon + 1)};
}

// One HTTP/1.1 exchange with "Connection: close"; the reply body when the
// status is 200.
std::optional<std::string> http_exchange(const std::string& url, const std::string& method,
                                         const std::string& path, const std::string& body) {
    const HostPort hp = split_url(url);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &found) != 0) return std::nullopt;
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{kControlTimeoutS, 0};
    bool connected = false;
    if (fd >= 0) {
        // Set before connecting, since on Linux the send timeout bounds connect() as well. Each
        // limit applies to a single blocking call.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        connected = connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    }
    freeaddrinfo(found);
    if (!connected) {
        if (fd >= 0) close(fd);
        return std::nullopt;
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + hp.host + ":" + hp.port +
                          "\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE that would end the test process. send() may take part of the data, hence the
        // loop.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    char buffer[65536];
    ssize_t n;
    // Nothing is read unless the whole request went out. As the request asks for "Connection:
    // close", the end of the stream marks the end of the reply and its length header need not be
    // parsed.
    while (sent == request.size() && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    const size_t end = reply.find("\r\n\r\n");
    // The status line is compared over its first 12 characters, the length of "HTTP/1.1 200". An
    // empty body with that status is still a value, distinct from nullopt.
    if (end == std::string::npos || reply.compare(0, 12, "HTTP/1.1 200") != 0) return std::nullopt;
    return reply.substr(end + 4);
}

// The records of the log's raw form: "seq listener method target type
// server-us at-ms header-length body-length\n", the header bytes, the body
// bytes.
std::vector<CloudsimRequest> parse_raw_log(const std::string& raw) {
    std::vector<CloudsimRequest> requests;
    size_t at = 0;
    while (at < raw.size()) {
        const size_t eol = raw.find('\n', at);
        if (eol == std::string::npos) break;
        std::istringstream line(raw.substr(at, eol - at));
        std::string seq;
        CloudsimRequest r;
        size_t header_length = 0, body_length = 0;
        if (!(line >> seq >> r.listener >> r.method >> r.target >> r.msg_type >> r.server_us >>
              r.at_ms >> header_length >> body_length))
            break;
        // The log writes "-" for a request without a type, as an empty field would shift the later
        // ones when read with >>.
        if (r.msg_type == "-") r.msg_type.clear();
        at = eol + 1;
        // Headers and body are cut by length, since they may contain newlines: lengths 3 and 2
        // move `at` 5 bytes past the record's first line. A record cut short ends the parsing, and
        // those before it are kept.
        if (raw.size() - at < header_length + body_length) break;
        r.headers = raw.substr(at, header_length);
        r.body = raw.substr(at + header_length, body_length);
        at += header_length + body_length;
        requests.push_back(std::move(r));
    }
    return requests;
}

}  // namespace

Cloudsim::Cloudsim(const CloudsimOptions& options) : netns_(options.netns) {
    // The general message is used when start() left none of its own.
    if (!start(options) && error_.empty()) error_ = "cloudsim did not start";
}

Cloudsim::~Cloudsim() {
    if (process_) process_->stop(kStopGraceMs);
}

bool Cloudsim::start(const CloudsimOptions& options) {
    const fs::path ready = dir_ / "ready";
    const fs::path output = dir_ / "cloudsim.log";
    // An explicit directory comes first, then the one shared by the build, then one inside this
    // object's own directory.
    const fs::path certs = !options.cert_dir.empty()
                               ? fs::path(options.cert_dir)
                               : shared_cert_dir(options.host, dir_ / "certs");
    std::vector<std::string> argv{kPython,      program_path(), "--host",       options.host,
                                  "--cert-dir", certs.string(), "--ready-file", ready.string()};
    if (!options.model_json.empty()) {
        write_text(dir_ / "model.json", options.model_json);
        argv.insert(argv.end(), {"--model", (dir_ / "model.json").string()});
    }
    // A given media directory takes precedence over real_media.
    if (!options.media_dir.empty()) {
        argv.insert(argv.end(), {"--media", options.media_dir});
    } else if (options.real_media) {
        argv.insert(argv.end(), {"--media", "ffmpeg"});
    }
    process_ =
        netlab::Process::spawn(argv, netlab::SpawnOptions{options.netns, output.string()}, &error_);
    if (!process_) return false;
    bool exited = false;
    const bool up = wait_until(
        [&] {
            // The ready file is looked for before the exit, so `exited` is set only if the file
            // was not there. Noticing the exit ends the wait early instead of using up the whole
            // timeout.
            if (fs::exists(ready)) return true;
            exited = process_->wait_exit(0).has_value();
            return exited;
        },
        options.start_timeout_ms);
    if (!up || exited || !fs::exists(ready)) {
        error_ =
            std::string(exited ? "cloudsim ended at start" : "cloudsim was not ready in time") +
            ": " + read_text(output);
        return false;
    }
    auto values = read_key_values(ready);
    account_url_ = values["account_url"];
    account_https_url_ = values["account_https_url"];
    push_url_ = values["push_url"];
    cloud_url_ = values["cloud_url"];
    untrusted_cloud_url_ = values["untrusted_cloud_url"];
    control_url_ = values["control_url"];
    ca_file_ = values["ca_file"];
    // A missing key reads as an empty string. These three addresses are required; the others may
    // stay empty without failing the start.
    if (account_url_.empty() || control_url_.empty() || ca_file_.empty()) {
        error_ = "cloudsim's ready file lacks addresses: " + read_text(ready);
        return false;
    }
    return true;
}

// Returns the reply body, or nullopt when there is no control address, the exchange fails or the
// status is not 200.
std::optional<std::string> Cloudsim::control(const std::string& method, const std::string& name,
                                             const std::string& body) const {
    if (control_url_.empty()) return std::nullopt;
    const std::string path = "/__cloudsim/" + name;
    if (netns_.empty()) return http_exchange(control_url_, method, path, body);
    std::optional<std::string> reply;
    // The socket has to be made inside the namespace the server listens in.
    netlab::run_in_netns(netns_, [&] { reply = http_exchange(control_url_, method, path, body); });
    return reply;
}

std::vector<CloudsimRequest> Cloudsim::requests() const {
    const auto raw = control("GET", "log?format=raw");
    // A failed exchange gives an empty list, just as an empty log does.
    return raw ? parse_raw_log(*raw) : std::vector<CloudsimRequest>{};
}

std::vector<CloudsimRequest> Cloudsim::requests_of(std::string_view msg_type) const {
    std::vector<CloudsimRequest> all = requests(), matching;
    for (auto& r : all) {
        // An empty msg_type selects the requests logged without a type.
        if (r.msg_type == msg_type) matching.push_back(std::move(r));
    }
    return matching;
}

bool Cloudsim::wait_for_requests(std::string_view msg_type, size_t count,
                                 uint32_t timeout_ms) const {
    // Each look is a control exchange: look every few milliseconds only.
    const uint32_t start = platform::tick_ms();
    // Waits for at least `count` requests, including those logged before the call, so clear the
    // log first to wait for new ones. The log is looked at before the time is checked, so even a
    // timeout of 0 gets one look.
    while (requests_of(msg_type).size() < count) {
        if (platform::tick_elapsed(start, platform::tick_ms()) > timeout_ms) return false;
        platform::sleep_ms(kRequestPollMs);
    }
    return true;
}

bool Cloudsim::set_fault(const std::string& target, const std::string& mode, uint32_t delay_ms,
                         int times, size_t size) {
    // The names go in as quoted strings and the numbers bare, for example
    // {"target":"a","mode":"b","delay_ms":5,"times":1,"size":0}.
    const std::string body =
        "{\"target\":" + json_string(target) + ",\"mode\":" + json_string(mode) +
        ",\"delay_ms\":" + std::to_string(delay_ms) + ",\"times\":" + std::to_string(times) +
        ",\"size\":" + std::to_string(size) + "}";
    return control("POST", "fault", body).has_value();
}

bool Cloudsim::clear_faults() {
    return control("POST", "faults/clear").has_value();
}

bool Cloudsim::clear_log() {
    return control("POST", "log/clear").has_value();
}

bool Cloudsim::reset() {
    return control("POST", "reset").has_value();
}

bool Cloudsim::set_model_json(const std::string& json) {
    // The text is sent as it stands; true means the server answered with status 200.
    return control("POST", "model", json).has_value();
}

}  // namespace test_support
