// The cloud file service client against cloudsim: the requests byte for
// byte, the replies, downloads that break off, redirects and certificates
// nobody trusts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "corvane/cloud/cloud_query.h"
#include "corvane/cloud/cloud_service.h"
#include "tests/corvane_cloud/cloud_fixture.h"
#include "tests/support/programs.h"

namespace {

using namespace corvane::cloud;
using cloud_test::kOtherToken;
using cloud_test::kToken;

// Tests built on this fixture talk to the simulator held in sim_: they set its model or arm a
// fault, call a CloudService, then compare the outcome with the request log or with the files
// under data(). The two static helpers make timestamps and folder contents comparable.
class CloudService_ : public cloud_test::CloudsimTest {
protected:
    // A new client is built from the settings on each call. Tests that need another URL or a
    // shorter time-out construct their own CloudService instead.
    CloudService Service() const { return CloudService::FromSettings(); }

    // The request's target with its nsp_ts value replaced by "TS", after
    // checking it lies between `before` and `after`.
    static std::string WithoutTimestamp(std::string target, int64_t before, int64_t after) {
        const size_t at = target.find("nsp_ts=");
        // The space request carries no nsp_ts, so a target without one is returned as it came and
        // no range is checked.
        if (at == std::string::npos) return target;
        // Seven is the length of "nsp_ts=", so start is the first digit of the value.
        const size_t start = at + 7;
        // If the timestamp were the last parameter, end would be npos. The length end - start is
        // then larger than what is left, and both substr and replace stop at the end of the
        // string.
        const size_t end = target.find('&', start);
        const int64_t ts = std::stoll(target.substr(start, end - start));
        // The bounds are inclusive because a request can go out in the same millisecond in which
        // the caller took its own timestamp.
        EXPECT_GE(ts, before);
        EXPECT_LE(ts, after);
        return target.replace(start, end - start, "TS");
    }

    // Every file in `folder`.
    static std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before a test compares
        // them with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CloudService_, RequestsGoOutByteForByte) {
    const CloudService service = Service();
    // Taken from the same function that stamps the URLs, before the first request and again after
    // the last, so the two values bracket the timestamps in between.
    const int64_t before = std::stoll(NspTimestamp());
    const ListingOutcome listing = service.ListCloudFiles(kToken, "/ch_0/alarm/");
    const SpaceOutcome space = service.GetCloudSpace(kToken);
    const bool deleted =
        service.DeleteCloudFile(kToken, "/ch_0/alarm/", "20261214_000000_0000.mp4");
    const int64_t after = std::stoll(NspTimestamp());
    ASSERT_TRUE(listing.ok()) << listing.failure();
    ASSERT_TRUE(space.ok()) << space.failure();
    EXPECT_TRUE(deleted);

    const auto requests = sim_.requests();
    // An assertion rather than an expectation, since the checks below index requests[0] to
    // requests[2].
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].msg_type, "nsp.VFS.lsdir");
    EXPECT_EQ(
        WithoutTimestamp(requests[0].target, before, after),
        "/rest.php?nsp_fmt=JSON&nsp_ver=1.0&path=%2Fch%5F0%2Falarm%2F&access_token=" + kToken +
            "&nsp_ts=TS&options=%7B%22type%22%3A%221%22%2C%22recursive%22%3A%221%22%7D"
            "&fields=%5B%22name%22%2C%22type%22%2C%22size%22%2C%22sslUrl%22%5D"
            "&nsp_svc=nsp.VFS.lsdir");
    // Compared without WithoutTimestamp, as the space query has no nsp_ts that changes from run to
    // run.
    EXPECT_EQ(
        requests[1].target,
        "/rest.php?nsp_fmt=JSON&nsp_ver=1.0&fields=%5B%22name%22%2C%22type%22%2C%22space%22%5D"
        "&access_token=" +
            kToken + "&files=%5B%22%2F%22%5D&nsp_svc=nsp.vfs.getattr");
    EXPECT_EQ(WithoutTimestamp(requests[2].target, before, after),
              "/rest.php?nsp_fmt=JSON&files=%5B%22%2Fch%5F0%2Falarm%2F20261214%5F000000%5F0000%"
              "2Emp4%22%5D"
              "&access_token=" +
                  kToken + "&nsp_ts=TS&reserve=false&nsp_svc=nsp.vfs.rmfile");
    // These hold for the three requests alike: a GET to the "cloud" listener with the fixed user
    // agent and no cookie header.
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.listener, "cloud");
        EXPECT_NE(r.headers.find("User-Agent: HttpClient\r\n"), std::string::npos) << r.headers;
        EXPECT_EQ(r.headers.find("Cookie"), std::string::npos) << r.headers;
    }
}

