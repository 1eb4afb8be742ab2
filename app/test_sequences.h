#pragma once

#include <cstdint>

#include "motion/goto_toggle.h"  // GotoToggle and its markers

// The main window's test sequences: the Goto toggle, Continuous Goto (a
// selected axis shuttling between its Target and zero with a dwell) and
// Continuous Home (the zoom axis cycling between its home switch and its
// Target).

inline constexpr uint64_t kContinuousGotoDwellMs = 1000;
inline constexpr uint64_t kContinuousHomeTimeoutMs = 60000;
inline constexpr int32_t kContinuousHomeSeekTarget = -100000;

// True once `now` has reached the deadline.
constexpr bool DeadlinePassed(uint64_t now, uint64_t deadline) { return now >= deadline; }

enum class ContinuousGotoState : uint8_t { Idle = 0, Moving = 1, Dwelling = 2 };

class ContinuousGoto {
public:
    ContinuousGotoState state() const { return state_; }
    void Stop() { state_ = ContinuousGotoState::Idle; }
    // The first toggle of a run; the tick continues it.
    void Start(int axis);
    // One tick with the selected axis' status and error bytes.
    void Tick(int axis, uint8_t status, uint8_t error, uint64_t now);

private:
    ContinuousGotoState state_ = ContinuousGotoState::Idle;
    uint64_t dwell_deadline_ = 0;
};

// The zoom service as Continuous Home uses it: its state (g_zoom_state) and
// its home search (ZoomHome).
class ZoomControl {
public:
    virtual ~ZoomControl() = default;
    virtual int32_t State() const = 0;
    virtual void SetState(int32_t state) = 0;
    virtual void Home() = 0;
};

enum class ContinuousHomeState : uint8_t { Off = 0, Seeking = 1, Returning = 2 };

class ContinuousHome {
public:
    ContinuousHomeState state() const { return state_; }
    void Stop() { state_ = ContinuousHomeState::Off; }
    // The "Continuous Home" button: resets the cycle counter; starts the
    // test, or ends it (then also stops `goto_test` and resets the zoom state).
    void Toggle(ZoomControl& zoom, ContinuousGoto& goto_test, uint64_t now);
    // One tick with the selected axis' status and error bytes.
    void Tick(ZoomControl& zoom, int axis, uint8_t status, uint8_t error, uint64_t now);

private:
    void TimeOut(ZoomControl& zoom, int axis, uint64_t now);
    void StartCycle(ZoomControl& zoom, int axis, uint64_t now);

    ContinuousHomeState state_ = ContinuousHomeState::Off;
    uint64_t deadline_ = 0;
    uint32_t previous_cycle_ = 0;  // low 32 bits of the ms tick
};
