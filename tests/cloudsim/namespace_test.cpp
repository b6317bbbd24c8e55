// cloudsim inside a network namespace: the fixture reaches its control
// interface there, and a client in another namespace of the lab gets its
// replies and verifies its certificate by the host's address.
#include <gtest/gtest.h>

#include "tests/cloudsim/curl_client.h"
#include "tests/support/cloudsim.h"
#include "tests/support/network_lab.h"

namespace cloudsim_test {
namespace {

TEST(CloudsimNamespace, ServesAClientOfTheLab) {
    REQUIRE_NETWORK_LAB();
    std::string error;
    // Declared before the simulator, so it is destroyed after it: the namespace stays up as long
    // as the simulator runs in it.
    auto lab = netlab::Lab::up(netlab::LabOptions::lan(1), &error);
    ASSERT_TRUE(lab) << error;
    test_support::CloudsimOptions options;
    options.netns = lab->netns("dev1");
    options.host = lab->value("DEV1_IP");
    test_support::Cloudsim sim(options);
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The client sits in another namespace and can reach the simulator only by this address, so
    // the URLs must carry it.
    EXPECT_NE(sim.account_url().find(options.host), std::string::npos) << sim.account_url();

    const std::string body = packet("UserLoginReq", "1.0",
                                    {{"UserName", "user1"},
                                     {"UserPwd", "Pass1234"},
                                     {"CpuID", "11111"},
                                     {"MacAddress", "02-00-00-00-00-01"}});
    // Runs through the lab because the curl() helper would start in the test's own namespace.
    // Without -o the output is the reply body itself.
    netlab::RunResult login = lab->run(
        "client", {"curl", "-sS", "--max-time", "20", "--data-binary", body, sim.account_url()},
        30000);
    EXPECT_EQ(login.exit_code, 0) << login.output;
    EXPECT_EQ(element_text(login.output, "Result"), "0") << login.output;
    // The request must be in the log before at(0) reads it; on an empty list at() would throw.
    ASSERT_TRUE(sim.wait_for_requests("UserLoginReq"));
    EXPECT_EQ(sim.requests_of("UserLoginReq").at(0).body, body);

    // The forced 500 makes an answer that can be recognised by its status alone.
    ASSERT_TRUE(sim.set_fault("nsp.vfs.getattr", "http500"));
    const std::string space =
        sim.cloud_url() +
        "nsp_fmt=JSON&nsp_ver=1.0&access_token=Qm9vay/Ab+Cd="
        "EfGhIjKlMnOpQrStUvWxYz0123456789+/AbCdEfGhIjKl==&files=%5B%22%2F%22%5D"
        "&nsp_svc=nsp.vfs.getattr";
    netlab::RunResult cloud = lab->run("client",
                                       {"curl", "-sS", "--max-time", "20", "-o", "/dev/null", "-w",
                                        "%{http_code}", "--cacert", sim.ca_file(), space},
                                       30000);
    // curl exits with 0 on a 500, so this line is about the connection and the certificate check.
    // A refused certificate would give 60 and print 000.
    EXPECT_EQ(cloud.exit_code, 0) << cloud.output;
    EXPECT_EQ(cloud.output, "500");
}

}  // namespace
}  // namespace cloudsim_test
