#include <cmath>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

using ReferenceMarkTest = SimBoardTest;

constexpr int kX = 0;
constexpr int kQ = 3;

// Runs the axis towards target while polling latch 2 every 10 ms the way
// the homing does: a capture is read and the latch re-armed.
std::vector<int32_t> ScanForMarks(int axis, int32_t target, size_t wanted) {
    std::vector<int32_t> marks;
    EXPECT_EQ(QBC_SetLatchMode(0, axis, 2, 7), 1);
    EXPECT_EQ(QBC_ResetLatch(0, 0x0F), 1);
    EXPECT_EQ(QBC_SetAxisPos(0, axis, target), 1);
    for (int tick = 0; tick < 2000 && marks.size() < wanted; ++tick) {
        AdvanceClock(10);
        uint16_t counter = 0;
        EXPECT_EQ(QBC_GetCounterStatus(0, axis, &counter), 1);
        if (!(counter & QBC_COUNTER_MARK_CAPTURED)) continue;
        int32_t value = 0;
        EXPECT_EQ(QBC_GetLatchReg(0, axis, 2, &value), 1);
        marks.push_back(value);
        EXPECT_EQ(QBC_ResetLatch(0, 1 << axis), 1);
    }
    return marks;
}

// The program's evaluation of two distance-coded marks: the counter
// value of the scale's zero.
double EvaluateCodedMarks(int32_t last, int32_t previous, bool acu, bool rev, double res,
                          double pit, double inc) {
    double res_r = static_cast<int32_t>(std::floor(res * 100000000 + 0.5)) / 100000000.0;
    double pit_r = static_cast<int32_t>(std::floor(pit * 10000000 + 0.5)) / 10000000.0;
    int32_t cpp = static_cast<int32_t>(pit_r / res_r);
    if (rev) {
        last = -last;
        previous = -previous;
    }
    int32_t n = static_cast<int32_t>(std::floor((inc + res_r) / pit_r));
    int32_t cpfi = n * cpp;
    int32_t d = last - previous;
    bool falling = d < 0;
    int32_t span = std::abs(d);
    int32_t lines = (span + 1) / cpp;
    int32_t half = n / 2;
    int32_t base = falling ? last : previous;
    double offset;
    if (!acu) {
        int32_t k = (std::abs(lines - half) - 1) * cpfi;
        offset = lines > half ? base - k : base - (cpfi - span) - k;
    } else if (lines > half) {
        int32_t k = (n - lines - 1) * cpfi;
        offset = base - (cpfi - span) - k;
    } else {
        int32_t k = (lines - 1) * cpfi;
        offset = base - k;
    }
    return rev ? -offset : offset;
}

TEST_F(ReferenceMarkTest, EvaluationMatchesTheWorkedExamples) {
    // The helper above is the system's formula; check it on known rows.
    EXPECT_EQ(EvaluateCodedMarks(110020, 100000, false, false, 0.001, 0.02, 20), 100000);
    EXPECT_EQ(EvaluateCodedMarks(109960, 100000, false, false, 0.001, 0.02, 20), 69960);
    EXPECT_EQ(EvaluateCodedMarks(110020, 100000, true, false, 0.001, 0.02, 20), -9869980);
    EXPECT_EQ(EvaluateCodedMarks(110020, 100000, false, true, 0.001, 0.02, 20), 110020);
}

TEST_F(ReferenceMarkTest, SingleMarkIsCapturedAtItsCount) {
    // Q's mark sits at 80 mm on its scale; Q stands at 50 mm at power-up.
    std::vector<int32_t> marks = ScanForMarks(kQ, 40000, 1);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], 30000);
    // Once read and re-armed nothing more is captured on the way on.
    AdvanceClock(2000);
    uint16_t counter = 0;
    ASSERT_EQ(QBC_GetCounterStatus(0, kQ, &counter), 1);
    EXPECT_EQ(counter & QBC_COUNTER_MARK_CAPTURED, 0);
}

TEST_F(ReferenceMarkTest, LatchHoldsTheFirstCaptureUntilReArmed) {
    ASSERT_EQ(QBC_SetLatchMode(0, kX, 2, 7), 1);
    ASSERT_EQ(QBC_ResetLatch(0, 1 << kX), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, kX, 30000), 1);  // passes marks at 160 and 10000
    AdvanceClock(1000);
    int32_t value = 0;
    ASSERT_EQ(QBC_GetLatchReg(0, kX, 2, &value), 1);
    EXPECT_EQ(value, 160);
    int mode = 0;
    ASSERT_EQ(QBC_GetLatchMode(0, kX, 2, &mode), 1);
    EXPECT_EQ(mode, 7);
}