TEST_F(CloudService_, ListsAFolder) {
    const ListingOutcome outcome = Service().ListCloudFiles(kToken, "/ch_0/alarm/");
    ASSERT_TRUE(outcome.listing) << outcome.failure();
    EXPECT_EQ(outcome.listing->total, 50);
    // Here nothing is cut off, so total and kept agree; the 1250 recordings set below show where
    // they part.
    EXPECT_EQ(outcome.listing->kept, 50);
    EXPECT_EQ(outcome.listing->videos, 25);
    const CloudFileEntry& first = outcome.listing->entries.at(0);
    EXPECT_EQ(first.name, "20261214_000000_0000.mp4");
    EXPECT_GT(first.size, 0);
    // Cutting the service URL at "/rest.php" leaves scheme, host and port. rfind with position 0
    // matches at the very start only, so this tests that the download URL begins with that
    // server's "/files/".
    EXPECT_EQ(first.url.rfind(
                  sim_.cloud_url().substr(0, sim_.cloud_url().find("/rest.php")) + "/files/", 0),
              0u)
        << first.url;

    ASSERT_TRUE(
        sim_.set_model_json(R"({"cloud_files": {")" + kToken + R"(": {"/ch_0/alarm/": 1250}}})"));
    const ListingOutcome big = Service().ListCloudFiles(kToken, "/ch_0/alarm/");
    ASSERT_TRUE(big.listing);
    // 1250 recordings give 2500 entries, two for each. The listing still reports the full total
    // but keeps 2000 entries, and half of those, 1000, are videos.
    EXPECT_EQ(big.listing->total, 2500);
    EXPECT_EQ(big.listing->kept, 2000);
    EXPECT_EQ(big.listing->videos, 1000);
}

TEST_F(CloudService_, SizesAndSpacePastTwoGibibytes) {
    // Both numbers lie above 2147483647, the largest signed 32-bit value, so a size or space held
    // in 32 bits anywhere on the way would come back wrong.
    ASSERT_TRUE(sim_.set_model_json(R"({"video_size": 3000000000,
        "cloud_space": {")" + kToken +
                                    R"(": [7, 5000000000]}})"));
    const ListingOutcome outcome = Service().ListCloudFiles(kToken, "/ch_0/normal/");
    ASSERT_TRUE(outcome.listing);
    EXPECT_EQ(outcome.listing->entries.at(0).size, 3000000000LL);
    const SpaceOutcome space = Service().GetCloudSpace(kToken);
    EXPECT_EQ(space.space, 5000000000LL);  // the second element
    EXPECT_FALSE(space.transfer_error());
}

TEST_F(CloudService_, FailedRequestsChangeNothing) {
    // Only "cut" breaks the transfer itself. The other modes deliver a complete reply that cannot
    // be used, so the outcome has no value while its error stays kNone. A caller therefore has to
    // look at the value and not at the error alone.
    const struct {
        const char* target;
        const char* mode;
        bool transfer_error;
    } cases[] = {
        {"nsp.VFS.lsdir", "http500", false},     {"nsp.VFS.lsdir", "malformed", false},
        {"nsp.VFS.lsdir", "redirect", false},    {"nsp.VFS.lsdir", "cut", true},
        {"nsp.vfs.getattr", "no-result", false}, {"nsp.vfs.getattr", "http500", false},
        {"nsp.vfs.getattr", "cut", true},
    };
    for (const auto& c : cases) {
        // The fault is armed anew for each case, just before the one request it is meant for.
        ASSERT_TRUE(sim_.set_fault(c.target, c.mode, 0, 1));
        if (std::string(c.target) == "nsp.VFS.lsdir") {
            const ListingOutcome outcome = Service().ListCloudFiles(kToken, "/ch_0/alarm/");
            EXPECT_FALSE(outcome.listing) << c.mode;
            // The listing outcome is judged by its error field and the space outcome by
            // transfer_error(); both must say the same for the same kind of fault.
            EXPECT_EQ(outcome.error != corvane::net::HttpError::kNone, c.transfer_error) << c.mode;
        } else {
            const SpaceOutcome outcome = Service().GetCloudSpace(kToken);
            EXPECT_FALSE(outcome.space) << c.mode;
            EXPECT_EQ(outcome.transfer_error(), c.transfer_error) << c.mode;
        }
    }
    // The redirect was not followed.
    for (const auto& r : sim_.requests())
        EXPECT_EQ(r.target.find("redirected"), std::string::npos);
    // No token: nothing is sent.
    ASSERT_TRUE(sim_.clear_log());
    // The log was cleared just before, so the empty log checked below speaks for these three calls
    // alone. Without a token a call returns its failure value at once: sent stays false, no
    // transfer error is reported and the delete returns false.
    EXPECT_FALSE(Service().ListCloudFiles("", "/ch_0/alarm/").sent);
    EXPECT_FALSE(Service().GetCloudSpace("").transfer_error());
    EXPECT_FALSE(Service().DeleteCloudFile("", "/ch_0/alarm/", "x.mp4"));
    EXPECT_TRUE(sim_.requests().empty());
}

