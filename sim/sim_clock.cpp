#include "sim/sim_clock.h"

#include "infra/clock.h"

namespace qbcsim {

SimClock::SimClock(double speed) : speed_(speed > 0 ? speed : 1.0) { Rebase(TickCount64()); }

void SimClock::Rebase(uint64_t tick) {
    origin_tick_ = tick;
    origin_us_ = last_us_;
}

int64_t SimClock::NowUs() {
    uint64_t tick = TickCount64();
    if (tick < origin_tick_) Rebase(tick);
    double elapsed_us = static_cast<double>(tick - origin_tick_) * 1000.0 * speed_;
    int64_t now = origin_us_ + static_cast<int64_t>(elapsed_us);
    if (now > last_us_) last_us_ = now;
    return last_us_;
}

void SimClock::SetSpeed(double speed) {
    if (!(speed > 0)) return;
    NowUs();
    Rebase(TickCount64());
    speed_ = speed;
}

}  // namespace qbcsim
