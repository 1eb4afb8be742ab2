#pragma once

/*
 * C ABI of the motion-controller driver library libqbc140.
 *
 * Every operation but QBC_OpenDrv, QBC_CloseDrv and QBC_GetDllVersion takes
 * the board number first (always 0 in this program). Positions, targets and
 * lags are signed 32-bit encoder counts; an axis is 0..4 (X, Y, Z, Q, Zoom);
 * an axis mask has bit 0 for X. Output values are returned through pointers.
 *
 * Results: QBC_OpenDrv is non-zero when the driver opened the board;
 * QBC_GetAxisPosValue and QBC_GetAxisStatus return 1 when the board
 * answered. Every other operation returns 1 on success and 0 when the board
 * did not answer or refused the command (an argument out of range, a null
 * output, a move on a disabled axis or on one held by an axis error). A
 * following error latches: its bit stays until QBC_ClearAxisError or the
 * axis's next move, and the axis is not "in position" meanwhile; every
 * other axis error holds the axis until QBC_ClearAxisError. Callers may
 * ignore the result. On failure output values are left untouched.
 * The board answers from the first call on; QBC_OpenDrv tells whether it
 * is there, QBC_CloseDrv releases nothing the board needs.
 *
 * Firmware version: four bytes, most significant first; the version word
 * b0 << 24 | b1 << 16 | b2 << 8 | b3 grows with every release (older
 * firmware reads like 0.2.4.12 = 0x2040C, newer like 2.5.2.1 = 0x2050201).
 * Velocities sent with QBC_SetAxisVel and QBC_SetAxisPosLin are percent of
 * the axis's velocity parameter times 100 on firmware above 0x2000A and
 * plain percent below; QBC_SetAxisPosCircle always takes percent x 100.
 * An axis moves at 100 % until a velocity is sent; at 0 no move starts.
 *
 * Latch modes (QBC_SetLatchMode): 0 off (holds its value), 1 live encoder
 * position, 2 live position until the touch probe triggers, then the
 * trigger position, 6 capture on the touch-probe trigger, 7 capture on the
 * reference mark. A capturing latch keeps its first capture until
 * QBC_ResetLatch, QBC_SetLatchMode or (probe captures) QBC_ResetTouchProbe
 * re-arms it; latch 2's capture shows as counter status 0x20.
 *
 * Status words: the bit enums below; controller/status_bits.h names them.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QBC_API __attribute__((visibility("default")))
#else
#define QBC_API
#endif

enum {
    QBC_AXIS_COUNT = 5,
    QBC_PARAM_COUNT = 512,
    QBC_USER_WORD_COUNT = 64,
    QBC_LOOP_DATA_COUNT = 15,
    QBC_GPIO_LINES = 8,
    QBC_LAMP_CHANNELS = 8
};

/* Axis status bits (QBC_GetAxisStatus, first byte) */
enum {
    QBC_AXIS_IN_POSITION = 0x01,      /* the move's path is done and the axis stands
                                         inside the target window */
    QBC_AXIS_HOME_FINISHED = 0x02,    /* the home search (QBC_HomeAxis) has finished */
    QBC_AXIS_ACTIVE = 0x04,           /* under control; its error bits count only then */
    QBC_AXIS_MOVE_RUNNING = 0x08,     /* until the axis has come to rest */
    QBC_AXIS_SOFT_LIMIT_PLUS = 0x10,  /* at or beyond the fence P068 + 40 x axis */
    QBC_AXIS_SOFT_LIMIT_MINUS = 0x20, /* at or beyond the fence P069 + 40 x axis */
    QBC_AXIS_HARD_LIMIT_PLUS = 0x40,  /* limit switch + made */
    QBC_AXIS_HARD_LIMIT_MINUS = 0x80  /* limit switch - made */
    /* a move stopped at a fence or a switch ends there, in position */
};

/* Axis error bits (QBC_GetAxisStatus, second byte) */
enum {
    QBC_AXIS_ERROR_MOTION_MONITOR = 0x01,
    QBC_AXIS_ERROR_FOLLOWING = 0x02,
    QBC_AXIS_ERROR_OVER_CURRENT = 0x04,
    QBC_AXIS_ERROR_PROBE_RETRACT = 0x08,
    QBC_AXIS_ERROR_ESTOP = 0x80
};

/* Counter status bits (QBC_GetCounterStatus, 16 bits) */
enum {
    QBC_COUNTER_SIGNAL_ERROR = 0x08,    /* encoder signal error */
    QBC_COUNTER_FREQUENCY_ERROR = 0x10, /* encoder frequency error */
    QBC_COUNTER_MARK_CAPTURED = 0x20    /* the reference-mark latch has captured */
};

