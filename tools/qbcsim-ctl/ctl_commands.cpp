/*
 * Carries out the requests that act on the simulated board, and holds the table that ties a
 * command's name to its help text, argument count and handler. A handler first turns its words
 * into values, returns a usage outcome if one does not fit, and only then calls the simulator, so
 * a malformed request changes nothing. Handlers index their arguments without checking how many
 * there are: the caller must compare the number with the table's count first. The caller must also
 * have joined the board through JoinBoard before it runs one.
 */
#include "tools/qbcsim-ctl/ctl_commands.h"

#include <cstring>

#include "controller/qbc140.h"
#include "infra/paths.h"
#include "sim/qbcsim.h"
#include "tools/qbcsim-ctl/ctl_arguments.h"
#include "tools/qbcsim-ctl/ctl_report.h"

namespace ctl {
namespace {

using Args = std::vector<std::string>;

// The message leaves out the command's name, which the caller puts in front.
Outcome Malformed(const std::string& what) { return {kUsage, what, "", {}}; }
Outcome Done() { return {}; }

// Shared by the two stops, which differ only in the bit they raise or clear.
Outcome Switch(const Args& a, uint32_t fault_bit) {
    std::optional<bool> on = OnOff(a[0]);
    if (!on) return Malformed("expected on or off, not '" + a[0] + "'");
    if (*on) {
        qbcsim_raise_system_fault(fault_bit);
    } else {
        qbcsim_clear_system_fault(fault_bit);
    }
    return Done();
}

Outcome EStop(const Args& a) { return Switch(a, QBC_SYSTEM_EMERGENCY_STOP); }
Outcome AirStop(const Args& a) { return Switch(a, QBC_SYSTEM_AIR_STOP); }

// The three words are checked before the one call that acts, so "limit X plus maybe" leaves the
// switch as it was.
Outcome Limit(const Args& a) {
    std::optional<int> axis = AxisOf(a[0]);
    if (!axis) return Malformed("unknown axis '" + a[0] + "' (X, Y, Z, Q or Zoom)");
    if (a[1] != "plus" && a[1] != "minus")
        return Malformed("expected plus or minus, not '" + a[1] + "'");
    std::optional<bool> on = OnOff(a[2]);
    if (!on) return Malformed("expected on or off, not '" + a[2] + "'");
    qbcsim_force_limit(*axis, a[1] == "plus", *on);
    return Done();
}

// One row per fault the user can name. A row fills one of the two error fields and leaves the
// other 0, which Fault reads as nothing to raise there.
struct FaultName {
    const char* name;
    uint8_t axis_error;
    uint16_t encoder_error;
};
// clang-format off
constexpr FaultName kFaults[] = {
    {"following",         QBC_AXIS_ERROR_FOLLOWING,      0},
    {"overcurrent",       QBC_AXIS_ERROR_OVER_CURRENT,   0},
    {"motion-monitor",    QBC_AXIS_ERROR_MOTION_MONITOR, 0},
    {"encoder-signal",    0, QBC_COUNTER_SIGNAL_ERROR},
    {"encoder-frequency", 0, QBC_COUNTER_FREQUENCY_ERROR},
};
// clang-format on

Outcome Fault(const Args& a) {
    std::optional<int> axis = AxisOf(a[0]);
    if (!axis) return Malformed("unknown axis '" + a[0] + "' (X, Y, Z, Q or Zoom)");
    // The first matching row decides. A new row in kFaults also has to be added to the message
    // below and to the summary in kCommands, which spell the names out.
    for (const FaultName& fault : kFaults) {
        if (a[1] != fault.name) continue;
        if (fault.axis_error) qbcsim_raise_axis_error(*axis, fault.axis_error);
        if (fault.encoder_error) qbcsim_raise_encoder_error(*axis, fault.encoder_error);
        return Done();
    }
    return Malformed("unknown fault '" + a[1] +
                     "' (following, overcurrent, motion-monitor, encoder-signal, "
                     "encoder-frequency)");
}

// Lets go of everything from outside; the board's own latched errors stay
// for the program to clear.
Outcome Clear(const Args&) {
    // Held across the whole group, so that the releases go in as one change to a board that other
    // programs share.
    qbcsim_lock_board();
    // One call releases both stops, since the bits can be combined.
    qbcsim_clear_system_fault(QBC_SYSTEM_EMERGENCY_STOP | QBC_SYSTEM_AIR_STOP);
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        // The second argument picks the switch, 1 for plus and 0 for minus, and the last one lets
        // it go.
        qbcsim_force_limit(axis, 1, 0);
        qbcsim_force_limit(axis, 0, 0);
    }
    // The stick has only X, Y and Z, so this loop stops at 3 and not at QBC_AXIS_COUNT.
    for (int axis = 0; axis < 3; ++axis) qbcsim_set_stick_percent(axis, 0);
    qbcsim_set_joystick_buttons(0);
    qbcsim_set_gpio_buttons(0);
    qbcsim_set_gpio_stuck(0, 0);
    qbcsim_set_probe_contact(0);
    qbcsim_unlock_board();
    return Done();
}

Outcome Unplug(const Args&) {
    // Presence is separate from power: a powered board that is unplugged is reported by Status as
    // "on, unplugged".
    qbcsim_set_present(0);
    return Done();
}

Outcome Plug(const Args&) {
    qbcsim_set_present(1);
    return Done();
}

Outcome Stick(const Args& a) {
    // A last axis of 2 makes AxisOf refuse Q and Zoom, which are axes of the board but not of the
    // stick.
    std::optional<int> axis = AxisOf(a[0], 2);
    if (!axis) return Malformed("the stick has X, Y and Z, not '" + a[0] + "'");
    std::optional<double> percent = NumberOf(a[1], -100, 100);
    if (!percent) return Malformed("a deflection is -100 to 100 (percent), not '" + a[1] + "'");
    qbcsim_set_stick_percent(*axis, *percent);
    return Done();
}

Outcome StickButtons(const Args& a) {
    // Five buttons, one bit each: 0x11 presses buttons 1 and 5. The mask describes all five at
    // once, so 0 releases them.
    std::optional<uint32_t> mask = MaskOf(a[0], 0x1F);
    if (!mask) return Malformed("a button mask is 0 to 31 (0x1f), not '" + a[0] + "'");
    qbcsim_set_joystick_buttons(static_cast<uint8_t>(*mask));
    return Done();
}

Outcome Trackball(const Args& a) {
    std::optional<int> axis = AxisOf(a[0], 2);
    if (!axis) return Malformed("the trackball turns X, Y and Z, not '" + a[0] + "'");
    // Counts are signed, so a negative number rolls the ball the other way.
    std::optional<int32_t> counts = Int32Of(a[1]);
    if (!counts) return Malformed("counts are a whole number, not '" + a[1] + "'");
    qbcsim_roll_trackball(*axis, *counts);
    return Done();
}

Outcome GpioButtons(const Args& a) {
    // The limit of 0xFF keeps the mask within the uint8_t it is cast to below.
    std::optional<uint32_t> mask = MaskOf(a[0], 0xFF);
    if (!mask) return Malformed("a line mask is 0 to 255 (0xff), not '" + a[0] + "'");
    qbcsim_set_gpio_buttons(static_cast<uint8_t>(*mask));
    return Done();
}

Outcome GpioStuck(const Args& a) {
    if (a[0] != "low" && a[0] != "high")
        return Malformed("expected low or high, not '" + a[0] + "'");
    std::optional<uint32_t> mask = MaskOf(a[1], 0xFF);
    if (!mask) return Malformed("a line mask is 0 to 255 (0xff), not '" + a[1] + "'");
    qbcsim_lock_board();
    uint8_t low = 0, high = 0;
    qbcsim_gpio_stuck(&low, &high);
    (a[0] == "low" ? low : high) = static_cast<uint8_t>(*mask);
    qbcsim_set_gpio_stuck(low, high);
    qbcsim_unlock_board();
    return Done();
}

Outcome Probe(const Args& a) {
    constexpr const char* kContacts[] = {"release", "hold", "touch"};  // as qbcsim.h numbers them
    // The index of the matching word is the value passed on: release is 0, hold 1 and touch 2.
    // Reordering kContacts would change what the words do.
    for (int contact = 0; contact < 3; ++contact) {
        if (a[0] != kContacts[contact]) continue;
        qbcsim_set_probe_contact(contact);
        return Done();
    }
    return Malformed("expected touch, hold or release, not '" + a[0] + "'");
}

Outcome Supply(const Args& a) {
    std::optional<double> supply = NumberOf(a[0], 0, 6553);
    std::optional<double> interpolator = NumberOf(a[1], 0, 6553);
    std::optional<double> encoder = NumberOf(a[2], 0, 655);
    // The three voltages are set by one call, so one bad value refuses them all.
    if (!supply || !interpolator || !encoder)
        return Malformed("supply and interpolator are 0 to 6553 V, the encoder 0 to 655 V");
    qbcsim_set_supply(*supply, *interpolator, *encoder);
    return Done();
}

Outcome Firmware(const Args& a) {
    unsigned parts[4];
    char tail;
    bool ok = std::sscanf(a[0].c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2],
                          &parts[3], &tail) == 4 &&
              std::strspn(a[0].c_str(), "0123456789.") == a[0].size();
    uint8_t version[4] = {};
    for (int i = 0; ok && i < 4; ++i) {
        ok = parts[i] <= 255;
        version[i] = static_cast<uint8_t>(parts[i]);
    }
    if (!ok) return Malformed("a firmware version is a.b.c.d, each 0 to 255, not '" + a[0] + "'");
    qbcsim_firmware_at_next_open(version);
    return Done();
}