TEST_F(CloudService_, DeletesAVideoAndItsPicture) {
    const CloudService service = Service();
    EXPECT_TRUE(service.DeleteCloudFile(kToken, "/ch_0/normal/", "20261214_000137_0001.mp4"));
    // The picture goes too, but its reply confirms nothing.
    EXPECT_FALSE(service.DeleteCloudFile(kToken, "/ch_0/normal/", "20261214_000137_0001.jpg"));
    // Gone already.
    EXPECT_FALSE(service.DeleteCloudFile(kToken, "/ch_0/normal/", "20261214_000137_0001.mp4"));
    // The folder is listed again because the return value does not tell whether the picture went.
    // Had it stayed, total would be 5 instead of 4.
    const ListingOutcome after = service.ListCloudFiles(kToken, "/ch_0/normal/");
    ASSERT_TRUE(after.listing);
    EXPECT_EQ(after.listing->total, 4);
    EXPECT_EQ(after.listing->videos, 2);
}

TEST_F(CloudService_, DownloadsWhatCurlDownloads) {
    const ListingOutcome listing = Service().ListCloudFiles(kToken, "/ch_0/alarm/");
    ASSERT_TRUE(listing.listing);
    // The folder must exist first: a download into a missing folder fails, as
    // ABrokenDownloadLeavesNoFile shows.
    std::filesystem::create_directories(data());
    for (const size_t i : {size_t{0}, size_t{1}}) {
        const CloudFileEntry& entry = listing.listing->entries.at(i);
        const auto path = data() / entry.name;
        const DownloadOutcome outcome = Service().DownloadCloudFile(entry.url, path);
        ASSERT_TRUE(outcome.written) << outcome.failure();
        const auto referee = data() / ("curl-" + entry.name);
        // curl fetches the same URL as a reference and trusts the simulator's own CA file. With
        // --fail it exits non-zero on an HTTP error instead of saving the error page, so a bad
        // reference cannot pass as the expected content.
        const auto curl =
            test_support::run_program({"curl", "-sS", "--fail", "--cacert", sim_.ca_file(), "-o",
                                       referee.string(), entry.url});
        ASSERT_EQ(curl.status, 0) << curl.output;
        EXPECT_EQ(test_support::read_file(path), test_support::read_file(referee)) << entry.name;
        // Two empty files would compare equal, so the content is also required to be there.
        EXPECT_FALSE(test_support::read_file(path).empty());
    }
}

