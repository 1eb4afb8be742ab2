#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "controller/qbc140.h"
#include "sim/axis.h"
#include "sim/flash_file.h"
#include "sim/hand.h"
#include "sim/io.h"
#include "sim/options.h"
#include "sim/probe.h"
#include "sim/sim_clock.h"

namespace qbcsim {

// The simulated controller board. Every driver call advances the board
// to the present sim time in fixed 1 ms servo steps, so the state is a
// function of the calls and the clock alone.
class Board {
public:
    static constexpr int64_t kStepUs = 1000;

    explicit Board(const Options& options);

    bool Present() const { return present_; }
    void SetPresent(bool present) { present_ = present; }
    bool Answers() const;  // present and not still starting up
    void NoteHostCall();
    void Advance();
    int64_t NowUs() const { return now_us_; }
    SimClock& Clock() { return clock_; }

    // Life cycle and flash
    void Reset();  // working parameters from flash, axes re-initialised
    int32_t Param(int number) const { return params_[number]; }
    void SetParam(int number, int32_t value);
    bool SaveParams();
    uint32_t UserWord(int index) const { return user_words_[index]; }
    void SetUserWord(int index, uint32_t value) { user_words_[index] = value; }
    bool SaveUserWords();
    const FlashRecord& Flash() const { return flash_; }
    FlashLoad LastFlashLoad() const { return flash_load_; }
    int32_t FlashStatus(int area) const;
    std::string BoardFile() const { return options_.board_file; }

    // Versions
    const Options& Settings() const { return options_; }
    void SetFirmware(const uint8_t version[4]);
    uint32_t FirmwareWord() const;
    // Sent velocities are percent x this scale (100 on newer firmware).
    double VelocityScale() const;

    // Axes
    Axis& AxisAt(int axis) { return axes_[axis]; }
    const AxisSettings& SettingsOf(int axis) const { return settings_[axis]; }
    void SetMechanics(int axis, const AxisMechanics& mechanics);
    bool MoveAxis(int axis, int32_t target);
    bool MoveLinear(const int32_t targets[4], uint16_t velocity);
    bool MoveCircle(int32_t radius, double start_deg, double sweep_deg, int32_t feed,
                    int32_t velocity, double pitch_deg, double yaw_deg);
    void SetVelocity(int axis, uint16_t velocity) { velocity_[axis] = velocity; }
    // Share of the axis's velocity parameter for its next moves: 100 %
    // until a velocity is sent; a velocity of 0 lets nothing move.
    double VelocityFraction(int axis) const;
    void StopAxis(int axis);
    bool HomeAxis(int axis);
    void ClearCount(int mask);
    void ClearAxisError(int mask);
    void ResetLatches(int mask);
    void SetLatchMode(int axis, int latch, int mode);
    uint8_t AxisError(int axis) const;
    // Axes whose status read (QBC_GetAxisStatus) fails, as a bad transfer would.
    void SetFailingStatusAxes(uint8_t mask) { failing_status_axes_ = mask; }
    bool StatusReadFails(int axis) const { return (failing_status_axes_ >> axis) & 1; }
    void LoopData(int axis, int32_t data[QBC_LOOP_DATA_COUNT]) const;
    uint16_t MotorCurrent(int axis) const;  // 0.01 A

    // System
    uint32_t SystemStatus() const;
    void RaiseSystemFault(uint32_t bits);
    void ClearSystemFault(uint32_t bits);
    bool SystemValue(int index, int32_t* value) const;
    uint32_t Timer() const;
    uint16_t SupplyVoltage() const;        // 0.1 V
    uint16_t InterpolatorVoltage() const;  // 0.1 V
    uint16_t EncoderVoltage() const;       // 0.01 V
    void SetSupply(double supply_v, double interpolator_v, double encoder_v);

    // Inputs and outputs
    Gpio& GpioLines() { return gpio_; }
    uint8_t GpioActive() const;
    Joystick& Stick() { return joystick_; }
    Hand& StickHand() { return hand_; }
    // The host wrote the live joystick settings of an axis.
    void LiveSettingsWritten();
    // The host reads analogue channel 0..7: the hand moves first.
    uint16_t ReadAnalog(int channel);
    void StickChanged();
    void InputsChanged();  // buttons, lines or the stick's kind changed
    int32_t JoystickPercent(int axis) const;
    // The stick of X, Y or Z deflected by a share of its calibrated travel.
    void SetStickPercent(int axis, double percent);
    // A hand push of a stage whose axis is not under control.
    bool PushStage(int axis, double distance);
    uint8_t JoystickButtons() const;  // pressed buttons and the stick's kind
    uint8_t JoystickFunctions() const { return functions_; }  // speed, axis lock, Z track
    Outputs& Out() { return outputs_; }
    int32_t IoOption() const { return io_option_; }
    void SetIoOption(int32_t option) { io_option_ = option; }
    void RollTrackball(int axis, int32_t counts);

    // Touch probe
    TouchProbe& Probe() { return probe_; }
    void SetProbeMode(uint8_t mode);
    void SetProbeContact(TouchProbe::Contact contact);
    void ResetProbe();
    uint8_t ProbeStatus() const;
    void SetLatchControl(int control, int value);

private:
    void LoadFlash();
    void PowerUpAxes();
    void RefreshSettings();
    AxisSettings ComputeSettings(int axis) const;
    void StepAll(int64_t step_end_us);
    bool Idle() const;
    void StopGroup(int group);
    void StepProbe();
    void TriggerProbe();
    void ApplyJoystick();

    Options options_;
    SimClock clock_;
    int64_t now_us_ = 0;
    int64_t stepped_us_ = 0;
    bool present_ = true;
    bool powered_ = false;

    FlashRecord flash_;
    FlashLoad flash_load_ = FlashLoad::Missing;
    uint32_t flash_errors_ = 0;  // system status bits of flash areas found bad
    int32_t params_[QBC_PARAM_COUNT] = {};
    uint32_t user_words_[QBC_USER_WORD_COUNT] = {};

    Axis axes_[QBC_AXIS_COUNT];
    AxisSettings settings_[QBC_AXIS_COUNT];
    AxisMechanics mechanics_[QBC_AXIS_COUNT];
    int32_t velocity_[QBC_AXIS_COUNT] = {};  // as sent; -1 never sent
    bool joystick_jog_[QBC_AXIS_COUNT] = {};
    int next_group_ = 1;
    uint8_t failing_status_axes_ = 0;

    void CheckHeartbeat();
    void LoadJoystickRates(int axis);
    int ButtonCode(int button) const;  // firmware function of a stick button
    bool UpdateHandFunctions();        // true when a function changed

    uint32_t system_faults_ = 0;   // inputs raised from outside: E-stop, air stop, ...
    uint32_t latched_faults_ = 0;  // raised by the board itself, cleared by a reset
    int64_t last_host_call_us_ = -1;
    int64_t answer_after_us_ = 0;
    double supply_v_ = 48.0;
    double interpolator_v_ = 5.0;
    double encoder_v_ = 5.05;

    Gpio gpio_;
    Joystick joystick_;
    Hand hand_;
    uint16_t hand_inputs_ = 0;  // GPIO lines and stick buttons last seen
    uint8_t latched_functions_ = 0;
    uint8_t functions_ = 0;
    Outputs outputs_;
    int32_t io_option_ = 0;
    TouchProbe probe_;
    int latch_control_[4] = {};
};

// The whole state is plain data, so that it can live in memory shared by
// every process of the user (sim/board_home.h).
static_assert(std::is_trivially_copyable_v<Board>);

}  // namespace qbcsim
