// The test processes' own environment: whatever a developer exported for
// daily use, every test works in its private scratch folder, and a scratch
// folder that cannot be made ends the run with a clear message.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"

namespace {

using infratest::SpawnedProgram;

// The first test checks these variables and the second exports them with wrong values, so a name
// added here is covered by both.
constexpr const char* kScratchVariables[] = {"BRV_SETTINGS", "BRV_PROGRAM_DIR", "BRV_RUNTIME_DIR",
                                             "QBCSIM_BOARD_FILE"};

// The path of the running test binary, which the tests below start again as a separate process.
std::string Self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TEST(ScratchEnvironment, VariablesPointIntoTheScratchFolder) {
    ASSERT_FALSE(testenv::Root().empty());
    for (const char* name : kScratchVariables) {
        const char* value = getenv(name);
        ASSERT_NE(value, nullptr) << name;
        // Searching backwards from position 0 matches only at the start. The added slash keeps a
        // sibling such as "/tmp/ab" from passing as inside "/tmp/a".
        EXPECT_EQ(std::string(value).rfind(testenv::Root() + "/", 0), 0u) << name << "=" << value;
    }
}

// Runs only the test above in a new process whose variables all point at another folder. It passes
// there only if the start-up has replaced them, and that folder must stay empty.
TEST(ScratchEnvironment, OverridesWhatTheDeveloperExported) {
    const std::string own = infratest::MakeScratchFolder("developer");
    std::vector<std::string> exported;
    for (const char* name : kScratchVariables) exported.push_back(std::string(name) + "=" + own);
    const std::string out = testenv::Root() + "/override.txt";
    SpawnedProgram run(Self(),
                       {"--gtest_filter=ScratchEnvironment.VariablesPointIntoTheScratchFolder"},
                       {.stdout_path = out, .environment = exported});
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.Wait(), 0) << testenv::ReadFile(out);
    // A filter that matches no test can also exit with 0, so the output must show that one test
    // really ran.
    EXPECT_NE(testenv::ReadFile(out).find("[  PASSED  ] 1 test"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(own));
}

// TMPDIR names a folder that does not exist. No filter is given because the run must end before
// its first test; otherwise the child would run the whole suite, this test included, until Wait
// kills it.
TEST(ScratchEnvironment, EndsTheRunWhenNoScratchFolderCanBeMade) {
    const std::string missing = testenv::Root() + "/no-such-folder";
    const std::string out = testenv::Root() + "/no-scratch.out";
    const std::string err = testenv::Root() + "/no-scratch.err";
    SpawnedProgram run(
        Self(), {}, {.stdout_path = out, .stderr_path = err, .environment = {"TMPDIR=" + missing}});
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.Wait(), 1);
    EXPECT_NE(testenv::ReadFile(err).find("test environment: cannot make a scratch folder"),
              std::string::npos)
        << testenv::ReadFile(err);
    EXPECT_EQ(testenv::ReadFile(out), "");  // no test ran
}

}  // namespace
