#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "infra/command_line.h"

// A command line that must fail, and the one line it must fail with.
struct UsageErrorCase {
    std::vector<const char*> args;  // after the program's name
    const char* error;
};

inline void ExpectUsageErrors(
    const std::function<ParsedCommandLine(std::vector<const char*>)>& parse,
    std::span<const UsageErrorCase> cases) {
    for (const UsageErrorCase& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Fail) << c.args[0];
        EXPECT_EQ(parsed.error, c.error);
    }
}
