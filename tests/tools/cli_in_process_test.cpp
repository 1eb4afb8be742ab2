// What one stagetune-cli call does to the board that the next call cannot
// see (each process has its own simulated board): its subcommands called on
// this process's board.
#include <gtest/gtest.h>

#include "controller/param_mirror.h"
#include "tests/support/board_test.h"
#include "tests/support/test_env.h"
#include "tools/cli/cli_commands.h"

namespace {

class CliInProcessTest : public BoardTest {};

TEST_F(CliInProcessTest, SaveWritesTheFencesOpenAndLeavesTheBoardsAsTheyWere) {
    OpenBoardAsAtStartUp();
    SetBoardParam(AxisParam(kParamFencePlus, 1), 5000);
    SetBoardParam(AxisParam(kParamFenceMinus, 1), -5000);
    const std::string path = testenv::Root() + "/fences.par";
    const Outcome outcome = RunSave(CommonOptions{}, path);
    ASSERT_FALSE(outcome.failed()) << outcome.error;
    const std::string file = testenv::ReadFile(path);
    EXPECT_NE(file.find("P108 1000000000\r\nP109 -1000000000\r\n"), std::string::npos);
    EXPECT_EQ(BoardParam(108), 5000);
    EXPECT_EQ(BoardParam(109), -5000);
}

}  // namespace