Outcome Speed(const Args& a) {
    std::optional<double> factor = NumberOf(a[0], 0, 1000);
    // NumberOf includes its lower bound, so a factor of 0 has to be refused separately.
    if (!factor || *factor <= 0)
        return Malformed("a speed factor is above 0 and at most 1000, not '" + a[0] + "'");
    qbcsim_set_speed(*factor);
    return Done();
}

Outcome Power(const Args& a) {
    std::optional<bool> on = OnOff(a[0]);
    if (!on) return Malformed("expected on or off, not '" + a[0] + "'");
    qbcsim_set_power(*on);
    return Done();
}

Outcome Push(const Args& a) {
    std::optional<int> axis = AxisOf(a[0]);
    if (!axis) return Malformed("unknown axis '" + a[0] + "' (X, Y, Z, Q or Zoom)");
    std::optional<double> mm = NumberOf(a[1], -10000, 10000);
    if (!mm) return Malformed("a push is a distance in millimetres, not '" + a[1] + "'");
    // Millimetres times the scale's resolution gives counts; at 1000 counts per millimetre, a push
    // of 2.5 becomes 2500. A zero return means the axis holds its stage, which ends in kRefused,
    // not kUsage, since the request itself was well formed.
    if (!qbcsim_push_stage(*axis, *mm * qbcsim_scale_resolution(*axis))) {
        return {kRefused,
                std::string(kAxisNames[*axis]) +
                    " is under control and holds its stage; disable the axis (motor type 0) "
                    "to push it by hand",
                "",
                {}};
    }
    return Done();
}

