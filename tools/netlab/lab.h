// A network lab for one test: namespaces built by the `netlab` script under a
// prefix unique to this process, removed again when the `Lab` goes away
// (also when the test fails or throws).
//
//   std::string error;
//   auto lab = netlab::Lab::up(netlab::LabOptions::nat(), &error);
//   ASSERT_TRUE(lab) << error;
//   uint32_t server = lab->address("SERVER_IP");       // host byte order
//   netlab::run_in_netns(lab->netns("client"), [&] { /* sockets here */ });
//   auto peer = lab->spawn("dev1", {"some-program", "--flag"});
//
// Hosts: "client", "dev1".."devN", "switch"; in the nat topology also "nata",
// "natb" and "server". `value` reads the script's KEY=VALUE description
// (tools/netlab/README.md lists the keys).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/netlab/netns.h"
#include "tools/netlab/process.h"

namespace netlab {

enum class Topology { kLan, kNat };
enum class NatBehaviour { kCone, kSymmetric };

struct LabOptions {
    Topology topology = Topology::kLan;
    int devices = 1;
    NatBehaviour nat_a = NatBehaviour::kCone;
    NatBehaviour nat_b = NatBehaviour::kCone;
    // Empty: a prefix unique to this process and call (`unique_prefix`).
    std::string prefix;

    static LabOptions lan(int devices = 1) {
        LabOptions o;
        o.devices = devices;
        return o;
    }
    static LabOptions nat(NatBehaviour a = NatBehaviour::kCone,
                          NatBehaviour b = NatBehaviour::kCone, int devices = 1) {
        LabOptions o;
        o.topology = Topology::kNat;
        o.nat_a = a;
        o.nat_b = b;
        o.devices = devices;
        return o;
    }
};

class Lab {
public:
    // Builds the topology. nullptr and `*error` (with the script's output)
    // on failure; the script has then removed whatever it had made.
    static std::unique_ptr<Lab> up(const LabOptions& options, std::string* error);
    ~Lab();
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    const std::string& prefix() const { return prefix_; }
    // "<prefix>-<host>".
    std::string netns(std::string_view host) const;
    // Value of a description key, "" when absent.
    std::string value(std::string_view key) const;
    // An address key as a host-order IPv4 address, 0 when absent.
    uint32_t address(std::string_view key) const;
    const std::map<std::string, std::string, std::less<>>& info() const { return info_; }

    // Starts or stops miniupnpd on "nata" or "natb".
    bool start_upnp(std::string_view nat, std::string* error = nullptr);
    bool stop_upnp(std::string_view nat, std::string* error = nullptr);

    // A program in `host`'s namespace; ended by the returned object.
    std::unique_ptr<Process> spawn(std::string_view host, const std::vector<std::string>& argv,
                                   const std::string& output_path = {},
                                   std::string* error = nullptr) const;
    // A program in `host`'s namespace, run to its end (bounded).
    RunResult run(std::string_view host, const std::vector<std::string>& argv,
                  uint32_t timeout_ms = 10000) const;

    // Removes every namespace and process of the lab; the destructor calls
    // it too. Idempotent.
    bool down(std::string* error = nullptr);

    // The script: $NETLAB_SCRIPT, else the one beside this library's sources.
    static std::string script_path();
    // "nl<pid>_<n>", unique per process and call.
    static std::string unique_prefix();
    // Names of the namespaces that exist under `prefix`.
    static std::vector<std::string> namespaces_with_prefix(const std::string& prefix);
    // True when this process can build labs (root, `ip netns` works).
    static bool available(std::string* why = nullptr);

private:
    explicit Lab(std::string prefix) : prefix_(std::move(prefix)) {}

    std::string prefix_;
    std::map<std::string, std::string, std::less<>> info_;
    bool is_up_ = false;
};

// Bounded time for one script call (the script's own waits are shorter).
inline constexpr uint32_t kScriptTimeoutMs = 60000;

}  // namespace netlab