TEST_F(CloudService_, ABrokenDownloadLeavesNoFile) {
    const ListingOutcome listing = Service().ListCloudFiles(kToken, "/ch_0/alarm/");
    ASSERT_TRUE(listing.listing);
    const std::string url = listing.listing->entries.at(1).url;
    const auto folder = data() / "download";
    std::filesystem::create_directories(folder);
    const auto kept = folder / "kept.jpg";
    // This file stands for an earlier download at the same path; a failed one must not truncate or
    // replace it.
    test_support::write_text(kept, "old picture");
    // A cut transfer has already received status 200, so the status alone does not prove success.
    // The redirect and the 500 end without a transport error, so error alone does not either;
    // written is the field that decides.
    const struct {
        const char* mode;
        corvane::net::HttpError error;
        long status;
    } cases[] = {
        {"cut", corvane::net::HttpError::kTransfer, 200},
        {"redirect", corvane::net::HttpError::kNone, 302},
        {"http500", corvane::net::HttpError::kNone, 500},
    };
    for (const auto& c : cases) {
        // Armed twice per case, once for the new path and once for the path that already holds a
        // file.
        ASSERT_TRUE(sim_.set_fault("download", c.mode, 0, 1));
        const DownloadOutcome fresh = Service().DownloadCloudFile(url, folder / "fresh.jpg");
        EXPECT_FALSE(fresh.written) << c.mode;
        EXPECT_EQ(fresh.error, c.error) << c.mode << ": " << fresh.failure();
        EXPECT_EQ(fresh.status, c.status) << c.mode;
        ASSERT_TRUE(sim_.set_fault("download", c.mode, 0, 1));
        EXPECT_FALSE(Service().DownloadCloudFile(url, kept).written) << c.mode;
        // Nothing new, nothing half-written, the old file as it was.
        EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"kept.jpg"}) << c.mode;
        EXPECT_EQ(test_support::read_text(kept), "old picture");
    }
    for (const auto& r : sim_.requests())
        EXPECT_EQ(r.target.find("redirected"), std::string::npos);
    // A folder that cannot take the file.
    const DownloadOutcome nowhere = Service().DownloadCloudFile(url, folder / "missing" / "x.jpg");
    EXPECT_FALSE(nowhere.written);
    // The missing parent folder is not created. The failure to open the target is reported as
    // kSinkFailed, apart from the network errors above.
    EXPECT_EQ(nowhere.error, corvane::net::HttpError::kSinkFailed);
}

TEST_F(CloudService_, AnUntrustedCertificateIsRefusedAndSaidSo) {
    // The service itself behind a certificate nobody signed.
    const CloudService untrusted(sim_.untrusted_cloud_url(),
                                 corvane::net::http_options_from_settings());
    // The same call with the same token succeeds in the other tests; here only the server's
    // certificate differs.
    const ListingOutcome listing = untrusted.ListCloudFiles(kToken, "/ch_0/alarm/");
    EXPECT_FALSE(listing.listing);
    EXPECT_EQ(listing.error, corvane::net::HttpError::kTls);
    // The message must name TLS, so that a reader can tell a refused certificate from an
    // unreachable server.
    EXPECT_NE(listing.failure().find("TLS"), std::string::npos) << listing.failure();
    EXPECT_TRUE(untrusted.GetCloudSpace(kToken).transfer_error());

    // Downloads the listing points at such a server.
    ASSERT_TRUE(sim_.set_fault("nsp.VFS.lsdir", "untrusted", 0, 1));
    // The listing itself succeeds, because the service is reached through its usual URL. What the
    // fault changes is where the entries' download URLs lead.
    const ListingOutcome pointed = Service().ListCloudFiles(kOtherToken, "/ch_0/alarm/");
    ASSERT_TRUE(pointed.listing);
    // Needed for the check at the end as well: FilesIn throws if the folder does not exist.
    std::filesystem::create_directories(data());
    const DownloadOutcome download =
        Service().DownloadCloudFile(pointed.listing->entries.at(1).url, data() / "x.jpg");
    EXPECT_FALSE(download.written);
    EXPECT_EQ(download.error, corvane::net::HttpError::kTls);
    EXPECT_NE(download.failure().find("TLS"), std::string::npos);
    // The connection is refused before a request is sent, so no file is left here and the
    // simulator's log shows no download.
    EXPECT_TRUE(FilesIn(data()).empty());
    for (const auto& r : sim_.requests())
        EXPECT_NE(r.msg_type, "download") << r.listener;
}

TEST_F(CloudService_, SlowRequestsEndAtTheTimeOut) {
    corvane::net::HttpOptions options = corvane::net::http_options_from_settings();
    // The limit lies far below the 3000 given to the delay fault, so the client gives up long
    // before the reply is due.
    options.timeout_ms = 300;
    const CloudService service(sim_.cloud_url(), options);
    ASSERT_TRUE(sim_.set_fault("nsp.VFS.lsdir", "delay", 3000, 1));
    const ListingOutcome outcome = service.ListCloudFiles(kToken, "/ch_0/alarm/");
    // A time-out has its own error value and is not folded into kTransfer, which a connection that
    // breaks off reports.
    EXPECT_EQ(outcome.error, corvane::net::HttpError::kTimeout);
}

}  // namespace
