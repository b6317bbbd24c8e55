// A small control whose member table covers every kind of row the layer
// serves: methods of each argument type, a read-write and a read-only
// property, bound member functions, and an event interface.
#pragma once

#include <atomic>
#include <string>

#include "platform/automation/automation.h"

namespace automation_test {

namespace am = platform::automation;

// DISPIDs of the test control.
enum : am::DispId {
    kEchoI2 = 1,
    kEchoI4 = 2,
    kEchoUI2 = 3,
    kEchoUI4 = 4,
    kEchoBool = 5,
    kEchoString = 6,
    kEchoBytes = 7,
    kEchoVariant = 8,
    kJoin = 9,        // bound: std::string Join(std::string, int32_t, bool)
    kTotal = 10,      // bound: uint32_t Total(uint32_t, uint16_t)
    kReset = 11,      // bound: void Reset()
    kPassOn = 12,     // I4 -> I4; passes on an error for 0, as a forwarding member does
    kColorOf = 13,    // bound const: uint32_t ColorOf(const std::string&)
    kColor = 20,      // property, get and put, UI4
    kVersion = 21,    // property, get only, BSTR
    kFireAlert = 30,  // fires onalert(I4, UI4)
};

enum : am::DispId { kOnAlert = 1, kOnClick = 3 };

class TestControl : public am::TableDispatch<TestControl> {
public:
    TestControl();

    static const am::MemberTable<TestControl>& member_table();
    std::span<const am::EventInfo> events() const override { return events_.events(); }
    am::ConnectionPoint* connection_point() override { return &events_; }

    std::string Join(std::string text, int32_t number, bool flag);
    uint32_t Total(uint32_t a, uint16_t b);
    void Reset();
    uint32_t ColorOf(const std::string& name) const;

    // How many member handlers ran (to see that a refused call ran nothing).
    int calls = 0;
    uint32_t color = 0x00FF00;

private:
    am::ConnectionPoint events_;
};

}  // namespace automation_test
