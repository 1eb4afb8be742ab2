#pragma once

#include <cstdint>

namespace qbcsim {

// Board time in microseconds: the process clock (TickCount64), or for a
// board shared between processes the system's monotonic clock, scaled by
// the speed factor. It never runs backwards, also when a test restarts the
// manual clock at an earlier tick.
class SimClock {
public:
    explicit SimClock(double speed = 1.0, bool system_clock = false);

    int64_t NowUs();
    double Speed() const { return speed_; }
    void SetSpeed(double speed);

private:
    void Rebase(uint64_t tick);
    uint64_t Tick() const;

    double speed_;
    bool system_clock_;
    uint64_t origin_tick_ = 0;
    int64_t origin_us_ = 0;
    int64_t last_us_ = 0;
};

}  // namespace qbcsim
