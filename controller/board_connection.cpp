/*
 * Opens the board's driver, tells callers whether the board answers, and keeps the globals derived
 * from it up to date. OpenBoard opens the driver with retries and logs the versions.
 * IsQBCBoardLoaded serves a cached answer until its deadline passes; a probe that finds the board
 * back after an absence runs Reinitialise, which refreshes the firmware word, user data and
 * parameters. That probe belongs under the shared board lock, taken there or held by the caller.
 */
#include "controller/board_connection.h"

#include "controller/axes.h"
#include "controller/board_history.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "infra/text_format.h"

int32_t g_board_installed = 0;
bool g_board_present = false;
uint32_t g_total_fwversion = 0;
uint16_t g_vel_scale = 1;
bool g_five_button_joystick = false;

namespace {

uint64_t g_probe_deadline = 0;  // 0: no probe made yet

constexpr int kOpenAttempts = 5;
constexpr uint32_t kOpenRetryWaitMs = 200;
constexpr int kProbeAxis = 4;
constexpr int kRefMarkRegister = 2;
constexpr int32_t kRefMarkInvertedBit = 0x800;

// "<name> 0x%X.%X.%X.%X (%d.%d.%d.%d)"
std::string FourByteVersion(const char* name, const uint8_t b[4]) {
    return FormatText("%s 0x%X.%X.%X.%X (%d.%d.%d.%d)", name, b[0], b[1], b[2], b[3], b[0], b[1],
                      b[2], b[3]);
}

// "<name> 0x%X (%d)"
std::string WordVersion(const char* name, uint32_t value) {
    return FormatText("%s 0x%X (%d)", name, value, static_cast<int>(value));
}

// The wait follows the last failed attempt too, so a missing board costs at least 5 x 200 ms =
// 1000 ms before false comes back.
bool OpenDriver() {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        g_log << "About to call QBC_OpenDrv\n";
        const int result = QBC_OpenDrv();
        g_log << "Calling QBC_OpenDrv returned " << result
              << " GetTickCount()=" << static_cast<unsigned int>(TickCount64() & 0xFFFFFFFFu)
              << "\n";
        if (result != 0) return true;
        SleepMs(kOpenRetryWaitMs);
    }
    g_log << "No QBC hardware attached\n";
    return false;
}

void LogLine(const std::string& text) { g_log << text << "\n"; }

uint32_t ReadFirmwareWord() {
    uint8_t bytes[4] = {};
    QBC_GetFirmwareVersion(0, bytes);
    return FirmwareWord(bytes);
}

// The board answered after being absent (or for the first time): bring every
// board-derived value up to date.
void Reinitialise() {
    // The firmware word comes first because the joystick query and the velocity scale depend on
    // it.
    g_total_fwversion = ReadFirmwareWord();
    if (g_total_fwversion >= kFwFiveButtonQuery) {
        uint8_t state = 0, buttons = 0, mode = 0;
        QBC_GetJoyStickMode(0, &state, &buttons, &mode);
        g_five_button_joystick = (mode & 0x80) != 0;
    }
    ReadUserData();
    // Needs ReadUserData before it: the wanted inversion of each stage axis comes from that block.
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        SetRefMarkInverted(axis, brv_user_box_data.analog_ref_mark_inverted[axis]);
    }
    ReadAllParams();
    uint32_t serial = 0;
    if (QBC_GetSerialNumber(0, &serial) != 0) SetHistoryBoard(serial);
    g_board_present = true;
    // Strictly greater: 0x2000A itself still gives 1, 0x2000B gives 100.
    g_vel_scale = g_total_fwversion > kFwVelocityScale ? 100 : 1;
}

}  // namespace

// Widening before the shift keeps a first byte of 0x80 or more from overflowing a signed int. The
// bytes 2, 5, 2, 1 give 0x2050201, so words compare in version order.
uint32_t FirmwareWord(const uint8_t bytes[4]) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
           uint32_t{bytes[3]};
}

NamedLock& BoardLock() {
    static NamedLock lock;
    return lock;
}

