// The scope's logic without widgets: step figures, trigger, CSV files, and
// the step test on the simulated board.
#include "diag/scope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controller/board_connection.h"
#include "controller/goto_events.h"
#include "controller/motion_primitives.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "diag/scope_csv.h"
#include "infra/clock.h"
#include "params/units.h"
#include "tests/support/board_test.h"
#include "tests/support/test_env.h"

namespace {

// A second-order step response sampled every ms: y = 1 - e^(-z w t)
// (cos(wd t) + z / sqrt(1 - z^2) sin(wd t)); in position once inside the
// window and after the move's end at `path_ms`.
std::vector<StepSample> Response(double zeta, double omega, double step, double window,
                                 int length_ms) {
    std::vector<StepSample> samples;
    // Zeta must stay below 1: at 1 this root is 0 and the division by it below gives no number.
    // With zeta 0.5 and omega 100 the response swings at 86.6 rad/s and peaks after about 36 ms.
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    for (int t = 0; t <= length_ms; ++t) {
        const double s = t / 1000.0;
        const double y =
            1 - std::exp(-zeta * omega * s) *
                    (std::cos(wd * s) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * s));
        StepSample sample{static_cast<double>(t), step * y, step * (1 - y), 0};
        // The flag belongs to the sample, not to the run: a response that swings out of the window
        // loses it and gets it back later. The first entry can therefore come before the last one.
        if (std::fabs(step * (y - 1)) <= window && t > 0) sample.status = QBC_AXIS_IN_POSITION;
        samples.push_back(sample);
    }
    return samples;
}

