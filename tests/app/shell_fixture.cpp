/*
 * Runs the board set-up, then lets unscripted prompts answer OK.
 */
#include "tests/app/shell_fixture.h"

void ShellFixture::SetUp() {
    BoardTest::SetUp();
    prompts.when_empty = PromptAnswer::Ok;
}
