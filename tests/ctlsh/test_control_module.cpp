// A control module for the host's tests: one widget control whose members
// cover every value form, every error and events from the calling thread and
// from a worker thread.
#include <QWidget>
#include <fstream>
#include <thread>

#include "platform/automation/automation.h"

namespace {

namespace am = platform::automation;

// These ids are what the member table binds its handlers to. kName serves twice, once for the
// getter and once for the setter, so the property has a single id for reading and writing.
enum : am::DispId {
    kEcho = 1,
    kAdd = 2,
    kPort = 3,
    kFlag = 4,
    kNothing = 5,
    kFire = 6,
    kFireLater = 7,
    kIsShown = 8,
    kName = 20,
    kVersion = 21,
};

// Event ids are numbered apart from member ids: kOnFile and kEcho are both 1 and do not clash,
// because events are declared in events_ and members in the table.
enum : am::DispId { kOnFile = 1, kOnLater = 2 };

class CtlshTestControl : public QWidget, public am::TableDispatch<CtlshTestControl> {
public:
    // The types listed here fix what a fire() call passes, in this order: a string and a UI4 for
    // kOnFile, one I4 for kOnLater. Change the declaration and the handler that fires it together.
    CtlshTestControl()
        : events_({{kOnFile, "onfile", {am::Type::String, am::Type::UI4}},
                   {kOnLater, "onlater", {am::Type::I4}}}) {}

    // The join must come first: the worker fires through events_ of this object, and a std::thread
    // destroyed while still joinable ends the process. It also means that the log line is written
    // after the last event has been fired. Without the variable nothing is logged.
    ~CtlshTestControl() override {
        if (worker_.joinable()) worker_.join();
        // Tells the test that the host destroyed the control at the end.
        if (const char* log = std::getenv("CTLSH_TEST_LOG")) {
            std::ofstream(log, std::ios::app) << "destroyed\n";
        }
    }

    static const am::MemberTable<CtlshTestControl>& member_table();
    std::span<const am::EventInfo> events() const override { return events_.events(); }
    am::ConnectionPoint* connection_point() override { return &events_; }
    QWidget* widget() override { return this; }

private:
    am::ConnectionPoint events_;
    std::string name_;
    std::thread worker_;
};

const am::MemberTable<CtlshTestControl>& CtlshTestControl::member_table() {
    using T = am::Type;
    using C = CtlshTestControl;
    // Built once, on the first call, and shared by every instance, which is why the handlers take
    // the control as an argument instead of capturing one.
    static const am::MemberTable<C> table = [] {
        am::MemberTable<C> t;
        t.method(kEcho, "Echo", {T::Variant}, T::Variant, [](C&, am::Args a) { return a[0]; })
            .method(kAdd, "Add", {T::I4, T::I4}, T::I4,
                    [](C&, am::Args a) { return am::Variant(a[0].i4() + a[1].i4()); })
            .method(kPort, "Port", {T::UI2}, T::UI2, [](C&, am::Args a) { return a[0]; })
            .method(kFlag, "Flag", {T::Bool}, T::Bool, [](C&, am::Args a) { return a[0]; })
            .method(kNothing, "Nothing", {}, T::Empty, [](C&, am::Args) { return am::Variant(); })
            .method(kFire, "Fire", {T::String, T::UI4}, T::Empty,
                    [](C& c, am::Args a) {
                        // Runs on the calling thread, so fire() has returned before the method
                        // does.
                        c.events_.fire(kOnFile, {a[0], a[1]});
                        return am::Variant();
                    })
            .method(kFireLater, "FireLater", {T::I4}, T::Empty,
                    [](C& c, am::Args a) {
                        // Assigning to a joinable std::thread would terminate the process, so a
                        // second FireLater waits here until the earlier worker has finished.
                        if (c.worker_.joinable()) c.worker_.join();
                        // The thread can outlast this call, so it gets its own copy of the number
                        // and not the arguments. The control itself is captured by reference,
                        // which the join in the destructor keeps valid.
                        const int32_t value = a[0].i4();
                        c.worker_ = std::thread([&c, value] { c.events_.fire(kOnLater, {value}); });
                        return am::Variant();
                    })
            .method(kIsShown, "IsShown", {}, T::Bool,
                    [](C& c, am::Args) { return am::Variant(c.isVisible()); })
            .getter(kName, "Name", T::String, [](C& c, am::Args) { return am::Variant(c.name_); })
            .setter(kName, "Name", T::String,
                    [](C& c, am::Args a) {
                        c.name_ = a[0].str();
                        return am::Variant();
                    })
            .getter(kVersion, "Version", T::String,
                    [](C&, am::Args) { return am::Variant("1.0"); });
        return t;
    }();
    return table;
}

const am::ClassRegistration registration(
    {"Corvane.CtlshTest.1", *am::Guid::parse("{6D1C5E0A-3B2F-4A77-9C1E-2F0B8D4A6E13}"),
     [] { return std::make_unique<CtlshTestControl>(); }});

}  // namespace

CORVANE_AUTOMATION_MODULE_ENTRY_POINTS()
