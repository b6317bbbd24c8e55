// One cloudsim for each test suite of this program, reset before every case
// (starting it per case would cost a second each).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/cloudsim.h"

namespace cloudsim_test {

class SimSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sim_ = std::make_unique<test_support::Cloudsim>(); }
    static void TearDownTestSuite() { sim_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(sim_->ok()) << sim_->error();
        ASSERT_TRUE(sim_->reset());
    }
    static test_support::Cloudsim& sim() { return *sim_; }

private:
    static inline std::unique_ptr<test_support::Cloudsim> sim_;
};

}  // namespace cloudsim_test