/* System status bits (QBC_GetSystemStatus, 32 bits); the flash errors are
 * those of the parameter, user, system and IC-MQ areas of each flash copy */
enum {
    QBC_SYSTEM_WATCHDOG = 0x01,       /* watchdog timer 1 underflow */
    QBC_SYSTEM_EMERGENCY_STOP = 0x02, /* emergency stop activated */
    QBC_SYSTEM_AIR_STOP = 0x04,       /* air stop activated */
    QBC_SYSTEM_JOYSTICK_OVERRIDE = 0x08,
    QBC_SYSTEM_TRACKBALL_OVERRIDE = 0x10,
    QBC_SYSTEM_HEART_BEAT = 0x20, /* heart beat monitor underflow */
    QBC_SYSTEM_RAM_ERROR = 0x40,
    QBC_SYSTEM_FLASH1_PARAM = 0x100,
    QBC_SYSTEM_FLASH1_USER = 0x200,
    QBC_SYSTEM_FLASH1_SYSTEM = 0x400,
    QBC_SYSTEM_FLASH1_ICMQ = 0x800,
    QBC_SYSTEM_FLASH2_PARAM = 0x1000,
    QBC_SYSTEM_FLASH2_USER = 0x2000,
    QBC_SYSTEM_FLASH2_SYSTEM = 0x4000,
    QBC_SYSTEM_FLASH2_ICMQ = 0x8000
};

/* Touch-probe status bits (QBC_GetTouchProbeStatus, 8 bits) */
enum { QBC_PROBE_ACTIVE = 0x02, QBC_PROBE_RETRACTING = 0x04, QBC_PROBE_RETRACT_ERROR = 0x08 };

/* Connection */
QBC_API int QBC_OpenDrv(void);
QBC_API int QBC_CloseDrv(void);
QBC_API int QBC_ResetBoard(int board);

/* Versions */
QBC_API int QBC_GetDllVersion(uint8_t version[4]);
QBC_API int QBC_GetFirmwareVersion(int board, uint8_t version[4]); /* most significant first */
QBC_API int QBC_GetHardwareVersion(int board, uint32_t* version);
QBC_API int QBC_GetFpgaVersion(int board, uint32_t* version);
QBC_API int QBC_GetSerialNumber(int board, uint32_t* serial);
QBC_API int QBC_GetOeVersion(int board, uint8_t* version);

/* Parameters (RAM) and their flash copy; the flash user area */
QBC_API int QBC_GetParam(int board, int number, int32_t* value);
QBC_API int QBC_SetParam(int board, int number, int32_t value);
QBC_API int QBC_SaveParams(int board);
QBC_API int QBC_GetUserWord(int board, int index, uint32_t* value);
QBC_API int QBC_SetUserWord(int board, int index, uint32_t value);
QBC_API int QBC_SaveUserWords(int board);

/* Axis registers and latches. Register 2 bit 0x800: reference mark inverted.
 * Latch 0 in mode 1 holds the live encoder position; latch 2 in mode 7
 * captures the reference mark (counter status 0x20 until re-armed). */
QBC_API int QBC_GetAxisReg(int board, int axis, int reg, int32_t* value);
QBC_API int QBC_SetAxisReg(int board, int axis, int reg, int32_t value);
QBC_API int QBC_SetLatchMode(int board, int axis, int latch, int mode);
QBC_API int QBC_GetLatchMode(int board, int axis, int latch, int* mode);
QBC_API int QBC_GetLatchReg(int board, int axis, int latch, int32_t* value);
QBC_API int QBC_ResetLatch(int board, int axis_mask);
QBC_API int QBC_SetLatchControl(int board, int control, int value);

/* Motion. Velocities are 16-bit: percent x the board's velocity scale. */
QBC_API int QBC_SetAxisPos(int board, int axis, int32_t target);
QBC_API int QBC_SetAxisPosLin(int board, int32_t x, int32_t y, int32_t z, int32_t q,
                              uint16_t velocity);
QBC_API int QBC_SetAxisPosCircle(int board, int32_t radius, double start_angle, double end_angle,
                                 int32_t linear_distance, int32_t velocity, double pitch,
                                 double yaw);
QBC_API int QBC_SetAxisVel(int board, int axis, uint16_t velocity);
QBC_API int QBC_StopAxis(int board, int axis);
/* Home search by the board, as parameter P073 + 40 x axis selects: 3 runs
 * to the limit switch minus and back off it, 4 the same with limit plus;
 * the counter then reads P072 + 40 x axis at the switch edge and axis
 * status 0x02 is set. Any other mode homes where the axis stands. The
 * final run off the switch goes at P075 + 40 x axis / 100 percent. */
