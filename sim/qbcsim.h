#pragma once

/*
 * Control entry points of the simulated board in libqbc140, for tests and
 * tools: they act on the machine around the board (stage, scales, switches,
 * inputs, faults) and on the board's life cycle, never through the driver.
 * C++ code uses them through sim::Board (sim/board_control.h).
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QBCSIM_API __attribute__((visibility("default")))
#else
#define QBCSIM_API
#endif

/* Life cycle */
QBCSIM_API void qbcsim_restart(
    void); /* power cycle: options from the environment, flash from its file */
QBCSIM_API void qbcsim_erase_flash(
    void); /* removes the flash file; the next restart is a factory board */
QBCSIM_API void qbcsim_set_present(int present);
QBCSIM_API int qbcsim_present(void);
QBCSIM_API void qbcsim_set_firmware(const uint8_t version[4]);
QBCSIM_API void qbcsim_set_speed(double factor);
QBCSIM_API size_t qbcsim_board_file(char* buffer, size_t size); /* length of the path */
QBCSIM_API int qbcsim_flash_load_result(void);                  /* 0 loaded, 1 missing, 2 corrupt */
QBCSIM_API int32_t qbcsim_flash_param(int number);
QBCSIM_API uint32_t qbcsim_flash_user_word(int index);
/* Parameter writes through QBC_SetParam since the last restart or clear */
QBCSIM_API size_t qbcsim_param_write_count(void);
QBCSIM_API int qbcsim_param_write(size_t index, int* number, int32_t* value); /* 0 past the end */
QBCSIM_API void qbcsim_clear_param_writes(void);

/* The board shared by the user's processes (see the README). A control
 * tool joins it before any other call: 1 joined, 0 there is none (and
 * CREATE is 0), -1 it cannot be used; WHY (may be null) tells why. */
QBCSIM_API int qbcsim_join_shared(int create, char* why, size_t size);
QBCSIM_API int qbcsim_board_shared(void); /* 1 when this process uses the shared board */
/* Holds the board's lock across several calls (re-entrant), and lets it go */
QBCSIM_API void qbcsim_lock_board(void);
QBCSIM_API void qbcsim_unlock_board(void);
QBCSIM_API void qbcsim_set_power(int on); /* off: silent, state lost; on: power-up from flash */
QBCSIM_API int qbcsim_powered(void);
QBCSIM_API void qbcsim_firmware_at_next_open(const uint8_t version[4]);
QBCSIM_API void qbcsim_firmware(uint8_t version[4]);
QBCSIM_API double qbcsim_speed(void);
QBCSIM_API double qbcsim_board_time(void); /* seconds since power-up */
/* The processes using the shared board: 0 past the end; PROGRAM gets the name */
QBCSIM_API int qbcsim_board_user(size_t index, int* pid, char* program, size_t size,
                                 int64_t* since_unix_s, int* driver_open);

/* Faults */
QBCSIM_API void qbcsim_raise_system_fault(uint32_t bits);
QBCSIM_API void qbcsim_clear_system_fault(uint32_t bits);
QBCSIM_API void qbcsim_raise_axis_error(int axis, uint8_t bits);
/* counter-status bits (0x08 signal, 0x10 frequency error, any other but the
 * mark capture 0x20); QBC_ClearEncoderError clears them */
QBCSIM_API void qbcsim_raise_encoder_error(int axis, uint16_t bits);
/* QBC_GetAxisStatus fails for the axes of the mask (0: none) */
QBCSIM_API void qbcsim_fail_axis_status(int axis_mask);
/* a limit switch held made (on) or left to the stage (off); plus 1 or 0 */
QBCSIM_API void qbcsim_force_limit(int axis, int plus, int on);

/* The stage, in scale counts */
QBCSIM_API void qbcsim_set_travel(int axis, double switch_minus, double switch_plus);
/* kind: 0 none, 1 single mark at single_mark, 2 distance-coded marks laid
 * out as the axis's fixed increment, pitch and coding parameters say */
QBCSIM_API void qbcsim_set_scale(int axis, int kind, double single_mark, int mark_inverted);
QBCSIM_API double qbcsim_stage_position(int axis);
QBCSIM_API void qbcsim_set_stage_position(int axis, double position);
QBCSIM_API int32_t qbcsim_commanded_position(int axis);
QBCSIM_API int32_t qbcsim_counter(int axis);
QBCSIM_API double qbcsim_scale_resolution(int axis); /* scale counts per millimetre */
/* moves the stage by hand by DISTANCE scale counts; 0 while the axis is
 * under control (a servo holds it) */
QBCSIM_API int qbcsim_push_stage(int axis, double distance);

/* Inputs and outputs */
QBCSIM_API void qbcsim_set_gpio_wiring(int wiring); /* 0 loop-back, 1 push buttons, 2 turret */
QBCSIM_API void qbcsim_set_gpio_buttons(uint8_t pressed);
/* lines (bit 0 = line 1) that read low, or high, whatever drives them */
QBCSIM_API void qbcsim_set_gpio_stuck(uint8_t low, uint8_t high);
QBCSIM_API void qbcsim_gpio_stuck(uint8_t* low, uint8_t* high);
QBCSIM_API int qbcsim_turret_position(void);
QBCSIM_API void qbcsim_set_turret_position(int position);
QBCSIM_API void qbcsim_set_analog(int channel, int value);
/* channel reads a tremor between low and high (a held stick) */
QBCSIM_API void qbcsim_script_stick(int channel, int low, int high);
/* the hand's calibration round on or off, and its hold time per end */
QBCSIM_API void qbcsim_set_stick_round(int enabled, int hold_ms);
/* position of the round, 0..6 (X min .. centre), -1 while it is not running */
QBCSIM_API int qbcsim_stick_round_position(void);
QBCSIM_API void qbcsim_set_joystick_buttons(uint8_t buttons);
/* the stick of axis 0..2 (X, Y, Z) deflected by PERCENT (-100..100) of its
 * calibrated travel (the board's minimum, centre and maximum parameters) */
QBCSIM_API void qbcsim_set_stick_percent(int axis, double percent);
QBCSIM_API void qbcsim_set_joystick_mode(uint8_t mode);
QBCSIM_API void qbcsim_roll_trackball(int axis, int32_t counts);
QBCSIM_API void qbcsim_set_probe_contact(int contact); /* 0 released, 1 held, 2 tap */
QBCSIM_API int qbcsim_lamp_level(int channel);
QBCSIM_API int qbcsim_extern_output(int index);
QBCSIM_API void qbcsim_set_supply(double supply_v, double interpolator_v, double encoder_v);

#ifdef __cplusplus
}
#endif
