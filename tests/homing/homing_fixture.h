#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "homing/auto_home.h"
#include "infra/clock.h"
#include "sim/board_control.h"

// Auto-home runs against the simulated board on the manual clock: the board
// opened as at start-up, the homing set-up of each axis chosen by the test,
// every log line of the run kept, and the scale's zero asked of the
// simulator (never of the code under test).
template <class Base>
class HomingFixtureOf : public Base {
protected:
    static constexpr int kTickMs = 10;

    struct AxisHoming {
        uint8_t method = kZeroingNone;
        bool minus = false;             // "Homing Scan Direction"
        bool find_start_limit = false;  // "Homing Find Start Limit"
        float velocity_percent = 0.0f;  // "Auto Home Velocity %"
    };

    void SetUp() override {
        Base::SetUp();
        this->OpenBoardAsAtStartUp();
        HomeNoAxisYet();
    }

    // After the board was opened: no axis is enabled for auto-home until the
    // test configures one. The first presence probe reads the user data
    // again, so it is made first.
    void HomeNoAxisYet() {
        ASSERT_TRUE(IsQBCBoardLoaded(true));
        for (int axis = 0; axis < kAxisCount; ++axis)
            brv_user_box_data.homing_enabled[axis] = false;
        this->TakeLog();
    }

    static void Configure(int axis, const AxisHoming& homing) {
        BrvUserBoxData& d = brv_user_box_data;
        d.homing_enabled[axis] = true;
        d.zeroing_method[axis] = homing.method;
        d.homing_scan_direction[axis] = homing.minus;
        d.homing_find_start_limit[axis] = homing.find_start_limit;
        d.auto_home_velocity_percent[axis] = homing.velocity_percent;
    }

    // The parameter on the board and in the mirror.
    static void SetBoardParam(int number, int32_t value) {
        QBC_SetParam(0, number, value);
        g_params[number] = value;
    }

    // Settings under which hardware limit switches are no fault, so that a
    // scan may end at one (otherwise the switch stops the run as a fault).
    static constexpr const char* kLimitsNoFault = "[CNC]\nSetupSequencerActive=1\n";
    static constexpr const char* kTraceOn = "[stagetune]\nLogAutoHomeStates=1\n";

    // The board's counter value at the scale's zero, from the simulator:
    // counter = direction x scale position - origin.
    static int32_t ScaleZeroCounts(int axis) {
        int32_t counts = 0;
        int32_t count_direction = 0;
        QBC_GetAxisPosValue(0, axis, &counts);
        QBC_GetParam(0, 20, &count_direction);
        const int direction = (count_direction >> axis) & 1 ? -1 : 1;
        return static_cast<int32_t>(
            std::lround(counts - direction * sim::Board::StagePosition(axis)));
    }

    // Ticks of the main window's timer (10 ms each) until the run has
    // finished or stands still on a fault, at most `max_ms`; `each_tick`
    // runs after every tick. Returns the time it took.
    int Run(int max_ms, const std::function<void()>& each_tick = {}) {
        int elapsed = 0;
        while (elapsed < max_ms && !HomingFinished() && !AutoHomeFaulted()) {
            Tick();
            elapsed += kTickMs;
            if (each_tick) each_tick();
        }
        return elapsed;
    }
    // Ticks for `ms` whatever the run does.
    void RunFor(int ms) {
        for (int elapsed = 0; elapsed < ms; elapsed += kTickMs) Tick();
    }
    void Tick() {
        AdvanceClock(kTickMs);
        AutoHomeTimer();
        Collect();
    }

    // Every log line so far (kept across the run).
    const std::vector<std::string>& Log() {
        Collect();
        return log_;
    }
    bool Logged(const std::string& line) { return this->Has(Log(), line); }
    std::vector<std::string> LoggedStarting(const std::string& prefix) {
        return this->Starting(Log(), prefix);
    }
    // The first index of a line, or -1.
    int IndexOf(const std::string& line) {
        const auto& lines = Log();
        const auto it = std::find(lines.begin(), lines.end(), line);
        return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
    }
    // The lines appear in this order (others between them).
    bool LoggedInOrder(const std::vector<std::string>& wanted) {
        const auto& lines = Log();
        auto at = lines.begin();
        for (const std::string& line : wanted) {
            at = std::find(at, lines.end(), line);
            if (at == lines.end()) return false;
            ++at;
        }
        return true;
    }

    static int32_t Counts(int axis) {
        int32_t counts = 0;
        QBC_GetAxisPosValue(0, axis, &counts);
        return counts;
    }

private:
    void Collect() {
        for (std::string& line : this->TakeLog()) log_.push_back(std::move(line));
    }

    std::vector<std::string> log_;
};
