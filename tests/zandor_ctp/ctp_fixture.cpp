/*
 * Turns what the library reports into entries of one process-wide recorder, and sets the library
 * and a simulated device up and down around each test. SetUp installs record_event as the global
 * callback; it copies the fields tests compare into text, because the records do not outlive the
 * call. Connect needs a device started before it, but initialises the library itself, on the
 * manual clock, if the test has not. TearDown ends the library first, then the device, and clears
 * the callback last.
 */
#include "tests/zandor_ctp/ctp_fixture.h"

#include <cstring>

#include "zandor/zandor_listener.h"
#include "zandor/ctp/ctp_notify.h"

namespace zandor::testing {

// Built on first use, so record_event, a plain function without a context argument, can reach it.
Recorder& recorder() {
    static Recorder r;
    return r;
}

intptr_t record_event(int32_t code, void* object) {
    Recorder& r = recorder();
    std::string detail;
    switch (code) {
        case kCtpNotifyAlarm: {
            auto* a = static_cast<CtpNotifyAlarmRecord*>(object);
            detail = "alarm type=" + std::to_string(a->type) + " chn=" + std::to_string(a->chn) +
                     " vchn=" + std::to_string(a->vchn);
            r.add({code, a->object, detail});
            return 1;
        }
        case kCtpNotifyMessage: {
            auto* m = static_cast<CtpNotifyMessageRecord*>(object);
            // Built from pointer and length, so a NUL inside the body does not cut it short.
            r.add({code, m->object, std::string(m->body, static_cast<size_t>(m->length))});
            return 1;
        }
        case kCtpNotifyLogin:
        case kCtpNotifyLogout: {
            auto* l = static_cast<CtpNotifyLoginRecord*>(object);
            r.add({code, l->object, std::string(l->user) + "@" + l->ip});
            return 1;
        }
        case kCtpNotifyText: {
            auto* t = static_cast<CtpNotifyTextRecord*>(object);
            r.add({code, t->object, std::string(t->host) + "|" + t->body});
            return 1;
        }
        case kCtpEventIncoming: {
            auto* in = static_cast<CtpIncomingRecord*>(object);
            r.add({code, nullptr, std::string(in->serial) + "/" + in->device_id});
            // The answer is the connection that takes the link; SetUp resets it to null, so a test
            // must opt in.
            return reinterpret_cast<intptr_t>(r.incoming_answer.load());
        }
        default:
            // Only the pointer is kept; tests may compare it but must not assume its target still
            // exists.
            r.add({code, object, {}});
            return r.answer.load();
    }
}

void CtpFixture::SetUp() {
    recorder().clear();
    recorder().answer = 1;
    recorder().incoming_answer = nullptr;
    ZKH_SetEventCallback(&record_event);
}

void CtpFixture::TearDown() {
    CtpUninitLibrary();
    manager_.reset();
    if (device_) device_->stop();
    ZKH_SetEventCallback(nullptr);
    ZKH_SetEventListener(0, nullptr);
}

void CtpFixture::StartDevice(const std::function<void(devsim::DeviceConfig&)>& configure) {
    devsim::DeviceConfig config;
    config.bind_address = "127.0.0.1";
    // Port 0 lets the system pick a free one; Connect asks the device for it.
    config.ctp_port = 0;
    if (configure) configure(config);
    device_ = std::make_unique<devsim::CtpService>(config);
    std::string error;
    ASSERT_TRUE(device_->start(&error)) << error;
}

void CtpFixture::InitLibrary(const std::function<void(CtpManagerOptions&)>& configure) {
    CtpManagerOptions options;
    options.clock = &clock_;
    if (configure) configure(options);
    manager_ = CtpInitLibrary(options);
}

CtpConnection* CtpFixture::Connect(int32_t flags, const char* user, const char* password,
                                   int32_t* result) {
    if (!manager_) InitLibrary();
    CtpConnection* conn = CTPCreateConn();
    const int32_t r = CTPConnect(conn, "127.0.0.1", device_->port(), user, password, flags);
    if (result) *result = r;
    return conn;
}

}  // namespace zandor::testing
