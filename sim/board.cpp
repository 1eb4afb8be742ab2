/*
 * Keeps the state of a simulated board and moves it forward in time. Parameter words come from the
 * flash record, are turned into one settings block per axis, and those settings are handed to the
 * axes at every step and stop. Advance must be called to bring the board up to the clock: it
 * checks the heartbeat, then runs fixed steps until less than one step remains. Parameter changes
 * act at once on the working copy but outlive a Reset only after a save. Faults are held in
 * separate words, merged when the status is read.
 */
#include "sim/board.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "sim/machine.h"
#include "sim/param_numbers.h"

namespace qbcsim {
namespace {

// Compared with FirmwareWord, so this is version bytes 0, 2, 0, 10; that version itself still
// counts as the older kind.
constexpr uint32_t kFirmwareWithTenthsVelocity = 0x2000A;  // above: velocities in 0.1 mm/s
constexpr int64_t kMaxCatchUpUs = 600LL * 1000000;         // longest stretch simulated in steps
constexpr int kFlashAreas = 8;
constexpr int kJoystickRates[4] = {2, 3, 4, 204};  // X, Y, Z, Q
// Flash areas: parameter, user, system, IC-MQ of copy 1, then of copy 2.
constexpr uint32_t kFlashAreaBits[kFlashAreas] = {QBC_SYSTEM_FLASH1_PARAM,  QBC_SYSTEM_FLASH1_USER,
                                                  QBC_SYSTEM_FLASH1_SYSTEM, QBC_SYSTEM_FLASH1_ICMQ,
                                                  QBC_SYSTEM_FLASH2_PARAM,  QBC_SYSTEM_FLASH2_USER,
                                                  QBC_SYSTEM_FLASH2_SYSTEM, QBC_SYSTEM_FLASH2_ICMQ};

// The marks of a distance-coded scale as its parameters describe them:
// pitch and fixed increment in counts, coding 2 the alternative one. The
// pitch lines per increment are counted as the program's evaluation
// counts them, so that two marks always name the scale's zero.
CodedLayout CodedLayoutOf(int32_t fixed_increment, int32_t pitch, int32_t coding) {
    CodedLayout layout;
    // Without a usable pitch or increment the default layout is returned, which also keeps the
    // division below away from zero.
    if (pitch <= 1 || fixed_increment <= 0) return layout;
    layout.pitch = pitch;
    // The added count absorbs an increment that is one short: 19999 with pitch 1000 gives 20
    // lines, where a plain division would give 19.
    layout.lines = static_cast<int>(std::floor((fixed_increment + 1.0) / pitch));
    layout.alternative = coding == 2;
    return layout;
}

}  // namespace

// LoadFlash must precede Reset, which copies the flash image into the working state. The optional
// faults come last, because stopping the axes needs the settings that Reset computes.
Board::Board(const Options& options)
    : options_(options), clock_(options.speed, options.system_clock) {
    present_ = !options.absent;
    gpio_.SetWiring(options.gpio);
    gpio_.SetStuck(options.gpio_stuck_low, options.gpio_stuck_high);
    if (options.stick_buttons == 3) joystick_.mode &= static_cast<uint8_t>(~0x80);  // bit 7: five
    hand_.SetRoundEnabled(options.stick_round);
    hand_.SetHoldUs(static_cast<int64_t>(options.stick_hold_ms) * 1000);
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) mechanics_[axis] = kMachine[axis];
    now_us_ = stepped_us_ = clock_.NowUs();
    LoadFlash();
    Reset();
    RaiseSystemFault(options.faults);
}

void Board::LoadFlash() {
    flash_ = FlashRecord{};
    flash_.image = FactoryImage();
    flash_load_ = LoadFlashFile(options_.board_file, &flash_, options_.private_board_folder);
    // A flash that fails its check is replaced by the factory image; the
    // parameter and user areas of both copies report the error until the
    // next save rewrites them.
    constexpr uint32_t kParamAndUserAreas = QBC_SYSTEM_FLASH1_PARAM | QBC_SYSTEM_FLASH1_USER |
                                            QBC_SYSTEM_FLASH2_PARAM | QBC_SYSTEM_FLASH2_USER;
    flash_errors_ = flash_load_ == FlashLoad::Corrupt ? kParamAndUserAreas : 0;
}