// clang-format off
const std::vector<Command> kCommands = {
    {"estop",         "on|off",                 "press or release the emergency stop",        1, false, EStop},
    {"airstop",       "on|off",                 "raise or release the air stop",              1, false, AirStop},
    {"limit",         "AXIS plus|minus on|off", "hold a limit switch made, or let it go",     3, false, Limit},
    {"fault",         "AXIS KIND",              "raise an axis fault: following, overcurrent, motion-monitor, encoder-signal, encoder-frequency", 2, false, Fault},
    {"clear",         "",                       "release E-stop, air stop, switches, stick, buttons, stuck lines and probe", 0, false, Clear},
    {"unplug",        "",                       "the board stops answering",                  0, false, Unplug},
    {"plug",          "",                       "the board answers again",                    0, false, Plug},
    {"stick",         "X|Y|Z PERCENT",          "deflect the joystick (-100 to 100)",         2, false, Stick},
    {"stick-buttons", "MASK",                   "press joystick buttons (bit 0 = button 1)",  1, false, StickButtons},
    {"trackball",     "X|Y|Z COUNTS",           "roll the trackball",                         2, false, Trackball},
    {"gpio-buttons",  "MASK",                   "press the push buttons on the GPIO lines",   1, false, GpioButtons},
    {"gpio-stuck",    "low|high MASK",          "GPIO lines that read low (or high) whatever drives them", 2, false, GpioStuck},
    {"probe",         "touch|hold|release",     "touch the probe (released by the retract), hold it deflected, or let go", 1, false, Probe},
    {"supply",        "SUPPLY INTERPOLATOR ENCODER", "set the supply voltages (V)",           3, false, Supply},
    {"firmware",      "a.b.c.d",                "the firmware version from the next open",    1, false, Firmware},
    {"speed",         "FACTOR",                 "run the board's time faster (or slower)",    1, false, Speed},
    {"power",         "off|on",                 "switch the board off (its RAM is lost) or on (from its flash)", 1, true, Power},
    {"push",          "AXIS MM",                "move a stage by hand while its axis is disabled", 2, false, Push},
    {"where",         "",                       "stage, commanded and counter position of each axis", 0, false, Where},
    {"status",        "",                       "the board's state and the programs that use it", 0, false, Status},
};
// clang-format on

}  // namespace

const std::vector<Command>& Commands() { return kCommands; }

// Names match exactly, including case. The pointer refers to an entry of the constant table, so
// the caller must not free it; an unknown name gives null.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

Outcome JoinBoard(bool create) {
    // Zeroed, so the message below ends properly even if no reason was written.
    char why[1024] = {};
    int joined = qbcsim_join_shared(create ? 1 : 0, why, sizeof why);
    // 1 means joined and 0 means that no board is running; other results mean that the board
    // cannot be used, with the reason in why. Both failures return kRefused, but only the first
    // tells the user how to start a board.
    if (joined == 1) return Done();
    if (joined == 0) {
        return {kRefused,
                "no simulated board is running for this user (in " + RuntimeDirCandidate() +
                    "); a program that loads the simulated driver starts one, or "
                    "'qbcsim-ctl power on'",
                "",
                {}};
    }
    return {kRefused, std::string("the simulated board cannot be used: ") + why, "", {}};
}

}  // namespace ctl
