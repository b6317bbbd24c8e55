/*
 * Runs one HTTP exchange to its end on the calling thread and returns the result by value.
 * `http_exchange` sets up a fresh easy handle, `perform` drives it until it ends or is cancelled,
 * and libcurl calls `on_body` from inside that loop with the pieces of the reply. `Transfer`
 * carries the limit, the sink and the reply into that callback and brings back why it stopped.
 * `classify` combines those flags with libcurl's code to choose the `HttpError`.
 */
#include "corvane/net/http_client.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "corvane/config/client_settings.h"
#include "platform/base/clock.h"
#include "platform/base/debug.h"

namespace corvane::net {

namespace {

// Never through a proxy: loopback addresses (tests, simulators, a local
// gateway).
constexpr const char* kLoopbackNoProxy = "localhost,127.0.0.0/8,::1";
constexpr int kCancelCheckMs = 20;

// Has to run before the first easy handle is made; `call_once` makes exchanges that start together
// on several threads wait for the one initialisation.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Borrows objects that outlive `perform`. The two flags are needed because libcurl reports the
// same `CURLE_WRITE_ERROR` for both ways in which `on_body` stops a transfer.
struct Transfer {
    const HttpOptions* options = nullptr;
    const BodySink* sink = nullptr;
    HttpReply* reply = nullptr;
    bool too_large = false;
    bool sink_failed = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Tested before the piece is counted or passed on. With a limit of 100 and 90 bytes received,
    // a piece of 20 makes 110 and is refused whole, leaving `body_bytes` at 90; a piece of 10
    // still fits.
    if (t->reply->body_bytes + bytes > t->options->max_body_bytes) {
        t->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t->reply->body_bytes += bytes;
    const std::string_view piece(data, bytes);
    if (*t->sink) {
        if (!(*t->sink)(piece)) {
            t->sink_failed = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } else {
        t->reply->body.append(piece);
    }
    return bytes;
}

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Runs the transfer on a multi handle so that a cancel is seen within
// `kCancelCheckMs` (curl_easy_perform looks at a progress callback only
// about once a second while a connection is quiet).
CURLcode perform(CURL* c, const std::atomic<bool>* cancel) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) return CURLE_FAILED_INIT;
    // Stands when a cancel ends the loop, and `classify` turns it into `kCancelled`; the other
    // ways out overwrite it.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // The one transfer has ended, and its outcome comes through the message queue.
        // `CURLE_RECV_ERROR` remains if no message for `c` is found, so a missing outcome does not
        // pass as success.
        if (running == 0) {
            int left = 0;
            result = CURLE_RECV_ERROR;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) result = msg->data.result;
            }
            break;
        }
        // The flag is read on both sides of the wait, so a cancel neither starts a wait nor leads
        // to another round of transfer work. `curl_multi_poll` sleeps even when there is no socket
        // to watch, which keeps the loop from spinning.
        if (cancel && cancel->load()) break;
        curl_multi_poll(multi.get(), nullptr, 0, kCancelCheckMs, nullptr);
        if (cancel && cancel->load()) break;
    }
    // Detaches the easy handle before `multi` is cleaned up; the caller still asks that handle for
    // the status and content type.
    curl_multi_remove_handle(multi.get(), c);
    return result;
}

HttpError classify(CURLcode code, const Transfer& t) {
    switch (code) {
        case CURLE_OK:
            return HttpError::kNone;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return HttpError::kBadUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::kResolve;
        case CURLE_COULDNT_CONNECT:
            return HttpError::kConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::kTimeout;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpError::kCancelled;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpError::kTooLarge;
        case CURLE_WRITE_ERROR:
            if (t.too_large) return HttpError::kTooLarge;
            if (t.sink_failed) return HttpError::kSinkFailed;
            return HttpError::kTransfer;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
            return HttpError::kTls;
        default:
            return HttpError::kTransfer;
    }
}