// Unsaved parameters and user words are lost here, while system faults and flash errors stay. The
// order matters: parameters first, then the settings derived from them, then the axes that start
// with those settings.
void Board::Reset() {
    for (int i = 0; i < QBC_PARAM_COUNT; ++i) params_[i] = flash_.image.params[i];
    for (int i = 0; i < QBC_USER_WORD_COUNT; ++i) user_words_[i] = flash_.image.user_words[i];
    // Negative means no velocity has been set, which VelocityFraction reads as full speed.
    for (int32_t& v : velocity_) v = -1;
    for (bool& jog : joystick_jog_) jog = false;
    probe_ = TouchProbe{};
    outputs_ = Outputs{};
    gpio_.Set(0, 0, now_us_);
    latched_faults_ = 0;
    // Negative keeps the heartbeat check off until the host has called once after the reset.
    last_host_call_us_ = -1;
    answer_after_us_ =
        now_us_ +
        static_cast<int64_t>(std::max(flash_.image.params[param::kStartupDelay], 0)) * 1000;
    RefreshSettings();
    PowerUpAxes();
    for (int axis = 0; axis < 4; ++axis) {
        joystick_.speed[axis][0] = 10;
        LoadJoystickRates(axis);
    }
    hand_inputs_ = 0;
    latched_functions_ = functions_ = 0;
    UpdateHandFunctions();
    // The stop condition outlasts a reset, so it is raised again to put its error on the freshly
    // started axes.
    if (system_faults_ & QBC_SYSTEM_EMERGENCY_STOP) RaiseSystemFault(QBC_SYSTEM_EMERGENCY_STOP);
}

void Board::PowerUpAxes() {
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        // The stage stays where it is; only the counters start again at 0.
        AxisMechanics here = mechanics_[axis];
        if (powered_) here.start_position = axes_[axis].PhysicalPosition();
        axes_[axis].PowerUp(here, settings_[axis]);
    }
    powered_ = true;
}

void Board::SetMechanics(int axis, const AxisMechanics& mechanics) {
    mechanics_[axis] = mechanics;
    axes_[axis].SetMechanics(mechanics);
}

// The number must be a valid index below QBC_PARAM_COUNT. Every axis is recomputed, since some
// words, such as the count direction, hold bits for several axes.
void Board::SetParam(int number, int32_t value) {
    params_[number] = value;
    RefreshSettings();
    // The joystick's live rates follow its rates words.
    for (int axis = 0; axis < 4; ++axis) {
        if (number == kJoystickRates[axis]) LoadJoystickRates(axis);
    }
    if (UpdateHandFunctions()) StickChanged();
}

void Board::LoadJoystickRates(int axis) {
    // Two rates share one word, low byte first: 0x1E0A gives 10 in slot 1 and 30 in slot 2.
    int32_t rates = params_[kJoystickRates[axis]];
    joystick_.speed[axis][1] = static_cast<uint8_t>(rates & 0xFF);
    joystick_.speed[axis][2] = static_cast<uint8_t>((rates >> 8) & 0xFF);
}

bool Board::SaveParams() {
    // Works on a copy, so a failed write leaves the record, its write counts and the error bits
    // unchanged. User words are taken from the record, so pending edits to them are not saved
    // along.
    FlashRecord next = flash_;
    for (int i = 0; i < QBC_PARAM_COUNT; ++i) next.image.params[i] = params_[i];
    next.writes[0]++;
    next.writes[4]++;
    if (!SaveFlashFile(options_.board_file, next, options_.private_board_folder)) return false;
    flash_ = next;
    flash_errors_ &= ~(kFlashAreaBits[0] | kFlashAreaBits[4]);
    return true;
}

bool Board::SaveUserWords() {
    FlashRecord next = flash_;
    for (int i = 0; i < QBC_USER_WORD_COUNT; ++i) next.image.user_words[i] = user_words_[i];
    next.writes[1]++;
    next.writes[5]++;
    if (!SaveFlashFile(options_.board_file, next, options_.private_board_folder)) return false;
    flash_ = next;
    flash_errors_ &= ~(kFlashAreaBits[1] | kFlashAreaBits[5]);
    return true;
}

// Gives -1 for an area in error, otherwise its write count; an unknown area reads 0.
int32_t Board::FlashStatus(int area) const {
    if (area < 0 || area >= kFlashAreas) return 0;
    if (flash_errors_ & kFlashAreaBits[area]) return -1;
    return static_cast<int32_t>(flash_.writes[area]);
}

