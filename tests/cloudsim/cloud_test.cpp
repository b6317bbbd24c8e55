// The cloud file service over HTTPS: the test CA verifies it, the untrusted
// listener fails verification, and listings, space, deletion and downloads
// follow the model.
#include <gtest/gtest.h>

#include "tests/cloudsim/curl_client.h"
#include "tests/cloudsim/sim_suite.h"

namespace cloudsim_test {
namespace {

// Holds "+", "/" and "=", which clients often percent-encode in a query, so the listing test can
// send it both raw and encoded.
const std::string kToken = "Qm9vay/Ab+Cd=EfGhIjKlMnOpQrStUvWxYz0123456789+/AbCdEfGhIjKl==";

class CloudsimCloud : public SimSuite {
protected:
    // `folder` must already be percent-encoded, since both arguments go into the query unchanged.
    static std::string list_query(const std::string& folder, const std::string& token = kToken) {
        return "nsp_fmt=JSON&nsp_ver=1.0&path=" + folder + "&access_token=" + token +
               "&nsp_ts=1765700000000&options=%7B%22type%22%3A%221%22%2C%22recursive%22%3A%221%22"
               "%7D&fields=%5B%22name%22%2C%22type%22%2C%22size%22%2C%22sslUrl%22%5D"
               "&nsp_svc=nsp.VFS.lsdir";
    }
    // Trusts the test CA; a test that wants verification to fail calls curl directly or uses the
    // other listener.
    CurlReply get(const std::string& url) { return curl({"--cacert", sim().ca_file(), url}); }
    CurlReply list(const std::string& folder, const std::string& token = kToken) {
        return get(sim().cloud_url() + list_query(folder, token));
    }
};

TEST_F(CloudsimCloud, OnlyTheTestCaVerifiesTheService) {
    EXPECT_EQ(list("%2Fch_0%2Falarm%2F").status, 200);
    EXPECT_EQ(curl({sim().cloud_url() + list_query("%2F")}).exit_code, 60)
        << "not trusted without the test CA";
    const CurlReply untrusted = get(sim().untrusted_cloud_url() + list_query("%2F"));
    EXPECT_EQ(untrusted.exit_code, 60);
    // The status stays 0 because the connection fails in the TLS handshake, before there is an
    // HTTP reply.
    EXPECT_EQ(untrusted.status, 0);
}

TEST_F(CloudsimCloud, ListingsFollowTheModel) {
    const struct {
        const char* folder;
        size_t entries;
    } cases[] = {{"%2Fch_0%2Falarm%2F", 50}, {"%2Fch_0%2Fnormal%2F", 6}, {"%2Fch_9%2F", 0}};
    for (const auto& c : cases) {
        const CurlReply reply = list(c.folder);
        ASSERT_EQ(reply.status, 200);
        EXPECT_TRUE(valid_json(reply.body));
        EXPECT_EQ(count(reply.body, "\"sslUrl\""), c.entries) << c.folder;
        // Half of the entries are videos: 25 of 50 and 3 of 6.
        EXPECT_EQ(count(reply.body, ".mp4\""), c.entries / 2) << c.folder;
    }
    // The token arrives as it stands; one encoded by the client works too.
    EXPECT_EQ(list("%2Fch_0%2Fnormal%2F",
                   "Qm9vay%2FAb%2BCd%3DEfGhIjKlMnOpQrStUvWxYz0123456789%2B%2FAbCdEfGhIjKl%3D%3D")
                  .status,
              200);
    EXPECT_EQ(list("%2Fch_0%2Falarm%2F", "wrong").status, 401);
    EXPECT_EQ(sim().requests_of("nsp.VFS.lsdir").at(0).listener, "cloud");

    ASSERT_TRUE(
        sim().set_model_json("{\"cloud_files\": {\"" + kToken + "\": {\"/ch_0/alarm/\": 1250}}}"));
    // The model counts pairs, so 1250 gives 2500 entries.
    EXPECT_EQ(count(list("%2Fch_0%2Falarm%2F").body, "\"sslUrl\""), 2500u);
}

TEST_F(CloudsimCloud, DeletionChangesLaterListingsAndSpace) {
    const auto space_reply = [&] {
        return get(sim().cloud_url() +
                   "nsp_fmt=JSON&nsp_ver=1.0&fields=%5B%22name%22%2C%22type%22%2C%22space%22%5D"
                   "&access_token=" +
                   kToken + "&files=%5B%22%2F%22%5D&nsp_svc=nsp.vfs.getattr")
            .body;
    };
    // Skips the 10 characters of "space": " and lets atol stop at the closing quote; -1 marks a
    // reply without the field.
    const auto space = [&] {
        const std::string body = space_reply();
        const size_t at = body.find("\"space\": \"");
        return at == std::string::npos ? -1 : std::atol(body.c_str() + at + 10);
    };
    const long before = space();
    // The 50 and 6 entries of the two folders make 25 + 3 = 28 pairs, each of 1572864 and 23456
    // bytes.
    EXPECT_EQ(before, 28 * (1572864 + 23456));

    const std::string listing = list("%2Fch_0%2Falarm%2F").body;
    const size_t name_at = listing.find("\"name\": \"") + 9;
    const std::string name = listing.substr(name_at, listing.find('"', name_at) - name_at);
    // The first entry must be a video, because the space check below subtracts the size of one.
    ASSERT_NE(name.find(".mp4"), std::string::npos);
    const auto remove = [&](const std::string& file) {
        return get(sim().cloud_url() + "nsp_fmt=JSON&files=%5B%22%2Fch_0%2Falarm%2F" + file +
                   "%22%5D&access_token=" + kToken +
                   "&nsp_ts=1765700000000&reserve=false&nsp_svc=nsp.vfs.rmfile")
            .body;
    };
    const std::string removed = remove(name);
    EXPECT_NE(removed.find("\"successList\": [{\"name\": \"/ch_0/alarm/" + name), std::string::npos)
        << removed;
    // Deleting a file that is gone gives an empty success list.
    EXPECT_NE(remove(name).find("\"successList\": []"), std::string::npos);
    // Only the named file goes; the other half of its pair stays, which leaves 49.
    EXPECT_EQ(count(list("%2Fch_0%2Falarm%2F").body, "\"sslUrl\""), 49u);
    EXPECT_EQ(space(), before - 1572864);

    // The model can give the space, also as several elements.
    ASSERT_TRUE(sim().set_model_json("{\"cloud_space\": {\"" + kToken + "\": [5, 7]}}"));
    const std::string two = space_reply();
    EXPECT_LT(two.find("\"space\": \"5\""), two.find("\"space\": \"7\"")) << two;
    // Needed beside the order check: with "7" missing, find returns npos and the comparison above
    // would still pass.
    EXPECT_NE(two.find("\"space\": \"7\""), std::string::npos) << two;
}

TEST_F(CloudsimCloud, DownloadsServeTheListedFilesAndFaultsApply) {
    const std::string listing = list("%2Fch_0%2Fnormal%2F").body;
    const size_t url_at = listing.find("\"sslUrl\": \"") + 11;
    const std::string url = listing.substr(url_at, listing.find('"', url_at) - url_at);
    // rfind with position 0 tests for a prefix: the download address must be on the same host and
    // port as the service.
    ASSERT_EQ(url.rfind(sim().cloud_url().substr(0, sim().cloud_url().find("/rest.php")), 0), 0u)
        << url;
    EXPECT_EQ(url.find(kToken), std::string::npos) << "no token in a download address";
    const CurlReply file = get(url);
    EXPECT_EQ(file.status, 200);
    EXPECT_FALSE(file.body.empty());
    // Changes the path just before the query, so the address no longer names a listed file.
    std::string other = url;
    other.insert(other.find('?'), "x");
    EXPECT_EQ(get(other).status, 404);

    ASSERT_TRUE(sim().set_fault("download", "redirect"));
    const CurlReply moved = get(url);
    EXPECT_EQ(moved.status, 302);
    // curl is not told to follow the redirect, and the reply itself must not carry the MP4 data,
    // which "ftyp" would reveal.
    EXPECT_EQ(get(url).body.find("ftyp"), std::string::npos);
    ASSERT_TRUE(sim().set_fault("download", "cut"));
    // curl's exit code 18 means that the transfer ended before the announced length.
    EXPECT_EQ(get(url).exit_code, 18);

    // A listing can send the downloads to the listener nobody signed.
    ASSERT_TRUE(sim().clear_faults());
    // The listing itself still arrives over the verified listener; only the addresses inside it
    // change.
    ASSERT_TRUE(sim().set_fault("nsp.VFS.lsdir", "untrusted"));
    const std::string moved_listing = list("%2Fch_0%2Fnormal%2F").body;
    const size_t moved_at = moved_listing.find("\"sslUrl\": \"") + 11;
    const std::string untrusted_url =
        moved_listing.substr(moved_at, moved_listing.find('"', moved_at) - moved_at);
    const std::string untrusted_base =
        sim().untrusted_cloud_url().substr(0, sim().untrusted_cloud_url().find("/rest.php"));
    EXPECT_EQ(untrusted_url.rfind(untrusted_base, 0), 0u) << untrusted_url;
    // The changed address is well formed, so certificate verification is what stops this download.
    EXPECT_EQ(get(untrusted_url).exit_code, 60);

    // The model can list any URL for a name, as a hostile service would.
    ASSERT_TRUE(sim().clear_faults());
    // Takes the name from the first listing, because the model setting below is keyed by file
    // name.
    const std::string first = listing.substr(listing.find("\"name\": \"") + 9);
    const std::string name = first.substr(0, first.find('"'));
    ASSERT_TRUE(
        sim().set_model_json("{\"cloud_file_urls\": {\"" + name + "\": \"file:///etc/shadow\"}}"));
    // The listing passes the address on as it was set, even with a scheme other than https.
    EXPECT_NE(list("%2Fch_0%2Fnormal%2F").body.find("\"sslUrl\": \"file:///etc/shadow\""),
              std::string::npos);
}

}  // namespace
}  // namespace cloudsim_test