TEST_F(ReferenceMarkTest, InvertedMarkInputCapturesTheTrailingEdge) {
    // A scale whose mark pulse is active low, read without inversion,
    // latches at the end of the pulse; with register 2 bit 0x800 set it
    // latches at the mark again.
    sim::Board::SetSingleMark(kQ, 20000, true);
    EXPECT_EQ(ScanForMarks(kQ, -40000, 1), std::vector<int32_t>{-30004});
    sim::Board::FactoryRestart();
    sim::Board::SetSingleMark(kQ, 20000, true);
    int32_t reg = 0;
    ASSERT_EQ(QBC_GetAxisReg(0, kQ, 2, &reg), 1);
    ASSERT_EQ(QBC_SetAxisReg(0, kQ, 2, reg | 0x800), 1);
    EXPECT_EQ(ScanForMarks(kQ, -40000, 1), std::vector<int32_t>{-30000});
}

struct CodedCase {
    const char* name;
    bool alternative;  // P073 = 2
    bool reversed_count;
    int32_t scan_target;
    double stage_position;            // on the scale, when the scan starts
    int32_t fixed_increment = 20000;  // P070, counts
    int32_t pitch = 20;               // P071, counts
};

class CodedScaleTest : public SimBoardTest, public testing::WithParamInterface<CodedCase> {};

TEST_P(CodedScaleTest, TwoMarksGiveTheScaleZero) {
    // The marks lie as the board's parameters describe them, so the
    // program's evaluation from those parameters finds the scale's zero.
    const CodedCase& c = GetParam();
    ASSERT_EQ(QBC_SetParam(0, 70, c.fixed_increment), 1);
    ASSERT_EQ(QBC_SetParam(0, 71, c.pitch), 1);
    ASSERT_EQ(QBC_SetParam(0, 73, c.alternative ? 2 : 0), 1);
    if (c.reversed_count) {
        ASSERT_EQ(QBC_SetParam(0, 20, 1 << kX), 1);
    }
    sim::Board::SetTravel(kX, c.stage_position - 200000, c.stage_position + 200000);
    sim::Board::SetStagePosition(kX, c.stage_position);
    int direction = c.reversed_count ? -1 : 1;
    double true_zero = Position(kX) - direction * sim::Board::StagePosition(kX);
    std::vector<int32_t> marks = ScanForMarks(kX, Position(kX) + c.scan_target, 2);
    ASSERT_EQ(marks.size(), 2u);
    double res = 1.0 / Param(58);
    double pit = Param(71) * res;
    double inc = Param(70) * res;
    double zero =
        EvaluateCodedMarks(marks[1], marks[0], Param(73) == 2, Param(20) & 1, res, pit, inc);
    EXPECT_EQ(zero, true_zero);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, CodedScaleTest,
    // The alternative coding puts its coded marks close to the fixed ones
    // at the start of the scale; the scans there run further along it.
    testing::Values(CodedCase{"StandardPlus", false, false, 60000, 150000},
                    CodedCase{"StandardMinus", false, false, -60000, 150000},
                    CodedCase{"StandardReversedCount", false, true, 60000, 150000},
                    CodedCase{"StandardFarAlong", false, false, -60000, 3456789},
                    CodedCase{"AlternativePlus", true, false, 60000, 1500000},
                    CodedCase{"AlternativeMinus", true, true, -60000, 2345678},
                    CodedCase{"OtherIncrementAndPitch", false, false, 40000, 123456, 10000, 10},
                    CodedCase{"IncrementNotAWholeNumberOfLines", true, false, -60000, 777777, 19999,
                              40}),
    [](const testing::TestParamInfo<CodedCase>& info) { return std::string(info.param.name); });

TEST_F(ReferenceMarkTest, FactoryBoardHomesItsAxesInThePlusDirection) {
    // The factory parameters describe the machine's scales: a plus scan
    // from where each stage axis stands at power-up meets its marks.
    for (int axis = 0; axis < 3; ++axis) {
        double true_zero = Position(axis) - sim::Board::StagePosition(axis);
        std::vector<int32_t> marks = ScanForMarks(axis, 100000, 2);
        ASSERT_EQ(marks.size(), 2u) << "axis " << axis;
        double res = 1.0 / Param(58 + 40 * axis);
        double zero = EvaluateCodedMarks(marks[1], marks[0], Param(73 + 40 * axis) == 2, false, res,
                                         Param(71 + 40 * axis) * res, Param(70 + 40 * axis) * res);
        EXPECT_EQ(zero, true_zero) << "axis " << axis;
    }
    EXPECT_EQ(ScanForMarks(kQ, 100000, 1).size(), 1u);
}

}  // namespace
