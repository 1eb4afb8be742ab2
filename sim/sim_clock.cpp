/*
 * Turns real ticks into scaled board time, counted from an origin that moves whenever the tick
 * source steps back or the speed changes.
 */
#include "sim/sim_clock.h"

#include <time.h>

#include "infra/clock.h"

namespace qbcsim {

SimClock::SimClock(double speed, bool system_clock)
    : speed_(speed > 0 ? speed : 1.0), system_clock_(system_clock) {
    Rebase(Tick());
}

uint64_t SimClock::Tick() const {
    if (!system_clock_) return TickCount64();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void SimClock::Rebase(uint64_t tick) {
    origin_tick_ = tick;
    origin_us_ = last_us_;
}

int64_t SimClock::NowUs() {
    uint64_t tick = Tick();
    // An earlier tick would wrap the unsigned difference below, so time carries on from the last
    // value returned.
    if (tick < origin_tick_) Rebase(tick);
    double elapsed_us = static_cast<double>(tick - origin_tick_) * 1000.0 * speed_;
    int64_t now = origin_us_ + static_cast<int64_t>(elapsed_us);
    if (now > last_us_) last_us_ = now;
    return last_us_;
}

void SimClock::SetSpeed(double speed) {
    if (!(speed > 0)) return;
    // Books the time run so far at the old factor; otherwise the new one would rescale it.
    NowUs();
    Rebase(Tick());
    speed_ = speed;
}

}  // namespace qbcsim
