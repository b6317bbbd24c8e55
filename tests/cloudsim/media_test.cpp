// With real media, downloads serve a clip and a picture that ffprobe reads.
#include <gtest/gtest.h>

#include "tests/cloudsim/curl_client.h"
#include "tests/support/files.h"
#include "tests/support/media_referees.h"

namespace cloudsim_test {
namespace {

TEST(CloudsimMedia, DownloadsAreARealClipAndPicture) {
    test_support::CloudsimOptions options;
    // Has to be set before the simulator is constructed from these options. The shared one in
    // SimSuite is built with the defaults, so this test starts its own.
    options.real_media = true;
    test_support::Cloudsim sim(options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string listing =
        curl({"--cacert", sim.ca_file(),
              sim.cloud_url() +
                  "nsp_fmt=JSON&nsp_ver=1.0&path=%2Fch_0%2Fnormal%2F&access_token=Qm9vay/Ab+Cd="
                  "EfGhIjKlMnOpQrStUvWxYz0123456789+/AbCdEfGhIjKl==&nsp_svc=nsp.VFS.lsdir"})
            .body;
    test_support::TempDir dir;
    // The closing quote ties the match to the end of a JSON string, not the middle of a name.
    for (const char* extension : {".mp4\"", ".jpg\""}) {
        const size_t name_end = listing.find(extension);
        ASSERT_NE(name_end, std::string::npos) << listing;
        // The key, colon, space and opening quote make 11 characters, so url_at is the URL's first
        // character. Searching from name_end takes the first URL after that name.
        const size_t url_at = listing.find("\"sslUrl\": \"", name_end) + 11;
        const std::string url = listing.substr(url_at, listing.find('"', url_at) - url_at);
        // Drops the quote again: the first 8 characters are file.mp4 or file.jpg.
        const std::string path = (dir / (std::string("file") + extension).substr(0, 8)).string();
        const CurlReply reply = curl({"--cacert", sim.ca_file(), url});
        ASSERT_EQ(reply.status, 200) << url;
        test_support::write_text(path, reply.body);
        // ffprobe presents a still picture as a video stream too, so one query fits both files.
        EXPECT_EQ(test_support::stream_field(path, "v:0", "width"), "320") << extension;
    }
}

}  // namespace
}  // namespace cloudsim_test