bool AcquireBoardLock() { return BoardLock().Acquire(kBoardLockName, kBoardLockWaitMs); }

void ReleaseBoardLock() { BoardLock().Release(); }

void LogBoardLockFailure(const char* routine) {
    g_log << "Failed to get UFC_LOCK " << routine << "\n";
}

BoardVersionTexts ReadVersionTexts() {
    BoardVersionTexts versions;
    uint8_t firmware[4] = {};
    uint32_t hardware = 0, fpga = 0, serial = 0;
    QBC_GetFirmwareVersion(0, firmware);
    QBC_GetHardwareVersion(0, &hardware);
    QBC_GetFpgaVersion(0, &fpga);
    QBC_GetSerialNumber(0, &serial);
    versions.firmware = FourByteVersion("Firmware Version", firmware);
    versions.hardware = WordVersion("Hardware Version", hardware);
    versions.fpga = WordVersion("FPGA Version", fpga);
    versions.serial = WordVersion("SN", serial);
    versions.serial_number = serial;

    uint8_t dll[4] = {};
    QBC_GetDllVersion(dll);
    versions.dll = FourByteVersion("DLL Version", dll);

    uint8_t oe = 0;
    QBC_GetOeVersion(0, &oe);
    versions.oe = FormatText("OE Version 0x%02X (%d)", oe, oe);
    return versions;
}

std::string VersionLines(const BoardVersionTexts& versions) {
    return versions.firmware + "\n" + versions.hardware + "\n" + versions.fpga + "\n" +
           versions.serial + "\n" + versions.dll + "\n";
}

bool OpenBoard(BoardVersionTexts& versions) {
    if (!OpenDriver()) return false;
    versions = ReadVersionTexts();
    for (const std::string* line : {&versions.firmware, &versions.hardware, &versions.fpga,
                                    &versions.serial, &versions.dll, &versions.oe}) {
        LogLine(*line);
    }
    SetHistoryBoard(versions.serial_number);
    return true;
}

bool IsQBCBoardLoaded(bool takeLock) {
    // This shortcut takes no lock and makes no driver call. An absent board does not qualify for
    // it, so calls go on probing until the board returns.
    if (g_board_present && g_probe_deadline != 0 && TickCount64() < g_probe_deadline) return true;

    // On a lock time-out the last known answer is returned and the deadline stays, so the next
    // call tries again.
    if (takeLock && !AcquireBoardLock()) return g_board_present;

    // Counted from the start of the probe: one begun at tick 20000 lets a present board go
    // unprobed until 25000.
    g_probe_deadline = TickCount64() + kPresenceProbeIntervalMs;
    int32_t position = 0;
    if (QBC_GetAxisPosValue(0, kProbeAxis, &position) != 1) {
        g_board_present = false;
    } else if (!g_board_present) {
        Reinitialise();
    }

    if (takeLock) ReleaseBoardLock();
    return g_board_present;
}

// Writes the register only when the bit differs, so a repeated call causes no write. With inverted
// true, 0x0012 becomes 0x0812, while 0x0812 is left alone.
void SetRefMarkInverted(int axis, bool inverted) {
    if (!IsStageAxis(axis)) return;
    int32_t value = 0;
    QBC_GetAxisReg(0, axis, kRefMarkRegister, &value);
    const bool is_inverted = (value & kRefMarkInvertedBit) != 0;
    if (is_inverted && !inverted) {
        QBC_SetAxisReg(0, axis, kRefMarkRegister, value & 0xF7FF);
    } else if (!is_inverted && inverted) {
        QBC_SetAxisReg(0, axis, kRefMarkRegister, value | kRefMarkInvertedBit);
    }
}

// The deadline may stay, since the shortcut in IsQBCBoardLoaded needs the flag as well.
void ForgetBoardPresence() { g_board_present = false; }

void InitBoardConnectionState() {
    g_board_installed = 0;
    g_board_present = false;
    g_probe_deadline = 0;
    g_total_fwversion = 0;
    g_vel_scale = 1;
    g_five_button_joystick = false;
}

REGISTER_PROCESS_STATE(InitBoardConnectionState);
