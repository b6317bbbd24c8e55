// The client's desktop tests run in the program's look, as the client puts
// it in place at start: the message boxes and windows they show are sized
// and drawn as a person sees them.
#include <gtest/gtest.h>

#include <QApplication>

#include "corvane/controls/look.h"

namespace {

class ProgramsLook final : public testing::Environment {
public:
    void SetUp() override {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            corvane::controls::look::Apply(*app);
    }
};

// Registered before main runs; set up once the application exists.
const testing::Environment* const kLook = testing::AddGlobalTestEnvironment(new ProgramsLook);

}  // namespace
