/*
 * Runs one fixed sequence of moves and latch calls on a freshly reset board under a manual clock,
 * and compares the numbers it yields. Equal steps must give equal traces throughout; different
 * steps must agree only on the values read at the end.
 */
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

using DeterminismTest = SimBoardTest;

struct Trace {
    std::vector<int32_t> values;
    bool operator==(const Trace&) const = default;
};

void Record(Trace& trace) {
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        int32_t position = 0, lag = 0;
        uint8_t status = 0, error = 0;
        QBC_GetAxisPosValue(0, axis, &position);
        QBC_GetAxisLag(0, axis, &lag);
        QBC_GetAxisStatus(0, axis, &status, &error);
        trace.values.insert(trace.values.end(), {position, lag, status, error});
    }
}

// The same calls at the same clock steps, from a fresh board.
Trace Scenario(int step_ms) {
    sim::Board::FactoryRestart();
    UseManualClock(5000000);
    Trace trace;
    QBC_SetLatchMode(0, 0, 2, 7);
    QBC_ResetLatch(0, 0x0F);
    QBC_SetAxisPosLin(0, 40000, -25000, 10000, 3000, 8000);
    QBC_HomeAxis(0, 4);
    // The step must divide 1500 and 3000 evenly, or runs would cover different total times. Only
    // 10 ms steps record on the way.
    for (int t = 0; t < 1500; t += step_ms) {
        AdvanceClock(step_ms);
        if (step_ms == 10) Record(trace);
    }
    QBC_SetAxisPosCircle(0, 8000, 30.0, -270.0, 2000, 7000, 15.0, 40.0);
    for (int t = 0; t < 3000; t += step_ms) AdvanceClock(step_ms);
    Record(trace);
    int32_t latch = 0;
    QBC_GetLatchReg(0, 0, 2, &latch);
    trace.values.push_back(latch);
    return trace;
}

TEST_F(DeterminismTest, SameCallsAndClockStepsGiveTheSameValues) {
    Trace first = Scenario(10);
    Trace second = Scenario(10);
    EXPECT_EQ(first, second);
}

TEST_F(DeterminismTest, RestingStateDoesNotDependOnHowTheClockWasStepped) {
    // Captures and end positions come out the same whether the program
    // polls every 10 ms or looks once in a while.
    Trace fine = Scenario(10);
    Trace coarse = Scenario(1500);
    // The last Record adds 5 axes with 4 values each and the latch adds one, which makes 21. The
    // coarse trace holds nothing else.
    std::vector<int32_t> fine_tail(fine.values.end() - 21, fine.values.end());
    EXPECT_EQ(fine_tail, coarse.values);
}

}  // namespace