// The expected figures come from theory, not from the code under test. With a step of 2.0 instead
// of 1, a percentage not divided by the step would come out doubled.
TEST(StepFigures, KnownResponsesGiveTheirFigures) {
    struct Case {
        const char* name;
        double zeta, omega;
        double expected_overshoot;  // %, exp(-z pi / sqrt(1 - z^2))
        double rise_ms;             // 10..90 %
        bool settles;
    };
    // Rise times of the normalised response (w = 100 rad/s): z 0.2 1.2 / w,
    // z 0.5 1.64 / w, z 0.9 2.9 / w.
    const Case cases[] = {
        {"light damping", 0.2, 100, 52.7, 12.0, true},
        {"half damping", 0.5, 100, 16.3, 16.4, true},
        {"strong damping", 0.9, 100, 0.15, 29.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StepSample> samples = Response(c.zeta, c.omega, 2.0, 0.02, 600);
        const StepFigures f = ComputeStepFigures(samples, 2.0, 0.02);
        EXPECT_NEAR(f.overshoot_percent, c.expected_overshoot, 0.3);
        ASSERT_TRUE(f.rise_ms.has_value());
        EXPECT_NEAR(*f.rise_ms, c.rise_ms, 1.0);
        ASSERT_TRUE(f.settling_ms.has_value());
        // Inside 1 % of the step for good: about 4.6 / (z w).
        EXPECT_NEAR(*f.settling_ms, 4.6 / (c.zeta * c.omega) * 1000,
                    0.35 * 4.6 / (c.zeta * c.omega) * 1000);
        EXPECT_NEAR(f.final_error, 0, 0.02);
    }
}

TEST(StepFigures, ResponsesThatNeverGetThereHaveNoFigure) {
    // Stalls at 80 %: no rise time, never settles, the final error stays.
    std::vector<StepSample> stalled;
    // The curve passes 10 % of the step but ends at 80 %, so the 90 % crossing needed for a rise
    // time is missing.
    for (int t = 0; t <= 500; ++t) {
        const double y = 0.8 * (1 - std::exp(-t / 30.0));
        stalled.push_back({static_cast<double>(t), y, 1 - y, 0});
    }
    StepFigures f = ComputeStepFigures(stalled, 1.0, 0.01);
    EXPECT_FALSE(f.rise_ms.has_value());
    EXPECT_FALSE(f.settling_ms.has_value());
    EXPECT_FALSE(f.in_position_ms.has_value());
    EXPECT_NEAR(f.final_error, 0.2, 1e-3);
    EXPECT_NEAR(f.peak_error, 1.0, 1e-9);

    // Rings without decay around the target: never settles, 30 % over.
    std::vector<StepSample> ringing;
    for (int t = 0; t <= 500; ++t) {
        // The factor is 1.0 for the first 5 ms so that the curve starts at 0. From then on it
        // swings between 0.7 and 1.3 without decay.
        const double y = 1 - std::cos(t / 10.0) * (t < 5 ? 1.0 : 0.3);
        ringing.push_back({static_cast<double>(t), -y, 0, 0});
    }
    // The farthest position is about -1.3, and (-1.3 - -1) / -1 = 0.3 is the 30 % expected. The
    // sign of the step has to enter, or a negative step would show no overshoot.
    f = ComputeStepFigures(ringing, -1.0, 0.01);
    EXPECT_FALSE(f.settling_ms.has_value());
    EXPECT_NEAR(f.overshoot_percent, 30.0, 0.5);  // a negative step overshoots below it
}

TEST(StepFigures, ALateFirstSampleStillCrossesFromTheStart) {
    // The move starts at rest at 0; the first sample comes at 20 ms, at 95 %.
    const std::vector<StepSample> samples = {{20, 0.95, 0, 0}, {30, 1.0, 0, QBC_AXIS_IN_POSITION}};
    const StepFigures f = ComputeStepFigures(samples, 1.0, 0.01);
    ASSERT_TRUE(f.rise_ms.has_value());
    // A straight line from 0 at 0 ms to 0.95 at 20 ms passes 10 % at 2.1 ms and 90 % at 18.9 ms,
    // 16.8 ms apart. Without the point at the origin, both thresholds would already lie behind the
    // first sample.
    EXPECT_NEAR(*f.rise_ms, 20 * 0.8 / 0.95, 1e-9);
}

TEST(StepFigures, InPositionAndFollowingErrorDuringTheMove) {
    // Zeta 0.7 overshoots by about 4.6 %, far past the window of 0.5 %. The response enters the
    // window, leaves it and comes back, which sets the in-position time apart from the settling
    // time.
    std::vector<StepSample> samples = Response(0.7, 100, 1.0, 0.005, 400);
    const StepFigures f = ComputeStepFigures(samples, 1.0, 0.005);
    ASSERT_TRUE(f.in_position_ms.has_value());
    EXPECT_LE(*f.in_position_ms, *f.settling_ms);  // first inside, before it stays inside
    EXPECT_NEAR(f.peak_error, 1.0, 1e-9);          // the error at the start
    EXPECT_GT(f.rms_error, 0.1);
    EXPECT_LT(f.rms_error, f.peak_error);
}

TEST(ScopeTrigger, LevelCrossingWithPreTrigger) {
    ScopeTrigger trigger;
    TriggerSettings settings;
    settings.mode = TriggerMode::LevelRising;
    settings.trace = 1;
    settings.level = 5;
    settings.pre_share = 0.25;
    settings.window_ms = 1000;
    trigger.Configure(settings);
    EXPECT_EQ(trigger.State(), TriggerState::Armed);
    std::optional<CaptureSpan> span;
    // The crossing itself returns nothing: the span comes with the sample that reaches the
    // window's end, 1500 - 250 + 1000 = 2250. The limit of 3000 ends the loop if the trigger never
    // fires.
    for (int64_t t = 0; t <= 3000 && !span; t += 10) {
        // Trace 1 rises through 5 at t = 1500; trace 0 would have earlier.
        const float values[2] = {100.0f, static_cast<float>(t) / 300.0f};
        span = trigger.OnSample(t, values);
        if (t < 1500) {
            EXPECT_EQ(trigger.State(), TriggerState::Armed) << t;
        }
    }
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->trigger_ms, 1500);
    EXPECT_EQ(span->from_ms, 1250);
    EXPECT_EQ(span->to_ms, 2250);
    EXPECT_EQ(trigger.State(), TriggerState::Stopped);  // single

    // A falling trigger ignores the rise; repeat arms again.
    settings.mode = TriggerMode::LevelFalling;
    settings.single = false;
    // Configure arms the stopped trigger again and has to forget the last value. The first capture
    // ended at 2250 / 300 = 7.5; if that were kept, the 4 that comes next would count as a fall
    // through 5.
    trigger.Configure(settings);
    const float up[2] = {0, 4}, over[2] = {0, 6}, down[2] = {0, 5};
    trigger.OnSample(0, up);
    trigger.OnSample(10, over);
    EXPECT_EQ(trigger.State(), TriggerState::Armed);
    trigger.OnSample(20, down);
    EXPECT_EQ(trigger.State(), TriggerState::Filling);
    // Triggered at 20, the window ends at 20 - 250 + 1000 = 770. It would begin at -230, before
    // the first sample, and that does not hold the trigger back.
    EXPECT_TRUE(trigger.OnSample(770, down).has_value());
    EXPECT_EQ(trigger.State(), TriggerState::Armed);
}

