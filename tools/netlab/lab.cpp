/*
 * Builds and removes test networks by running an external script as a child process and reading
 * its KEY=VALUE output into a map. `up` creates the object, runs the script and fills `info_`;
 * later lookups are answered from that map without another script call. The UPnP calls change the
 * lab and then read the description again. `is_up_` decides whether `down`, and so the destructor,
 * has anything to remove.
 */
#include "tools/netlab/lab.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/base/net.h"

#ifndef NETLAB_SCRIPT_PATH
#error "NETLAB_SCRIPT_PATH must name the netlab script"
#endif

namespace netlab {
namespace {

const char* behaviour_name(NatBehaviour b) {
    return b == NatBehaviour::kCone ? "cone" : "symmetric";
}

// Only upper-case letters, digits and underscores pass, so a line such as `note: x=1` is not taken
// for an entry: the text before its `=` has lower-case letters and a space.
bool is_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// KEY=VALUE lines; anything else (warnings on stderr) is skipped.
std::map<std::string, std::string, std::less<>> parse_info(const std::string& text) {
    std::map<std::string, std::string, std::less<>> info;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos || !is_key(std::string_view(line).substr(0, eq))) continue;
        // The split is at the first `=`, so `A=b=c` gives key `A` with value `b=c`. `emplace`
        // keeps the first value when a key appears twice.
        info.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return info;
}

std::string describe(const RunResult& r) {
    // A timed-out command also carries exit code -1, so the time-out is tested first to report the
    // real cause.
    if (r.timed_out) return "timed out: " + r.output;
    return "exit " + std::to_string(r.exit_code) + ": " + r.output;
}

}  // namespace

std::string Lab::script_path() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("NETLAB_SCRIPT"); env && *env) return env;
    return NETLAB_SCRIPT_PATH;
}

std::string Lab::unique_prefix() {
    static std::atomic<unsigned> counter{0};
    // The pid separates processes running at the same time, the atomic counter separates calls
    // within one: process 812 gets `nl812_1`, then `nl812_2`.
    return "nl" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

std::vector<std::string> Lab::namespaces_with_prefix(const std::string& prefix) {
    std::vector<std::string> names;
    RunResult r = run_command({"ip", "netns", "list"}, 10000);
    std::istringstream in(r.output);
    std::string line;
    // The dash ends the prefix, so `nl8_1` does not match `nl8_12-client`.
    const std::string start = prefix + "-";
    while (std::getline(in, line)) {
        // `ip netns list` may print an id after the name. Without a space `find` gives npos and
        // the whole line is the name.
        std::string name = line.substr(0, line.find(' '));
        if (name.compare(0, start.size(), start) == 0) names.push_back(name);
    }
    return names;
}

bool Lab::available(std::string* why) {
    if (geteuid() != 0) {
        if (why) *why = "needs root for network namespaces";
        return false;
    }
    RunResult r = run_command({"ip", "netns", "list"}, 10000);
    if (r.exit_code != 0) {
        if (why) *why = "ip netns does not work here: " + r.output;
        return false;
    }
    return true;
}

std::unique_ptr<Lab> Lab::up(const LabOptions& options, std::string* error) {
    // Labs of earlier test processes that crashed (no destructor ran) go
    // first, once per process.
    static std::once_flag swept;
    // Concurrent first calls wait here until the sweep has ended, so it cannot run while this
    // process is building a lab. Its result is ignored: a failed sweep does not stop the build.
    std::call_once(swept, [] { run_command({script_path(), "sweep"}, kScriptTimeoutMs); });
    // `is_up_` is still false, so if the script fails the destructor does nothing and the explicit
    // `down` call below does the clean-up.
    std::unique_ptr<Lab> lab(new Lab(options.prefix.empty() ? unique_prefix() : options.prefix));
    std::vector<std::string> argv{script_path(),
                                  "up",
                                  options.topology == Topology::kLan ? "lan" : "nat",
                                  "--prefix",
                                  lab->prefix_,
                                  "--devices",
                                  std::to_string(options.devices)};
    if (options.topology == Topology::kNat) {
        argv.insert(argv.end(), {"--nat-a", behaviour_name(options.nat_a), "--nat-b",
                                 behaviour_name(options.nat_b)});
    }
    RunResult r = run_command(argv, kScriptTimeoutMs);
    if (r.exit_code != 0) {
        if (error) *error = "netlab up: " + describe(r);
        // The script cleans up after itself; a time-out may have cut it short.
        run_command({script_path(), "down", "--prefix", lab->prefix_}, kScriptTimeoutMs);
        return nullptr;
    }
    // Set before the output is checked: from here on the script has succeeded, and each later exit
    // must leave the removal to the destructor.
    lab->is_up_ = true;
    lab->info_ = parse_info(r.output);
    if (lab->value("PREFIX") != lab->prefix_) {
        if (error) *error = "netlab up printed no description: " + r.output;
        return nullptr;  // the destructor takes the lab down
    }
    return lab;
}

Lab::~Lab() {
    down();
}

bool Lab::down(std::string* error) {
    if (!is_up_) return true;
    RunResult r = run_command({script_path(), "down", "--prefix", prefix_}, kScriptTimeoutMs);
    if (r.exit_code != 0) {
        if (error) *error = "netlab down: " + describe(r);
        // `is_up_` stays true after a failure, so a later call or the destructor tries again.
        return false;
    }
    is_up_ = false;
    return true;
}

std::string Lab::netns(std::string_view host) const {
    return prefix_ + "-" + std::string(host);
}

std::string Lab::value(std::string_view key) const {
    // The map's transparent comparator (`std::less<>`) lets `find` take the string_view without
    // building a string.
    auto it = info_.find(key);
    return it == info_.end() ? std::string() : it->second;
}

uint32_t Lab::address(std::string_view key) const {
    // Text that does not parse gives 0 too, so 0 does not tell an absent key from a malformed one.
    return platform::net::parse_ipv4(value(key)).value_or(0);
}

bool Lab::start_upnp(std::string_view nat, std::string* error) {
    RunResult r =
        run_command({script_path(), "upnp", prefix_, std::string(nat), "start"}, kScriptTimeoutMs);
    if (r.exit_code != 0) {
        if (error) *error = "netlab upnp start: " + describe(r);
        return false;
    }
    RunResult info = run_command({script_path(), "info", prefix_}, kScriptTimeoutMs);
    // The map is replaced as a whole, so references to its old values end here. If `info` fails,
    // the old description stays and the call still succeeds, because the service has been started.
    if (info.exit_code == 0) info_ = parse_info(info.output);
    return true;
}

bool Lab::stop_upnp(std::string_view nat, std::string* error) {
    RunResult r =
        run_command({script_path(), "upnp", prefix_, std::string(nat), "stop"}, kScriptTimeoutMs);
    if (r.exit_code != 0) {
        if (error) *error = "netlab upnp stop: " + describe(r);
        return false;
    }
    RunResult info = run_command({script_path(), "info", prefix_}, kScriptTimeoutMs);
    if (info.exit_code == 0) info_ = parse_info(info.output);
    return true;
}

std::unique_ptr<Process> Lab::spawn(std::string_view host, const std::vector<std::string>& argv,
                                    const std::string& output_path, std::string* error) const {
    return Process::spawn(argv, SpawnOptions{netns(host), output_path}, error);
}

RunResult Lab::run(std::string_view host, const std::vector<std::string>& argv,
                   uint32_t timeout_ms) const {
    return run_command(argv, timeout_ms, netns(host));
}

}  // namespace netlab
