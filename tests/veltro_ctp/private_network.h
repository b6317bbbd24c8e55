// The test process's own network: a network namespace made for it before
// its first test, with only a loopback interface, so that the simulated
// devices and everything that talks to them are reached by nothing else.
// Linking this file is enough: it registers a global test environment.
//
// Without the right to make namespaces, a strict run (CORVANE_STRICT)
// fails; a run by hand goes on over the machine's loopback and says so.
#pragma once

#include <cstdint>
#include <string>

namespace veltro_test {

// Moves the calling thread (and the threads it starts afterwards) into a new
// network namespace whose loopback is up; false and `*why` when it cannot.
bool EnterPrivateNetwork(std::string* why);

// True once the process runs in its own namespace.
bool InPrivateNetwork();

// Gives the loopback interface one more IPv4 address (host order), standing
// for an address of the LAN; only inside the process's own namespace.
bool AddLocalAddress(uint32_t ip, std::string* why);

}  // namespace veltro_test