TEST(ScopeTrigger, GotoStartOfTheWatchedAxisOnly) {
    ScopeTrigger trigger;
    TriggerSettings settings;
    settings.mode = TriggerMode::GotoStart;
    settings.axis = 1;
    settings.pre_share = 0.5;
    settings.window_ms = 200;
    trigger.Configure(settings);
    // The mask has one bit per axis. Bit 0 alone is not the watched axis 1; 0x0F holds bits 0 to 3
    // and so includes it.
    trigger.OnGotoStart(1 << 0, 100);
    EXPECT_EQ(trigger.State(), TriggerState::Armed);
    trigger.OnGotoStart(0x0F, 300);
    EXPECT_EQ(trigger.State(), TriggerState::Filling);
    const float v[1] = {0};
    // Half of the 200 ms lies on each side of 300, so the sample at 400 completes the capture and
    // the one at 390 is still too early.
    EXPECT_FALSE(trigger.OnSample(390, v).has_value());
    const std::optional<CaptureSpan> span = trigger.OnSample(400, v);
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->from_ms, 200);
    EXPECT_EQ(span->to_ms, 400);
}

TEST(ScopeBuffer, RingKeepsTheNewestAndFindsTimes) {
    ScopeBuffer buffer;
    buffer.Reset(2, 4);
    for (int64_t t = 0; t < 6; ++t) {
        const float v[2] = {static_cast<float>(t), static_cast<float>(-t)};
        buffer.Append(t * 10, v);
    }
    ASSERT_EQ(buffer.Size(), 4u);
    EXPECT_EQ(buffer.TimeAt(0), 20);
    EXPECT_EQ(buffer.ValueAt(1, 3), -5.0f);
    // Six samples went into room for four, so 20, 30, 40 and 50 are left and 25 leads to index 1.
    // When no time is late enough the answer is the size, which is not a valid index.
    EXPECT_EQ(buffer.FirstAtOrAfter(25), 1u);
    EXPECT_EQ(buffer.FirstAtOrAfter(99), 4u);
    const ScopeCapture capture = CaptureOf(buffer, 30, 40, 30, {"a", "b"});
    EXPECT_EQ(capture.times_s, (std::vector<double>{0.0, 0.01}));
    EXPECT_EQ(capture.values[0], (std::vector<float>{3, 4}));
}

ScopeCapture SampleCapture() {
    ScopeCapture capture;
    capture.title = "Run 3";
    capture.context = {"v3.30.00", "140001", 1, "(mm)", 1, {120, 600, 20, 2000, 1000, 1000, 10000}};
    capture.names = {"Y Position (mm)", "Y Following Error (mm)"};
    capture.times_s = {0, 0.001, 0.002};
    capture.values = {{0.0f, 0.1234567f, -2.5e-7f}, {0.003f, 1e6f, 0}};
    return capture;
}

