#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"

// A runtime folder of the test's own, holding a shared simulated board for
// the children the test forks (the test process never joins it: the choice
// of board is made once per process).
class SharedBoardTest : public testing::Test {
protected:
    void SetUp() override {
        static int count = 0;
        runtime_dir_ = testenv::Root() + "/shared-" + std::to_string(++count);
        ASSERT_EQ(mkdir(runtime_dir_.c_str(), 0700), 0);
    }

    const std::string& RuntimeDir() const { return runtime_dir_; }

    // The body of a child that uses the shared board of this folder.
    std::function<int(infratest::Child&)> Body(std::function<int(infratest::Child&)> body) const {
        std::string dir = runtime_dir_;
        return [dir, body](infratest::Child& self) {
            setenv("BRV_RUNTIME_DIR", dir.c_str(), 1);
            unsetenv("QBCSIM_PRIVATE");
            return body(self);
        };
    }

private:
    std::string runtime_dir_;
};
