// Placeholder until the transport lands: every call fails cleanly.
#include "halvex/rudp/rudp.h"

namespace halvex::rudp {

int initialise() {
    return kErrSystem;
}
Handle create() {
    return kErrSystem;
}
Handle create_wrapping(platform::net::Socket) {
    return kErrSystem;
}
Handle create_fed(int) {
    return kErrSystem;
}
int deliver(Handle, std::span<const uint8_t>, platform::net::Endpoint) {
    return kErrNotSocket;
}
int listen(Handle) {
    return kErrNotSocket;
}
Handle accept(Handle, platform::net::Endpoint*) {
    return kErrNotSocket;
}
int connect(Handle, platform::net::Endpoint) {
    return kErrNotSocket;
}
int send(Handle, int, const void*, size_t, int) {
    return kErrNotSocket;
}
int send_gather(Handle, int, std::span<const ConstBuffer>, int) {
    return kErrNotSocket;
}
int receive(Handle, int*, void*, size_t, int) {
    return kErrNotSocket;
}
int wait(Handle, int, int, uint32_t) {
    return kErrNotSocket;
}
int wait_many(std::vector<WaitItem>*, std::vector<int>*, std::vector<int>*, std::vector<int>*,
              uint32_t) {
    return kErrNotSocket;
}
int set_option(Handle, int, const void*, size_t) {
    return kErrNotSocket;
}
int peer_address(Handle, platform::net::Endpoint*) {
    return kErrNotSocket;
}
int close(Handle) {
    return kErrNotSocket;
}

}  // namespace halvex::rudp
