// A facade over a recording stand-in of the video control.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ombrel/combrel_ctrl.h"
#include "ombrel/ombrel.h"
#include "tests/ombrel/recording_video.h"

namespace ombrel_test {

// The fixture's constructor dereferences the parse of this text without a check, so it has to stay
// a well-formed GUID.
inline constexpr const char* kVideoClsid = "{5F92E466-CF96-47B4-9BA9-21688BABE631}";
// A device identifier as the video control issues them.
inline constexpr uint32_t kDevice = 0x40000005;

// Registers RecordingVideo as the video control before the facade exists, so that the facade
// creates the recorder when SetInit asks for its control. A test sets answers in log, calls init()
// if it needs the control, drives the facade, then compares log.calls with calls built by method()
// and put().
class FacadeTest : public ::testing::Test {
protected:
    FacadeTest()
        : registration_({ombrel::kVideoControlProgId, *am::Guid::parse(kVideoClsid),
                         [this] { return std::make_unique<RecordingVideo>(log); }}) {}

    void SetUp() override {
        ASSERT_TRUE(registration_.registered());
        facade = std::make_unique<ombrel::CombrelCtrl>();
        facade->resize(1024, 768);
        // Shown (on the offscreen platform), so resizes reach the widgets at once.
        facade->show();
        // The texts differ from one another, so a forwarded argument shows which property it came
        // from: "S2" is not "SV2".
        const std::pair<am::DispId, am::Variant> properties[] = {
            {ombrel::kSever1, "S1"},       {ombrel::kSever2, "S2"},
            {ombrel::kUrl, "URL"},         {ombrel::kUrlPort, 7},
            {ombrel::kUser, "USER"},       {ombrel::kPwd, "PWD"},
            {ombrel::kNewPwd, "NEW"},      {ombrel::kCapturePath, "/snap"},
            {ombrel::kRecordPath, "/rec"}, {ombrel::kCapturePath1, "/thumb.jpg"},
            {ombrel::kConnId, "CID"},      {ombrel::kSvr1, "SV1"},
            {ombrel::kSvr2, "SV2"},        {ombrel::kKvId, "KV"},
            {ombrel::kInitPwds, "IP"},     {ombrel::kVersionApi, "VA"},
            {ombrel::kMainUser, "MU"},
        };
        for (const auto& [id, value] : properties) {
            ASSERT_EQ(am::put(*facade, id, value), am::Error::None) << id;
        }
        log.answers = {
            {5, int32_t{3}},    // GetSelectedPane
            {1, kDevice},       // ConnectServer
            {24, int32_t{0}},   // ShowVideo
            {67, uint32_t{2}},  // ConnectServers
        };
    }

    // SetInit(0), then forgets the calls it made.
    void init() {
        // SetInit creates the video control and makes calls of its own on it, which would
        // otherwise head every list a test compares.
        am::call(*facade, ombrel::kSetInit, 0);
        ASSERT_TRUE(facade->host()->created());
        log.calls.clear();
    }

    // The calls of one DISPID.
    std::vector<Call> calls_of(am::DispId dispid) const {
        std::vector<Call> out;
        for (const Call& c : log.calls) {
            if (c.dispid == dispid) out.push_back(c);
        }
        return out;
    }

    // Declared before the facade and the registration, so it is destroyed after both and outlives
    // the control that records into it.
    VideoLog log;
    std::unique_ptr<ombrel::CombrelCtrl> facade;

private:
    am::ClassRegistration registration_;
};

inline Call method(am::DispId id, std::vector<am::Variant> args = {}) {
    return {id, am::Kind::Method, std::move(args)};
}

inline Call put(am::DispId id, am::Variant value) {
    return {id, am::Kind::Put, {value}};
}

}  // namespace ombrel_test
