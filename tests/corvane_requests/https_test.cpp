// HTTPS: verified against a test CA made with openssl; a certificate nobody
// vouches for is refused and leaves no reply.
#include <gtest/gtest.h>

#include "corvane/account/account_requests.h"
#include "corvane/net/http_client.h"
#include "tests/corvane_requests/request_fixture.h"

namespace {

using corvane::account::ExchangeStatus;

// No peer here is silent, so no case waits this long; loading the system's
// CA bundle under the sanitizers on a busy machine takes seconds, and a
// time-out would hide the answer that is looked for.
constexpr uint32_t kHandshakeTimeoutMs = 60000;

// Each case gets its own TLS peer. The account requests reach it because g_requestUrl is replaced
// after the base SetUp has run.
class HttpsTest : public corvane_test::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        std::string error;
        tls_ = corvane_test::test_tls_files(&error);
        // An empty ca_file means the certificates were not made. A fatal failure in SetUp makes
        // gtest skip the case's body, so secure_ is never used while null.
        ASSERT_FALSE(tls_.ca_file.empty()) << error;
        secure_ = std::make_unique<corvane_test::HttpPeer>(&tls_);
        ASSERT_TRUE(secure_->ok()) << secure_->error();
        corvane::app::g_requestUrl = secure_->url();
    }
    // Call it before the request starts. It edits a copy of the current settings, so the fields
    // not named here keep their values.
    void use_ca(const std::string& ca_file) {
        corvane::config::ClientSettings s = corvane::config::settings();
        s.http.ca_file = ca_file;
        s.http.connect_timeout_ms = kHandshakeTimeoutMs;
        s.http.timeout_ms = kHandshakeTimeoutMs;
        corvane::config::set_settings(s);
    }
    corvane_test::TlsFiles tls_;
    std::unique_ptr<corvane_test::HttpPeer> secure_;
};

TEST_F(HttpsTest, AServerTheCaFileVouchesForIsReached) {
    use_ca(tls_.ca_file);
    auto exchange = corvane::account::StartGetDevicesStorageType();
    // The wait outlasts the request's own time-out by the slack, so a slow exchange ends with its
    // own result and not with a failed wait.
    ASSERT_TRUE(exchange->wait_for(kHandshakeTimeoutMs + corvane_test::kWaitSlackMs));
    EXPECT_EQ(exchange->result().status, ExchangeStatus::kStored);
    ASSERT_EQ(secure_->requests().size(), 1u);
    EXPECT_EQ(test_support::read_text(data("OpenState.xsf")),
              corvane_test::HttpPeer::kDefaultReply);

    // The CA file must also serve a direct http_exchange, whose options are taken from the
    // settings that use_ca stored.
    corvane::net::HttpRequest get;
    get.method = corvane::net::HttpMethod::kGet;
    get.url = secure_->url("/rest.php?token=abc");
    const corvane::net::HttpReply reply =
        corvane::net::http_exchange(get, corvane::net::http_options_from_settings());
    EXPECT_TRUE(reply.ok()) << corvane::net::http_error_text(reply.error);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, corvane_test::HttpPeer::kDefaultReply);
}

TEST_F(HttpsTest, AnUntrustedCertificateIsRefused) {
    for (const std::string& ca :
         {std::string(), std::string("/etc/ssl/certs/ca-certificates.crt")}) {
        SCOPED_TRACE(ca);
        use_ca(ca);  // the system's CAs, by default and named
        // Written anew in each round, because the round before emptied the file. The empty text
        // read below therefore shows that a failed exchange clears an old reply.
        test_support::write_text(data("OpenState.xsf"), "<SPPacket><Result>0</Result></SPPacket>");
        auto exchange = corvane::account::StartGetDevicesStorageType();
        ASSERT_TRUE(exchange->wait_for(kHandshakeTimeoutMs + corvane_test::kWaitSlackMs));
        EXPECT_EQ(exchange->result().status, ExchangeStatus::kFailed);
        // kFailed alone would also fit a time-out; kTls pins the failure to the handshake.
        EXPECT_EQ(exchange->result().http_error, corvane::net::HttpError::kTls);
        EXPECT_EQ(test_support::read_text(data("OpenState.xsf")), "");
        // Verification fails before the HTTP request is sent, so the peer, shared by both rounds,
        // has still recorded nothing.
        EXPECT_TRUE(secure_->requests().empty());
    }
}

TEST(HttpClientTest, LoggedUrlsCarryNoSecrets) {
    using corvane::net::loggable_url;
    // User info, query and fragment go; scheme, host, port 8443 and path stay.
    EXPECT_EQ(loggable_url("https://user:pw@cloud.example:8443/rest.php?method=x&access_token=T#f"),
              "https://cloud.example:8443/rest.php");
    EXPECT_EQ(loggable_url("http://h/controlServlet"), "http://h/controlServlet");
    EXPECT_EQ(loggable_url("http://h?token=1"), "http://h");
    EXPECT_EQ(loggable_url("no scheme?x"), "no scheme");
}

TEST(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
    corvane::net::HttpRequest request;
    corvane::net::HttpOptions options;
    options.connect_timeout_ms = options.timeout_ms = 2000;
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url"}) {
        SCOPED_TRACE(url);
        request.url = url;
        const auto reply = corvane::net::http_exchange(request, options);
        // A bad-URL error, not a connection error, is expected even for the loopback addresses;
        // the empty body shows that the local file was not read.
        EXPECT_EQ(reply.error, corvane::net::HttpError::kBadUrl);
        EXPECT_TRUE(reply.body.empty());
    }
}

}  // namespace