TEST(ScopeCsv, RoundTripKeepsValuesAndHeader) {
    const ScopeCapture capture = SampleCapture();
    const std::string text = ScopeCaptureCsv(capture);
    EXPECT_EQ(text.rfind("# stagetune scope capture\n", 0), 0u);
    EXPECT_NE(text.find("# gains,P,120,D,600,I,20,I Limit,2000,Velocity,1000,Acceleration,1000,"
                        "Jerk,10000\n"),
              std::string::npos);
    const CsvLoad load = ParseScopeCsv(text);
    ASSERT_TRUE(load.capture.has_value()) << load.error;
    // The comparison is exact, floats included, so the text must carry enough digits to give back
    // the same float: 0.1234567f is written as 0.123456702.
    EXPECT_EQ(*load.capture, capture);
}

TEST(ScopeCsv, FilesThatAreNoCaptureAreRefused) {
    const std::string good = ScopeCaptureCsv(SampleCapture());
    // Changes one spot in a file that otherwise loads, so the refusal is due to that spot. If the
    // text to replace does not occur, replace throws, so a changed file format fails the test
    // instead of passing the good file on.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* message_start;
    };
    const Case cases[] = {
        {"wrong header", "time (s),a\n0,1\n", "The file is not"},
        {"other program's csv", replaced("# stagetune scope capture", "# something else"),
         "The file is not"},
        {"unknown header key", replaced("# units,", "# colour,"), "Line 6 is not"},
        {"short row", replaced("0.001,0.123456702,1000000\n", "0.001,0.123456702\n"),
         "Line 11 has 2 values"},
        {"text in a number", replaced("0.001,0.123456702", "0.001,abc"), "Line 11 holds \"abc\""},
        {"number with trailing text", replaced("0.001,0.123456702", "0.001,0.12x"),
         "Line 11 holds"},
        {"not finite", replaced("0.001,0.123456702", "0.001,nan"), "Line 11 holds"},
        {"no column line", replaced("time (s)", "t"), "The file has no column line"},
        {"no samples", good.substr(0, good.find("\n0,") + 1), "The file holds no samples."},
        {"huge", good + std::string(kScopeCsvMaxBytes, '0'), "The file is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvLoad load = ParseScopeCsv(c.text);
        EXPECT_FALSE(load.capture.has_value());
        EXPECT_EQ(load.error.rfind(c.message_start, 0), 0u) << load.error;
    }
}

TEST(ScopeCsv, AFileTooLargeIsRefusedBeforeItIsRead) {
    const std::string path = testenv::Root() + "/scope-huge.csv";
    { std::ofstream(path) << ScopeCaptureCsv(SampleCapture()); }
    std::filesystem::resize_file(path, kScopeCsvMaxBytes + 1);  // sparse: nothing written
    EXPECT_EQ(ReadScopeCsv(path).error, "The file is too large for a capture.");
    // Growing the file added bytes at its end only, so cutting it back restores the original text.
    // That it loads now shows that the size was the reason for the refusal.
    std::filesystem::resize_file(path, ScopeCaptureCsv(SampleCapture()).size());
    EXPECT_TRUE(ReadScopeCsv(path).capture.has_value());
    std::filesystem::remove(path);
    EXPECT_EQ(ReadScopeCsv(path).error, "The file cannot be read.");
}

