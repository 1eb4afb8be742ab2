/*
 * Opens and probes the board before a parameter test, computes the resolutions, empties the log,
 * and closes the driver afterwards.
 */
#include "tests/params/board_fixture.h"

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "params/params.h"

void BoardFixture::SetUp() {
    BoardTest::SetUp();
    WriteStagetuneSetting("UserOutputFormat", "0");
    ASSERT_NE(QBC_OpenDrv(), 0);
    ASSERT_TRUE(IsQBCBoardLoaded(true));
    RecomputeResolution();
    TakeLog();
}

void BoardFixture::TearDown() {
    QBC_CloseDrv();
    BoardTest::TearDown();
}