QBC_API int QBC_HomeAxis(int board, int axis);
QBC_API int QBC_ClearCount(int board, int axis_mask);

/* State */
QBC_API int QBC_GetAxisPosValue(int board, int axis, int32_t* position);
QBC_API int QBC_GetAxisLag(int board, int axis, int32_t* lag);
QBC_API int QBC_GetAxisStatus(int board, int axis, uint8_t* status, uint8_t* error);
QBC_API int QBC_GetCounterStatus(int board, int axis, uint16_t* status);
QBC_API int QBC_GetSystemStatus(int board, uint32_t* status);
/* index 0..255; 240..243 flash status of the parameter, user, system and
 * IC-MQ areas of the first copy, 244..247 of the second copy: the number
 * of writes, or -1 when the area failed its check at start-up. */
QBC_API int QBC_GetSystemValue(int board, int index, int32_t* value);
/* target, actual, nominal, lag, set velocity, actual velocity, velocity part,
 * proportional part, integral part, derivative part, base, PID output,
 * R-count, flags, status */
QBC_API int QBC_GetAxisLoopData(int board, int axis, int32_t data[QBC_LOOP_DATA_COUNT]);
QBC_API int QBC_GetTimer(int board, uint32_t* ticks); /* servo cycles, low 16 bits */
QBC_API int QBC_ClearAxisError(int board, int axis_mask);
QBC_API int QBC_ClearEncoderError(int board, int axis, int flags); /* flags 0: all */
QBC_API int QBC_GetDriveType(int board, int* variant);             /* 2 = external amplifiers */

/* Supply (raw 16-bit values: supply and interpolator in 0.1 V, encoder in
 * 0.01 V, motor current in 0.01 A) */
QBC_API int QBC_GetSupplyVoltage(int board, uint16_t* raw);
QBC_API int QBC_GetInterpolatorVoltage(int board, uint16_t* raw);
QBC_API int QBC_GetEncoderVoltage(int board, uint16_t* raw);
QBC_API int QBC_GetMotorCurrent(int board, int axis, uint16_t* raw);

/* Inputs and outputs */
QBC_API int QBC_SetExternIO(int board, uint8_t out0, uint8_t out1);
QBC_API int QBC_SetLampLevel(int board, int channel, int level); /* 0..7, 0..255 */
QBC_API int QBC_GetAnalogInput(int board, int channel, int32_t* value);
QBC_API int QBC_SetGpio(int board, uint8_t direction,
                        uint8_t outputs); /* direction bit 1 = output */
QBC_API int QBC_GetGpio(int board, uint8_t* levels, uint8_t* active_functions);
QBC_API int QBC_GetIoOption(int board, int32_t* option);
QBC_API int QBC_SetIoOption(int board, int32_t option);

/* Hand controls. QBC_GetJoyStickMode: state bit 0 = stick connected;
 * buttons = the firmware functions now on (bit 0 Speed, bit 2 Axis Lock,
 * bit 4 Z Track), from the stick buttons (P001) and GPIO lines (P009)
 * given them; mode bit 7 = five-button joystick, whose buttons 1..5 are
 * bits 0..4; a three-button stick has its buttons in bits 0..2 and, in
 * bits 3..5, those of them pressed that have no firmware function.
 * QBC_GetJoyStickButtons answers that same button byte. */
QBC_API int QBC_GetJoyStickMode(int board, uint8_t* state, uint8_t* buttons, uint8_t* mode);
QBC_API int QBC_GetJoyStickButtons(int board, uint8_t* buttons);
QBC_API int QBC_GetJoyStickVelocity(int board, int axis, int32_t* percent);
/* Live joystick settings of an axis 0..3: acceleration, coarse and fine
 * rate in percent (a rate of 0 keeps the stick from moving the axis). */
QBC_API int QBC_GetJoyStickSpeed(int board, int axis, uint8_t* a, uint8_t* b, uint8_t* c);
QBC_API int QBC_SetJoyStickSpeed(int board, int axis, uint8_t a, uint8_t b, uint8_t c);

/* Touch probe */
QBC_API int QBC_SetTouchProbe(int board, uint8_t mode);
QBC_API int QBC_GetTouchProbeStatus(int board, uint8_t* status);
QBC_API int QBC_GetTouchProbeTrigger(int board, uint8_t* trigger); /* 0x04 = triggered */
QBC_API int QBC_GetTouchProbeLatch(int board, int latch, int32_t positions[4], uint8_t codes[4],
                                   int32_t values[4], uint8_t* flags);
QBC_API int QBC_ResetTouchProbe(int board);

#ifdef __cplusplus
}
#endif