std::string no_proxy_list() {
    std::string list = kLoopbackNoProxy;
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* v = std::getenv(name); v && *v) {
            list += ',';
            list += v;
            break;
        }
    }
    return list;
}

}  // namespace

const char* http_error_text(HttpError error) {
    switch (error) {
        case HttpError::kNone:
            return "ok";
        case HttpError::kBadUrl:
            return "bad URL";
        case HttpError::kResolve:
            return "host not found";
        case HttpError::kConnect:
            return "cannot connect";
        case HttpError::kTimeout:
            return "timed out";
        case HttpError::kTls:
            return "TLS failure (certificate not trusted?)";
        case HttpError::kTransfer:
            return "transfer broken";
        case HttpError::kTooLarge:
            return "reply too large";
        case HttpError::kSinkFailed:
            return "reply could not be stored";
        case HttpError::kCancelled:
            return "cancelled";
        case HttpError::kSetup:
            return "HTTP set-up failed";
    }
    return "unknown";
}

HttpOptions http_options_from_settings() {
    const config::ClientSettings s = config::settings();
    HttpOptions o;
    o.connect_timeout_ms = s.http.connect_timeout_ms;
    o.timeout_ms = s.http.timeout_ms;
    o.ca_file = s.http.ca_file;
    return o;
}

std::string loggable_url(std::string_view url) {
    std::string_view rest = url;
    std::string out;
    if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
        out.assign(rest.substr(0, scheme + 3));
        rest.remove_prefix(scheme + 3);
        // User information is searched for only up to the first `/`, `?` or `#`, so an `@` in the
        // path cuts nothing. After the scheme, `u:p@host/a@b?t=1` becomes `host/a@b`.
        const size_t authority_end = rest.find_first_of("/?#");
        const std::string_view authority = rest.substr(0, authority_end);
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
            rest.remove_prefix(at + 1);
    }
    out.append(rest.substr(0, rest.find_first_of("?#")));
    return out;
}

HttpReply http_exchange(const HttpRequest& request, const HttpOptions& options,
                        const BodySink& sink) {
    HttpReply reply;
    global_init();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        reply.error = HttpError::kSetup;
        return reply;
    }
    CURL* c = curl.get();
    Transfer transfer{&options, &sink, &reply};

    curl_slist* raw_headers = nullptr;
    // libcurl's own defaults would add a form content type and make larger
    // bodies wait for "100 Continue"; neither belongs to these exchanges.
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    // A header name with nothing after its colon tells libcurl to leave that header out.
    // `curl_slist_append` copies the text, so the temporary string may go at the end of the
    // statement.
    raw_headers =
        curl_slist_append(raw_headers, request.content_type.empty()
                                           ? "Content-Type:"
                                           : ("Content-Type: " + request.content_type).c_str());
    // libcurl keeps only a pointer to this list, which must therefore live until the transfer is
    // over.
    std::unique_ptr<curl_slist, SlistDeleter> headers(raw_headers);
    const std::string no_proxy = no_proxy_list();

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout_ms));
    // Includes the time spent connecting, and bounds the exchange even while data keeps trickling
    // in; libcurl takes 0 as no limit.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout_ms));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "HttpClient");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    if (request.method == HttpMethod::kPost) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so `request.body` has to stay unchanged until `perform`
        // returns. The size is given separately so that a zero byte does not end the body early.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    const uint32_t start = platform::tick_ms();
    const CURLcode code = perform(c, options.cancel);
    reply.error = classify(code, transfer);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    const char* type = nullptr;
    // The text belongs to the handle and goes with it, so it is copied while `curl` lives; null
    // means that no content type was received.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        reply.content_type = type;

    platform::debug_log("http: %s %s -> %s, status %ld, %llu bytes, %u ms",
                        request.method == HttpMethod::kPost ? "POST" : "GET",
                        loggable_url(request.url).c_str(), http_error_text(reply.error),
                        reply.status, static_cast<unsigned long long>(reply.body_bytes),
                        platform::tick_elapsed(start, platform::tick_ms()));
    return reply;
}

}  // namespace corvane::net