// The session and the step test on the simulated board.
class ScopeSessionTest : public BoardTest {
protected:
    // The board is opened before its values are loaded, and the resolution is computed last, once
    // the unit is set. 1000 counts make 1 mm here, which the numbers in the tests rely on.
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);  // as the main window's tick does: the velocity scale
        g_units = DisplayUnits::Millimetre;
        RecomputeResolution();
    }
    int64_t Now() const { return static_cast<int64_t>(TickCount64()); }
    // Runs the session's sampling for `ms` of clock time, 1 ms a step.
    void Run(ScopeSession& session, int ms) {
        // Clock and timer go forward together. One jump over the whole time would give the session
        // a single late call instead of a row of samples.
        for (int i = 0; i < ms; ++i) {
            AdvanceClock(1);
            session.OnTimer(Now());
        }
    }
    const StepRun& StepRunWith(ScopeSession& session, int32_t p, int32_t d) {
        // The gains go to the board, which moves by them, and to the mirror, the program's own
        // copy. With one of the two left out, the recorded gains and the motion could disagree.
        SetBoardParam(50, p);
        SetBoardParam(51, d);
        g_params[50] = p;
        g_params[51] = d;
        EXPECT_EQ(session.StartStepTest({0, 1.0, 100, 1}, Now()), StepRefusal::None);
        for (int ms = 0; ms < 25000 && session.Steps().Running(); ms += 100) Run(session, 100);
        EXPECT_FALSE(session.Steps().Running());
        EXPECT_EQ(session.Steps().Runs().size() % 2, 0u);
        // A step test adds two runs, out and back, so the one before the last is the latest move
        // out. The result refers into the session's list, so callers copy it before they start
        // another test.
        return session.Steps().Runs()[session.Steps().Runs().size() - 2];
    }
};

TEST_F(ScopeSessionTest, StepTestOvershootsMoreWithMorePAndLessD) {
    ScopeSession session;
    session.SetPeriodMs(1);
    const StepRun factory = StepRunWith(session, 120, 600);
    EXPECT_EQ(factory.gains.p, 120);
    EXPECT_NEAR(factory.step, 1.0, 1e-6);
    ASSERT_TRUE(factory.figures.rise_ms.has_value());
    ASSERT_TRUE(factory.figures.in_position_ms.has_value());
    EXPECT_NEAR(factory.figures.final_error, 0, 0.0005);
    // The move back is a run of its own, of the negative step.
    EXPECT_NEAR(session.Steps().Runs().back().step, -1.0, 1e-6);
    EXPECT_NEAR(ReadAxisCounts(0), 0, 1);
    // The axis moves at its own velocity again afterwards.
    GotoTarget(0, 50000);
    Run(session, 1000);
    EXPECT_EQ(ReadAxisCounts(0), 50000);
    // Back to 0, so that the second step test starts from the same place as the first.
    GotoTarget(0, 0);
    Run(session, 1000);

    const StepRun lively = StepRunWith(session, 480, 100);
    EXPECT_EQ(lively.gains.p, 480);
    EXPECT_EQ(lively.gains.d, 100);
    // Factory about 2.6 %, P 480 and D 100 about 4.2 % of the 1 mm step.
    EXPECT_GT(lively.figures.overshoot_percent, factory.figures.overshoot_percent + 1.0);
}

TEST_F(ScopeSessionTest, WithoutIAStandingErrorIsTheFinalError) {
    ScopeSession session;
    session.SetPeriodMs(1);
    SetBoardParam(52, 0);  // I
    g_params[52] = 0;
    const StepRun creeping = StepRunWith(session, 40, 1500);
    EXPECT_GE(std::fabs(creeping.figures.final_error), 0.003 - 1e-6);
    EXPECT_LE(std::fabs(creeping.figures.final_error), 0.004 + 1e-6);
    EXPECT_FALSE(creeping.figures.in_position_ms.has_value());
    EXPECT_FALSE(creeping.figures.settling_ms.has_value());
    EXPECT_EQ(creeping.gains.i, 0);
    SetBoardParam(52, 20);
    g_params[52] = 20;
    const StepRun pulled_in = StepRunWith(session, 40, 1500);
    EXPECT_NEAR(pulled_in.figures.final_error, 0, 1e-6);
}