void Board::SetFirmware(const uint8_t version[4]) {
    for (int i = 0; i < 4; ++i) options_.firmware[i] = version[i];
    RefreshSettings();
}

uint32_t Board::FirmwareWord() const {
    const uint8_t* v = options_.firmware;
    return static_cast<uint32_t>(v[0]) << 24 | v[1] << 16 | v[2] << 8 | v[3];
}

double Board::VelocityScale() const {
    return FirmwareWord() > kFirmwareWithTenthsVelocity ? 100.0 : 1.0;
}

// Newer firmware takes hundredths of a percent: 5000 there and 50 on older firmware both give 0.5.
double Board::VelocityFraction(int axis) const {
    if (velocity_[axis] < 0) return 1.0;
    return velocity_[axis] / VelocityScale() / 100.0;
}

void Board::RefreshSettings() {
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        settings_[axis] = ComputeSettings(axis);
        // The axis converts its readings with its own copy of the direction, so a change must be
        // pushed to it rather than wait for the next step.
        axes_[axis].SetDirection(settings_[axis].direction);
    }
}

AxisSettings Board::ComputeSettings(int axis) const {
    using namespace param;
    auto p = [&](int x_number) { return params_[AxisParam(x_number, axis)]; };
    AxisSettings s;
    // The word is read as unsigned, so only zero falls through to the replacement by 1.
    double counts_per_mm = static_cast<uint32_t>(p(kResolution));
    if (counts_per_mm <= 0) counts_per_mm = 1;
    s.counts_per_mm = counts_per_mm;
    double velocity_unit = FirmwareWord() > kFirmwareWithTenthsVelocity ? 0.1 : 1.0;
    int type = p(kMotorType) & 7;
    // The three type bits can hold 5 to 7, which are treated as disabled.
    s.motor_type = type <= 4 ? type : 0;
    if (axis < 4) {
        s.direction = (params_[kCountDirection] >> axis) & 1 ? -1 : 1;
        int signal = (params_[kEncoderConfig + axis] >> 8) & 0xFF;
        s.ttl_signals = signal >= 6 && signal <= 8;
        s.ttl_mark_inverted = (params_[kTtlRefConfig] >> (axis + 4)) & 1;
        s.coded_marks = CodedLayoutOf(p(kFixedIncrement), p(kPitch), p(kMarkCoding));
    } else {
        s.direction = (params_[kZoomEncoderOptions] >> 2) & 1 ? -1 : 1;
    }
    // The sign is dropped and the result kept at 1 or more. On newer firmware 250 is 25 mm/s,
    // which at 1000 counts per mm is 25000 counts/s.
    s.velocity = std::fmax(std::fabs(p(kVelocity) * velocity_unit) * counts_per_mm, 1.0);
    s.acceleration =
        std::fmax(std::fabs(static_cast<double>(p(kAcceleration))) * counts_per_mm, 1.0);
    s.target_window = std::fabs(static_cast<double>(p(kTargetWindow)));
    s.following_limit = std::fabs(static_cast<double>(p(kFollowingErrorLimit)));
    s.fence_plus = p(kFencePlus);
    s.fence_minus = p(kFenceMinus);
    s.servo = ServoLoopOf(p(kProportional), p(kDerivative), p(kIntegral), p(kIntegralLimit),
                          s.motor_type);
    s.limits_swapped = p(kLimitWiring) & 1;
    s.limits_active_low = p(kLimitWiring) & 2;
    s.motor_reversed = p(kMotorReversed) & 1;
    // The word is in tenths of a millimetre: 5 at 1000 counts per mm is 500 counts.
    s.limit_backoff = static_cast<uint32_t>(p(kLimitBackoff)) * 0.1 * counts_per_mm;
    s.home_mode = p(kHomeMode);
    s.home_position = p(kHomePosition);
    // The word is in hundredths of a percent of the axis velocity: 500 means 5 %. Zero or a
    // negative value selects 2 %.
    double home_percent = p(kHomeVelocity) > 0 ? p(kHomeVelocity) / 100.0 : 2.0;
    s.home_velocity = s.velocity * home_percent / 100.0;
    return s;
}

