// The simulated hand on the joystick: the scripted tremor of tests and
// the calibration round a user meets.
#include <algorithm>
#include <utility>

#include "tests/sim/sim_fixture.h"

namespace {

using HandTest = SimBoardTest;

int32_t Read(int channel) {
    int32_t value = -1;
    EXPECT_EQ(QBC_GetAnalogInput(0, channel, &value), 1);
    return value;
}

// The lowest and highest reading of `channel` over `ms`, one read a millisecond.
std::pair<int32_t, int32_t> Sample(int channel, int ms) {
    int32_t low = 65536, high = -1;
    for (int t = 0; t < ms; ++t) {
        const int32_t value = Read(channel);
        low = std::min(low, value);
        high = std::max(high, value);
        AdvanceClock(1);
    }
    return {low, high};
}

void Disengage(bool disengaged) {
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_EQ(QBC_SetJoyStickSpeed(0, axis, 10, disengaged ? 0 : 100, disengaged ? 0 : 10), 1);
    }
}

TEST_F(HandTest, ScriptedStickTremblesOverItsWholeRange) {
    sim::Board::ScriptStick(4, 890, 900);
    EXPECT_EQ(Sample(4, 500), std::make_pair(890, 900));
    sim::Board::SetAnalog(4, 700);  // a steady value again
    EXPECT_EQ(Sample(4, 50), std::make_pair(700, 700));
}

TEST_F(HandTest, RoundRunsWhileTheStickIsDisengaged) {
    sim::Board::SetStickRound(true, 1000);
    EXPECT_EQ(sim::Board::StickRoundPosition(), -1);
    ASSERT_EQ(QBC_SetJoyStickSpeed(0, 0, 10, 0, 0), 1);  // X alone: no round yet
    EXPECT_EQ(sim::Board::StickRoundPosition(), -1);
    Disengage(true);
    EXPECT_EQ(sim::Board::StickRoundPosition(), 0);
    EXPECT_LE(Read(3), 512 - 420 + 4);  // X at its minimum
    // Each end is held for the hold time; then the centre stays.
    AdvanceClock(1000);
    EXPECT_GE(Read(3), 512 + 420);
    EXPECT_EQ(sim::Board::StickRoundPosition(), 1);
    AdvanceClock(1000);
    EXPECT_LE(Read(4), 512 - 420 + 4);
    AdvanceClock(60000);
    EXPECT_NEAR(Read(5), 514, 2);
    EXPECT_EQ(sim::Board::StickRoundPosition(), 6);
    Disengage(false);
    EXPECT_EQ(sim::Board::StickRoundPosition(), -1);
    EXPECT_EQ(Read(3), 512);
}

// A half-second sample of the held end moves the hand on as soon as the
// host turns to the next question, whatever the hold time.
TEST_F(HandTest, RoundMovesOnOnceTheHeldEndWasSampled) {
    sim::Board::SetStickRound(true, 60000);
    Disengage(true);
    AdvanceClock(5000);
    const auto at_min = Sample(3, 500);
    EXPECT_LE(at_min.second, 96);
    AdvanceClock(100);
    EXPECT_EQ(Read(5), Read(5));  // another channel: the sample is over
    EXPECT_EQ(sim::Board::StickRoundPosition(), 1);
    EXPECT_GE(Sample(3, 500).first, 932);
    // Too short to count as a sample: the hand stays.
    AdvanceClock(100);
    Read(4);
    Sample(4, 100);
    AdvanceClock(100);
    Read(3);
    EXPECT_EQ(sim::Board::StickRoundPosition(), 2);
}

TEST_F(HandTest, RoundCanBeSwitchedOff) {
    sim::Board::SetStickRound(false);
    Disengage(true);
    EXPECT_EQ(sim::Board::StickRoundPosition(), -1);
    EXPECT_EQ(Read(3), 512);
}

}  // namespace
