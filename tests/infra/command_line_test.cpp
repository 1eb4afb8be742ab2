// The command line every program reads: option forms, values, operands and
// the one-line usage errors.
#include "infra/command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/usage_error_cases.h"

namespace {

// An empty third field makes the option a flag: --silent=yes is refused, while --output must get a
// value.
constexpr ProgramOption kOptions[] = {
    {"silent", 's', "", "Never answers"},
    {"output", 'o', "FILE", "Also writes to FILE"},
};
constexpr ProgramInfo kProgram{
    .name = "demo",
    .operands = "[MODE]",
    .summary = "A program for the tests.",
    .options = kOptions,
    .max_operands = 1,
};

using Action = ParsedCommandLine::Action;

// Puts the program name in slot 0, where argv has it, so the cases list only the real arguments.
// The vector is taken by value because it is changed here.
ParsedCommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "demo");
    return ParseCommandLine(kProgram, static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ReadsEveryFormOfAnOption) {
    struct Case {
        std::vector<const char*> args;
        std::string output;
    };
    // An option that needs a value takes the next argument whatever it looks like, so in "-o
    // --help" the help text is not asked for and the action stays Run. "--output=" counts as
    // given, with an empty value.
    const Case cases[] = {
        {{"-o", "a.log"}, "a.log"},       {{"-oa.log"}, "a.log"}, {{"--output=a.log"}, "a.log"},
        {{"--output", "a.log"}, "a.log"}, {{"--output="}, ""},    {{"-o", "--help"}, "--help"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = Parse(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(parsed.action, Action::Run);
        EXPECT_TRUE(parsed.Has("output"));
        EXPECT_EQ(parsed.Value("output"), c.output);
    }
    const ParsedCommandLine flags = Parse({"-s", "quiet"});
    EXPECT_EQ(flags.action, Action::Run);
    EXPECT_TRUE(flags.Has("silent"));
    EXPECT_FALSE(flags.Has("output"));
    EXPECT_EQ(flags.operands, std::vector<std::string>{"quiet"});
    // After "--" even a known option name is an operand, so --help neither fails nor changes the
    // action.
    EXPECT_EQ(Parse({"--", "--help"}).operands, std::vector<std::string>{"--help"});
    EXPECT_EQ(Parse({"--", "--help"}).action, Action::Run);
}

TEST(CommandLine, HelpBeforeVersionBeforeRun) {
    EXPECT_EQ(Parse({}).action, Action::Run);
    EXPECT_EQ(Parse({"-h"}).action, Action::Help);
    EXPECT_EQ(Parse({"--version"}).action, Action::Version);
    // Help wins although --version comes first, so the action does not depend on their order.
    EXPECT_EQ(Parse({"--version", "--help"}).action, Action::Help);
    EXPECT_EQ(Parse({"-s", "--version"}).action, Action::Version);
}

TEST(CommandLine, TheFirstUnusableArgumentFailsWithOneLine) {
    // Parsing stops at the first bad argument, so the --help after --bogus=1 does not rescue it.
    // The message leaves out "=1", but names the whole group -sx although s alone is valid.
    const UsageErrorCase cases[] = {
        {{"--bogus"}, "demo: --bogus: no such option (see demo --help)"},
        {{"--bogus=1", "--help"}, "demo: --bogus: no such option (see demo --help)"},
        {{"-x"}, "demo: -x: no such option (see demo --help)"},
        {{"-sx"}, "demo: -sx: no such option (see demo --help)"},
        {{"--output"}, "demo: missing value after '--output' (see demo --help)"},
        {{"-o"}, "demo: missing value after '-o' (see demo --help)"},
        {{"--silent=yes"}, "demo: option '--silent' takes no value (see demo --help)"},
        {{"one", "two"}, "demo: unexpected argument 'two' (see demo --help)"},
    };
    ExpectUsageErrors(Parse, cases);
}

TEST(CommandLine, HelpListsTheOptionsInOneColumn) {
    // The widest entry, "-o, --output FILE", has 17 characters; with two spaces on either side
    // every description starts after 21. The help and version rows are not in kOptions: HelpText
    // adds them itself.
    EXPECT_EQ(HelpText(kProgram),
              "Usage: demo [OPTIONS] [MODE]\n"
              "A program for the tests.\n"
              "\n"
              "Options:\n"
              "  -s, --silent       Never answers\n"
              "  -o, --output FILE  Also writes to FILE\n"
              "  -h, --help         Shows this help and exits\n"
              "  --version          Shows the version and exits\n");
}

}  // namespace
