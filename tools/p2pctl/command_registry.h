// The named commands of p2pctl that run on an open connection.
//
// Each command lives in a file of its own that registers it at start-up:
//
//   namespace {
//   int run_status(P2pConnection* conn, const std::vector<std::string>& args) { ... }
//   const bool registered = p2pctl::register_command(
//       {"status", "status               ask the device's status", run_status});
//   }  // namespace
//
// `run` prints what it learns to stdout and returns the program's exit code
// (0 success). Every .cpp file of this folder is built into the program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "halvex/kvp2p.h"

namespace p2pctl {

struct Command {
    const char* name = nullptr;
    const char* usage = nullptr;  // one line: name, arguments, what it does
    int (*run)(P2pConnection* conn, const std::vector<std::string>& args) = nullptr;
    // Arguments it cannot do without, checked before the link is made.
    size_t min_args = 0;
};

// Adds a command; false when the name is taken. Call it from a static
// initialiser.
bool register_command(const Command& command);
const Command* find_command(const std::string& name);
std::vector<Command> commands();

}  // namespace p2pctl