TEST_F(ScopeSessionTest, StepTestIsRefusedAcrossAFenceAndOnAnInactiveAxis) {
    ScopeSession session;
    g_params[AxisParam(kParamFencePlus, 0)] = 500;  // X may go 0.5 mm up
    // From 0 the step up would end at 1000 counts, past the fence at 500. The same step down leads
    // away from it and is accepted.
    EXPECT_EQ(session.StartStepTest({0, 1.0, 100, 1}, Now()), StepRefusal::Fence);
    EXPECT_EQ(session.StartStepTest({0, -1.0, 100, 1}, Now()), StepRefusal::None);
    // The accepted test is running now; it is halted so that the next refusal comes from the
    // inactive axis and not from a test under way.
    session.Steps().Halt();
    SetBoardParam(AxisParam(kParamMotorType, 3), 0);  // Q switched off
    g_params[AxisParam(kParamMotorType, 3)] = 0;
    EXPECT_EQ(session.StartStepTest({3, 1.0, 100, 1}, Now()), StepRefusal::Inactive);
    EXPECT_FALSE(session.Steps().Running());
}

TEST_F(ScopeSessionTest, CallsFollowTheTracesAndAGotoStartTriggersACapture) {
    ScopeSession session;
    session.SetTraces({{0, ScopeQuantity::Position}, {0, ScopeQuantity::FollowingError}});
    EXPECT_EQ(session.CallsPerSample(), 2);
    session.SetTraces({{0, ScopeQuantity::Velocity},
                       {0, ScopeQuantity::FollowingError},
                       {0, ScopeQuantity::Status},
                       {1, ScopeQuantity::Position}});
    EXPECT_EQ(session.CallsPerSample(), 2);  // X's loop data holds all three
    EXPECT_EQ(session.PeriodWarning(), "");
    session.SetPeriodMs(1);
    EXPECT_NE(session.PeriodWarning(), "");  // a real board needs 2 ms for it

    session.SetPeriodMs(10);
    // A sample that comes two periods late is reported for a while.
    session.OnTimer(Now());
    AdvanceClock(10);
    session.OnTimer(Now());
    EXPECT_EQ(session.PeriodWarning(), "");
    // The gap of 25 ms is more than two periods, yet it counts as one late sample, not as one for
    // each period missed.
    AdvanceClock(25);
    session.OnTimer(Now());
    EXPECT_EQ(session.PeriodWarning(), "Samples come late: the period of 10 ms is not kept.");
    EXPECT_EQ(session.LateSamples(), 1);
    ASSERT_TRUE(session.SetWindowMs(1000));
    session.SetTraces({{0, ScopeQuantity::Position}});
    TriggerSettings trigger;
    trigger.mode = TriggerMode::GotoStart;
    trigger.axis = 0;
    trigger.pre_share = 0.2;
    session.SetTrigger(trigger);
    Run(session, 500);
    // The start is announced before the board moves, so the capture's first part shows the axis at
    // rest. The 500 ms already sampled cover the 200 ms before the trigger, and the next 1000 ms
    // cover the 800 ms after it.
    NotifyGotoStart(GotoKind::Goto, 1);
    QBC_SetAxisPos(0, 0, 20000);
    Run(session, 1000);
    ASSERT_TRUE(session.LastCapture().has_value());
    const ScopeCapture& capture = *session.LastCapture();
    // Times count from the trigger, with 0.2 of the window before it and 0.8 after. The tolerance
    // is one period of 10 ms plus 1 ms, because the trigger can fall between two samples.
    EXPECT_NEAR(capture.times_s.front(), -0.2, 0.011);
    EXPECT_NEAR(capture.times_s.back(), 0.8, 0.011);
    EXPECT_EQ(capture.values[0].front(), 0.0f);  // before the move
    EXPECT_GT(capture.values[0].back(), 5.0f);   // mm on the way
    EXPECT_EQ(capture.context.sample_period_ms, 10);
    EXPECT_EQ(capture.context.board_serial, "140001");
    // These values lie just outside the ranges. A period of 1 ms and a window of 1000 ms were
    // accepted above, so both ranges begin exactly there.
    EXPECT_FALSE(session.SetPeriodMs(0));
    EXPECT_FALSE(session.SetPeriodMs(1001));
    EXPECT_FALSE(session.SetWindowMs(999));
    EXPECT_FALSE(session.SetWindowMs(600001));
}

}  // namespace
