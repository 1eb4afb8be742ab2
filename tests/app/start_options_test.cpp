// The window program's command line: Qt's own options pass through to Qt,
// everything else is read in the words of every program.
#include "app/start_options.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/usage_error_cases.h"

namespace {

using Action = ParsedCommandLine::Action;

// The arguments are taken by value so that the program's own path can be put in front as argv[0].
// An empty list therefore still gives a count of 1, as a real start without options does.
ParsedCommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "/usr/bin/stagetune");
    return ParseStartOptions(static_cast<int>(args.size()), args.data());
}

TEST(StartOptions, QtsOwnOptionsPassThrough) {
    const std::vector<std::vector<const char*>> runs = {
        {},
        {"-platform", "offscreen"},
        {"--platform=offscreen"},
        {"-style", "Fusion", "-reverse"},
        {"-qwindowgeometry", "800x600+0+0", "-widgetcount"},
    };
    // The printed size tells which run failed, though two of them share the size 2.
    for (const auto& args : runs) EXPECT_EQ(Parse(args).action, Action::Run) << args.size();
    // The value "offscreen" has to be consumed with its option, or it would be refused as a stray
    // argument before -h is reached.
    EXPECT_EQ(Parse({"-platform", "offscreen", "-h"}).action, Action::Help);
    EXPECT_EQ(Parse({"--version", "-style", "Fusion"}).action, Action::Version);
}

TEST(StartOptions, AnythingElseIsOneUsageLine) {
    // The first bad word decides: in the second case -x is reported although --help follows it.
    const UsageErrorCase cases[] = {
        {{"--bogus"}, "stagetune: --bogus: no such option (see stagetune --help)"},
        {{"-x", "--help"}, "stagetune: -x: no such option (see stagetune --help)"},
        {{"--bogus=1"}, "stagetune: --bogus: no such option (see stagetune --help)"},
        {{"-platform"}, "stagetune: missing value after '-platform' (see stagetune --help)"},
        {{"file.par"}, "stagetune: unexpected argument 'file.par' (see stagetune --help)"},
    };
    ExpectUsageErrors(Parse, cases);
}

}  // namespace
