// The simulated servo loop answers to P, D, I and I Limit as a real
// position loop does on a stage with a little dry friction.
#include <algorithm>
#include <cstdlib>

#include "tests/sim/sim_fixture.h"

namespace {

constexpr int kX = 0;
constexpr int kP = 50, kD = 51, kI = 52, kILimit = 53;  // X's gains

class ServoTest : public SimBoardTest {
protected:
    struct Response {
        int32_t peak = 0;   // furthest position, counts
        int32_t final = 0;  // after 1.5 s
        int in_position_ms = -1;
        uint8_t error = 0;
    };
    // A 1 mm move of X at 100 %, watched every ms.
    Response Step(int32_t p, int32_t d, int32_t i, int32_t i_limit = 2000) {
        EXPECT_EQ(QBC_SetParam(0, kP, p), 1);
        EXPECT_EQ(QBC_SetParam(0, kD, d), 1);
        EXPECT_EQ(QBC_SetParam(0, kI, i), 1);
        EXPECT_EQ(QBC_SetParam(0, kILimit, i_limit), 1);
        Response r;
        EXPECT_EQ(QBC_SetAxisPos(0, kX, 1000), 1);
        for (int t = 1; t <= 1500; ++t) {
            AdvanceClock(1);
            r.peak = std::max(r.peak, Position(kX));
            const uint8_t status = Status(kX);
            const bool done = (status & QBC_AXIS_IN_POSITION) && !(status & QBC_AXIS_MOVE_RUNNING);
            if (done && r.in_position_ms < 0) r.in_position_ms = t;
        }
        r.final = Position(kX);
        r.error = Error(kX);
        return r;
    }
};

TEST_F(ServoTest, FactoryGainsOvershootALittleAndSettleOnTarget) {
    const Response r = Step(120, 600, 20);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.final, 1000);
    EXPECT_GT(r.peak, 1010);
    EXPECT_LT(r.peak, 1040);
    EXPECT_GT(r.in_position_ms, 60);
    EXPECT_LT(r.in_position_ms, 250);
}

TEST_F(ServoTest, MorePAndLessDOvershootMore) {
    const Response factory = Step(120, 600, 20);
    sim::Board::FactoryRestart();
    const Response lively = Step(480, 100, 20);
    EXPECT_GT(lively.peak, factory.peak + 10);
    EXPECT_EQ(lively.error, 0);
    // More D on the stiff loop damps it again.
    sim::Board::FactoryRestart();
    const Response damped = Step(480, 600, 20);
    EXPECT_LT(damped.peak, lively.peak);
}

TEST_F(ServoTest, WithoutIFrictionLeavesAStandingErrorThatITakesOut) {
    // P 40 with a D that lets the stage creep in from below: the friction
    // holds it up to 4 counts short, beyond the target window of 2; the
    // integrator pulls it in.
    const Response without_i = Step(40, 1500, 0);
    EXPECT_GE(std::abs(1000 - without_i.final), 3);
    EXPECT_LE(std::abs(1000 - without_i.final), 4);
    EXPECT_EQ(Status(kX) & QBC_AXIS_IN_POSITION, 0);
    EXPECT_EQ(Status(kX) & QBC_AXIS_MOVE_RUNNING, 0);  // at rest, though out of position
    sim::Board::FactoryRestart();
    const Response with_i = Step(40, 1500, 20);
    EXPECT_EQ(with_i.final, 1000);
    // An I Limit too small to beat the friction leaves part of the error.
    sim::Board::FactoryRestart();
    const Response capped = Step(40, 1500, 20, 100);
    EXPECT_GE(std::abs(1000 - capped.final), 1);
    EXPECT_LT(std::abs(1000 - capped.final), std::abs(1000 - without_i.final));
}

TEST_F(ServoTest, FarTooMuchGainRingsIntoTheFollowingErrorLimit) {
    for (const auto& [p, d] : {std::pair{6000, 600}, std::pair{120, 0}}) {
        sim::Board::FactoryRestart();
        const Response r = Step(p, d, 20);
        EXPECT_EQ(r.error, QBC_AXIS_ERROR_FOLLOWING) << "P " << p << " D " << d;
    }
}

}  // namespace
