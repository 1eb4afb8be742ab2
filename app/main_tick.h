#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/readouts.h"
#include "app/test_sequences.h"
#include "controller/axes.h"

// The texts one tick of the main window asks to show. Fields that are not
// set keep their text; the window rewrites a field only when it changed.
struct TickTexts {
    std::string axis_position[kAxisCount];     // the five per-axis fields
    std::string position;                      // "Position"
    std::string following_error;               // "Following Error"
    std::optional<std::string> velocity;       // every 15 ticks
    std::optional<std::string> max_following;  // on a new maximum
    std::optional<std::string> status_button;  // "(n)" or "Status"
};

inline constexpr int kStatusBlinkTicks = 30;
inline constexpr int kVelocityTicks = 15;
inline constexpr const char* kStatusButtonText = "Status";

// The main window's timer tick without its widgets: readouts, the calls into
// the zoom service, auto-home, lag log and reference marks, and the two test
// sequences. Does nothing while no board was installed.
class MainTick {
public:
    // Returns false when nothing ran (no board).
    bool Run(TickTexts& out);

    // Continuous Goto Idle and Continuous Home Off.
    void StopTestSequences();

    ReadoutState& readouts() { return readouts_; }
    ContinuousGoto& continuous_goto() { return continuous_goto_; }
    ContinuousHome& continuous_home() { return continuous_home_; }

    // The zoom service used by Continuous Home (the main window installs the
    // service's own); without one Continuous Home cannot run.
    void SetZoomControl(ZoomControl* zoom) { zoom_ = zoom; }
    ZoomControl* zoom_control() const { return zoom_; }

    // The main window's lag-log switch (one "XGACV" line per tick while on).
    void SwitchLagLogOn() { lag_log_on_ = true; }
    bool lag_log_on() const { return lag_log_on_; }

private:
    void StatusBlink(TickTexts& out);
    void ReadPositions(TickTexts& out);
    void WriteLagLine();

    ReadoutState readouts_;
    ContinuousGoto continuous_goto_;
    ContinuousHome continuous_home_;
    ZoomControl* zoom_ = nullptr;
    bool lag_log_on_ = false;
};