void Board::Advance() {
    now_us_ = clock_.NowUs();
    CheckHeartbeat();
    // After a longer gap the oldest time is dropped, which bounds the number of steps one call can
    // run.
    if (now_us_ - stepped_us_ > kMaxCatchUpUs) stepped_us_ = now_us_ - kMaxCatchUpUs;
    while (stepped_us_ + kStepUs <= now_us_) {
        if (Idle()) {
            // With nothing moving, the steps are skipped at once. The remainder is kept so the
            // step grid does not shift: with a step of 1000 and a gap of 3700, 700 is left for the
            // next call.
            stepped_us_ = now_us_ - (now_us_ - stepped_us_) % kStepUs;
            break;
        }
        stepped_us_ += kStepUs;
        StepAll(stepped_us_);
    }
    // Inputs that change by themselves (a turning turret) reach the
    // firmware functions here.
    if (UpdateHandFunctions()) StickChanged();
}

bool Board::Idle() const {
    for (const Axis& axis : axes_) {
        if (!axis.Settled()) return false;
    }
    return probe_.phase == TouchProbe::Phase::Idle;
}

void Board::StepAll(int64_t step_end_us) {
    const double step_s = kStepUs / 1e6;
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        int aborted = axes_[axis].Step(step_end_us, step_s, settings_[axis]);
        // One axis aborting a coordinated move stops its partners too, so none runs on along the
        // path alone.
        if (aborted) StopGroup(aborted);
    }
    StepProbe();
}

void Board::StopGroup(int group) {
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        // Stamped with the step time, since now_us_ can lie far ahead while steps are being caught
        // up.
        if (axes_[axis].Group() == group) axes_[axis].Stop(settings_[axis], stepped_us_);
    }
}

uint8_t Board::AxisError(int axis) const { return axes_[axis].Error(); }

uint32_t Board::SystemStatus() const { return system_faults_ | latched_faults_ | flash_errors_; }

void Board::RaiseSystemFault(uint32_t bits) {
    system_faults_ |= bits;
    // Emergency and air stop cut every drive.
    if (bits & (QBC_SYSTEM_EMERGENCY_STOP | QBC_SYSTEM_AIR_STOP)) {
        // An emergency stop leaves an error on each axis, whereas an air stop alone only stops
        // them. Other bits are merely recorded.
        uint8_t error = bits & QBC_SYSTEM_EMERGENCY_STOP ? QBC_AXIS_ERROR_ESTOP : 0;
        for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
            if (error) {
                axes_[axis].RaiseError(error, settings_[axis], now_us_);
            } else {
                axes_[axis].Stop(settings_[axis], now_us_);
            }
        }
    }
}

// Errors already raised on the axes remain; they are cleared through the axis itself.
void Board::ClearSystemFault(uint32_t bits) { system_faults_ &= ~bits; }

// Indexes 240 to 247 map to flash areas 0 to 7, and the rest up to 255 read 0 with success.
// Outside that range the value is left untouched.
bool Board::SystemValue(int index, int32_t* value) const {
    if (index < 0 || index > 255) return false;
    if (index >= 240 && index <= 247) {
        *value = FlashStatus(index - 240);
    } else {
        *value = 0;
    }
    return true;
}

uint32_t Board::Timer() const {
    // A cycle time of zero or less falls back to the step length, avoiding a division by zero. The
    // count wraps after 65536 cycles.
    int64_t cycle_us = params_[param::kCycleTime] > 0 ? params_[param::kCycleTime] : kStepUs;
    return static_cast<uint32_t>((now_us_ / cycle_us) & 0xFFFF);
}

bool Board::Answers() const { return present_ && now_us_ >= answer_after_us_; }

void Board::NoteHostCall() { last_host_call_us_ = now_us_; }

void Board::CheckHeartbeat() {
    // The limit is in milliseconds, and zero or less turns the check off. With 500, a silence of
    // exactly 500000 us still passes. Once latched, the fault stays even when the host calls
    // again.
    int64_t limit_us = static_cast<int64_t>(params_[param::kHeartbeatTime]) * 1000;
    if (limit_us <= 0 || last_host_call_us_ < 0) return;
    if (now_us_ - last_host_call_us_ <= limit_us) return;
    // The host went quiet: the board stops every axis and latches the fault.
    latched_faults_ |= QBC_SYSTEM_HEART_BEAT;
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) axes_[axis].Stop(settings_[axis], now_us_);
}

}  // namespace qbcsim
