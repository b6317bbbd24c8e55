// The simulated account, push and cloud file servers (tools/cloudsim) for a
// test: started on free ports of 127.0.0.1 (or inside a netlab namespace),
// with a test CA made for this run; ended and reaped with the object.
//
//   test_support::Cloudsim sim;
//   ASSERT_TRUE(sim.ok()) << sim.error();
//   post_to(sim.account_url(), body);
//   sim.set_fault("UserLoginReq", "http500");
//   EXPECT_EQ(sim.requests_of("UserLoginReq").at(0).body, expected);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"

namespace netlab {
class Process;
}

namespace test_support {

struct CloudsimOptions {
    // Network namespace to run in (netlab::Lab::netns(host)); empty: here.
    std::string netns;
    // Address every listener binds (and the certificates name).
    std::string host = "127.0.0.1";
    // JSON object merged into the built-in model at start (README.md).
    std::string model_json;
    // Downloads serve a real clip and picture made by ffmpeg at start.
    bool real_media = false;
    // Downloads serve this folder's video.mp4 and picture.jpg (wins over
    // real_media).
    std::string media_dir;
    // Certificates: empty shares one set per build and host (made once by
    // the first cloudsim that needs it); otherwise this folder.
    std::string cert_dir;
    uint32_t start_timeout_ms = 60000;
};

// One request as the server received it.
struct CloudsimRequest {
    std::string listener;  // "account", "account-tls", "push", "cloud" or "untrusted"
    std::string method;
    std::string target;    // path and query as sent
    std::string headers;   // "Name: value\r\n" lines
    std::string body;      // the bytes exactly
    std::string msg_type;  // MsgType, cloud method name, "download" or ""
    // The server's own time for it (headers in to reply out), 0 while the
    // reply is still going.
    uint64_t server_us = 0;
    // When it arrived: milliseconds of cloudsim's monotonic clock (from its
    // start, never set back), so two requests' difference is the pause
    // between them.
    uint64_t at_ms = 0;
};

class Cloudsim {
public:
    explicit Cloudsim(const CloudsimOptions& options = {});
    ~Cloudsim();
    Cloudsim(const Cloudsim&) = delete;
    Cloudsim& operator=(const Cloudsim&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // "http://host:port/", "http://host:port/controlServlet",
    // "https://host:port/rest.php?" (both cloud forms).
    const std::string& account_url() const { return account_url_; }
    // The account server over HTTPS (verified by ca_file()).
    const std::string& account_https_url() const { return account_https_url_; }
    const std::string& push_url() const { return push_url_; }
    const std::string& cloud_url() const { return cloud_url_; }
    const std::string& untrusted_cloud_url() const { return untrusted_cloud_url_; }
    // The CA file that verifies cloud_url() (and not the untrusted one).
    const std::string& ca_file() const { return ca_file_; }

    // Every request so far, in order of arrival (control requests excluded).
    std::vector<CloudsimRequest> requests() const;
    std::vector<CloudsimRequest> requests_of(std::string_view msg_type) const;
    // Waits until `count` requests of `msg_type` have arrived.
    bool wait_for_requests(std::string_view msg_type, size_t count = 1,
                           uint32_t timeout_ms = 10000) const;

    // A fault for `target` (a MsgType, "nsp.VFS.lsdir", "nsp.vfs.getattr",
    // "nsp.vfs.rmfile", "download" or "*"): mode "delay", "empty",
    // "http500", "cut", "malformed", "no-result", "redirect", "none",
    // "pad" (blanks after the reply up to `size` bytes), "deep" (nested past
    // the readers' limits), "untrusted" (a listing's download URLs on the
    // untrusted listener), "refuse" (the server's refusal, Result 2),
    // "gateway" (503 with a well-formed XHTML page) or "foreign" (200 with
    // a captive portal's XHTML page); tools/cloudsim/README.md says more.
    // `delay_ms` comes before any mode; `times` -1 lasts until cleared.
    bool set_fault(const std::string& target, const std::string& mode, uint32_t delay_ms = 0,
                   int times = -1, size_t size = 0);
    bool clear_faults();
    bool clear_log();
    // The model as at start, no faults, an empty log.
    bool reset();
    // Merges a JSON object into the running model.
    bool set_model_json(const std::string& json);

    // One control request (POST when `body` is given); the reply body, or
    // nothing when the exchange failed or was refused.
    std::optional<std::string> control(const std::string& method, const std::string& name,
                                       const std::string& body = {}) const;

private:
    bool start(const CloudsimOptions& options);

    std::string error_;
    std::string netns_;
    TempDir dir_;
    std::unique_ptr<netlab::Process> process_;
    std::string account_url_, account_https_url_, push_url_, cloud_url_, untrusted_cloud_url_,
        control_url_, ca_file_;
};

}  // namespace test_support
