/*
 * Computes what the analogue channels read, from the time passed in by the caller; nothing moves
 * between calls. LiveSettingsWritten starts and ends a round and keeps the rest readings, and
 * BeforeRead advances the round and rewrites the channels. Scripted channels are written last and
 * so override the round.
 */
#include "sim/hand.h"

#include <algorithm>

namespace qbcsim {
namespace {
constexpr int64_t kTremorStepUs = 5000;
constexpr int kAdcMax = 1023;
}  // namespace

// With low 508 and high 512 the span is 4 and the period 8 steps: 508 up to 512, then back down to
// 509. Equal bounds return early, which also avoids a modulo by zero.
uint16_t Hand::TremorValue(uint16_t low, uint16_t high, int64_t now_us) {
    if (high <= low) return low;
    const int64_t span = high - low;
    const int64_t step = (now_us / kTremorStepUs) % (2 * span);
    return static_cast<uint16_t>(low + (step <= span ? step : 2 * span - step));
}

void Hand::Script(int channel, uint16_t low, uint16_t high) {
    scripted_ |= static_cast<uint8_t>(1u << channel);
    script_low_[channel] = std::min(low, high);
    script_high_[channel] = std::max(low, high);
}

void Hand::LiveSettingsWritten(bool disengaged, uint16_t analog[8], int64_t now_us) {
    // Rest values are taken only on the start of a round; a repeated disengaging write must not
    // save a deflected reading as rest.
    if (disengaged && !round_active_ && round_enabled_) {
        round_active_ = true;
        position_ = 0;
        position_since_us_ = now_us;
        run_channel_ = -1;
        for (int i = 0; i < kChannels; ++i) rest_[i] = analog[kFirstChannel + i];
    } else if (!disengaged && round_active_) {
        round_active_ = false;
        for (int i = 0; i < kChannels; ++i) {
            if (!(scripted_ & (1u << (kFirstChannel + i)))) analog[kFirstChannel + i] = rest_[i];
        }
    }
}

void Hand::NextPosition(int64_t now_us) {
    if (position_ < kCentrePosition) ++position_;
    position_since_us_ = now_us;
}

void Hand::BeforeRead(int channel, uint16_t analog[8], int64_t now_us) {
    if (round_active_) {
        const bool run_goes_on = channel == run_channel_ && now_us - last_read_us_ < kRunGapUs;
        if (!run_goes_on) {
            // A finished hold sample of the present end: on to the next.
            const int sampled_channel = kFirstChannel + position_ / 2;
            // Positions 2 and 3 both map to channel 4. The run's length is measured between its
            // first and last read, so the pause after it does not count.
            if (position_ < kCentrePosition && run_channel_ == sampled_channel &&
                last_read_us_ - run_start_us_ >= kSampledUs) {
                NextPosition(now_us);
            }
            run_channel_ = channel;
            run_start_us_ = now_us;
        }
        // Advancing from the old start time keeps the schedule after a long pause: with a 3 s
        // hold, a read 7 s in moves two positions and leaves 1 s spent in the third.
        while (position_ < kCentrePosition && now_us - position_since_us_ >= hold_us_) {
            NextPosition(position_since_us_ + hold_us_);
        }
        last_read_us_ = now_us;
        Place(analog, now_us);
    }
    for (int c = 0; c < 8; ++c) {
        if (scripted_ & (1u << c)) analog[c] = TremorValue(script_low_[c], script_high_[c], now_us);
    }
}

void Hand::Place(uint16_t analog[8], int64_t now_us) const {
    for (int i = 0; i < kChannels; ++i) {
        int value = rest_[i];
        if (position_ < kCentrePosition && position_ / 2 == i) {
            value += position_ % 2 == 0 ? -kEndReach : kEndReach;
        }
        // Leaves room for the tremor below 1023: a rest of 700 plus 420 is held to 1019. The lower
        // bound keeps the unsigned cast from wrapping.
        const int low = std::clamp(value, 0, kAdcMax - kTremor);
        analog[kFirstChannel + i] =
            TremorValue(static_cast<uint16_t>(low), static_cast<uint16_t>(low + kTremor), now_us);
    }
}

}  // namespace qbcsim
