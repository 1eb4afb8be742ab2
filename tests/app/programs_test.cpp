// Every program the tree installs answers --help and --version with status 0
// and an unknown option with one line on standard error and status 2, in the
// same words as every other.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Both streams go to fixed paths under the test root, so each run replaces the texts of the one
// before; they are read into the Outcome before the next run starts. Wait comes first, since the
// files are complete only once the program has ended.
Outcome RunProgram(const std::string& program, const std::string& argument) {
    const std::string out = testenv::Root() + "/out.txt";
    const std::string err = testenv::Root() + "/err.txt";
    infratest::SpawnedProgram run(program, {argument}, {.stdout_path = out, .stderr_path = err});
    const int status = run.Wait();
    return {status, testenv::ReadFile(out), testenv::ReadFile(err)};
}

// A line of the help that shows the option and, after it, the description.
bool HasOptionLine(const std::string& help, const std::string& option,
                   const std::string& description) {
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // The blank after the option keeps a longer option with the same beginning from matching.
        // The description is searched from that point on, so it has to follow the option on the
        // same line.
        const size_t at = line.find(option + " ");
        if (at != std::string::npos && line.find(description, at) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> InstalledPrograms() {
    std::istringstream list(testenv::ReadFile(INSTALLED_PROGRAMS_LIST));
    std::vector<std::string> programs;
    // One program path per line; blank lines are skipped so that no empty path is ever started.
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) programs.push_back(line);
    }
    return programs;
}

TEST(Programs, AnswerHelpVersionAndUnknownOptionsAlike) {
    const std::vector<std::string> programs = InstalledPrograms();
    // With an empty list the loop below would pass without checking anything.
    ASSERT_GE(programs.size(), 3u);
    for (const std::string& program : programs) {
        // The bare file name, without its directory, is what the usage, version and error texts
        // must begin with or contain.
        const std::string name = std::filesystem::path(program).filename();
        SCOPED_TRACE(name);
        const Outcome help = RunProgram(program, "--help");
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("Usage: " + name + " [OPTIONS]"), std::string::npos) << help.out;
        EXPECT_TRUE(HasOptionLine(help.out, "--help", "Shows this help and exits")) << help.out;
        EXPECT_TRUE(HasOptionLine(help.out, "--version", "Shows the version and exits"));

        const Outcome version = RunProgram(program, "--version");
        EXPECT_EQ(version.status, 0);
        EXPECT_TRUE(
            version.out.starts_with(name + " " STAGETUNE_VERSION " (" STAGETUNE_RELEASE_DATE ")\n"))
            << version.out;

        const Outcome unknown = RunProgram(program, "--no-such-option");
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.out, "");
        // The whole text is compared, so a second line on standard error would fail here.
        EXPECT_EQ(unknown.err,
                  name + ": --no-such-option: no such option (see " + name + " --help)\n");
    }
}

}  // namespace
