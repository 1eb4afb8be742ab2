#pragma once

#include <cstdint>

namespace qbcsim {

// The operator's hand on the joystick's X, Y and Z deflection (analogue
// channels 3, 4, 5). Two ways to move the stick without a person:
//
// Scripted (tests): a channel reads a steady tremor between a low and a
// high value, a triangle in steps of 5 ms, so a half-second sample sees
// the whole range.
//
// The calibration round (for a user, the default): when a host write of
// the live settings leaves the coarse and fine rates of X, Y and Z all 0
// (the stick disengaged, as a calibration does), the hand runs through the
// positions in the order the long calibration asks for them: X minimum,
// X maximum, Y minimum, Y maximum, Z minimum, Z maximum, then the centre,
// which it keeps. Each end is held for the hold time, or until the host
// has sampled that channel on its own for 400 ms or more (it then moves
// on once the host reads another channel or pauses). Ends lie 420 counts
// either side of the rest reading (within 0..1023), with a tremor of a
// few counts. When a live-settings write engages the stick again, the
// hand lets go and the channels read their rest values again.
class Hand {
public:
    static constexpr int kFirstChannel = 3;
    static constexpr int kChannels = 3;
    static constexpr int kEndReach = 420;
    static constexpr int kTremor = 4;
    static constexpr int64_t kDefaultHoldUs = 3000000;
    static constexpr int64_t kSampledUs = 400000;
    static constexpr int64_t kRunGapUs = 50000;
    static constexpr int kCentrePosition = 6;

    void SetRoundEnabled(bool enabled) { round_enabled_ = enabled; }
    void SetHoldUs(int64_t hold_us) { hold_us_ = hold_us; }
    bool RoundActive() const { return round_active_; }
    int Position() const { return position_; }  // 0..6 in the order above

    // A steady tremor between low and high on channel 0..7.
    void Script(int channel, uint16_t low, uint16_t high);
    void Unscript(int channel) { scripted_ &= static_cast<uint8_t>(~(1u << channel)); }

    // The host wrote the live settings: `disengaged` when X, Y and Z now
    // all have coarse and fine rates of 0. `analog` are the channels.
    void LiveSettingsWritten(bool disengaged, uint16_t analog[8], int64_t now_us);
    // Before the host reads `channel`: moves the hand and updates `analog`.
    void BeforeRead(int channel, uint16_t analog[8], int64_t now_us);

private:
    static uint16_t TremorValue(uint16_t low, uint16_t high, int64_t now_us);
    void NextPosition(int64_t now_us);
    void Place(uint16_t analog[8], int64_t now_us) const;

    uint8_t scripted_ = 0;
    uint16_t script_low_[8] = {};
    uint16_t script_high_[8] = {};

    bool round_enabled_ = true;
    int64_t hold_us_ = kDefaultHoldUs;
    bool round_active_ = false;
    int position_ = 0;
    int64_t position_since_us_ = 0;
    uint16_t rest_[kChannels] = {};
    int run_channel_ = -1;
    int64_t run_start_us_ = 0;
    int64_t last_read_us_ = 0;
};

}  // namespace qbcsim
