/*
 * Answers the two requests that only read the simulated board, one with the positions of the axes
 * and one with its state and users. Both build the same facts twice in one pass, as aligned text
 * and as JSON, and leave the choice between them to the caller. Readings that belong together are
 * taken under the board lock, so they describe one moment.
 */
#include "tools/qbcsim-ctl/ctl_report.h"

#include <cstdio>
#include <ctime>

#include "controller/qbc140.h"
#include "sim/qbcsim.h"
#include "tools/qbcsim-ctl/ctl_arguments.h"

namespace ctl {
namespace {

// The result is cut at 255 characters. The values pass through C varargs, so each must match its
// conversion, and strings must be given as char pointers.
std::string Printf(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

std::string LocalTime(int64_t unix_s) {
    std::time_t when = static_cast<std::time_t>(unix_s);
    std::tm local{};
    // Converts to the time zone of whoever runs the tool, writing to a local buffer instead of the
    // static one localtime shares.
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string FirmwareText() {
    uint8_t v[4] = {};
    qbcsim_firmware(v);
    return Printf("%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
}

}  // namespace

Outcome Where(const std::vector<std::string>&) {
    Outcome outcome;
    outcome.text = "axis   stage mm  commanded    counter\n";
    outcome.data["axes"] = nlohmann::json::array();
    qbcsim_lock_board();  // one moment for every axis
    for (int axis = 0; axis < QBC_AXIS_COUNT; ++axis) {
        double stage = qbcsim_stage_position(axis);
        // The stage is kept in counts: 2500 counts at 1000 per millimetre print as 2.5000. The
        // JSON carries both numbers, without rounding to four places.
        double mm = stage / qbcsim_scale_resolution(axis);
        int32_t commanded = qbcsim_commanded_position(axis);
        int32_t counter = qbcsim_counter(axis);
        outcome.text += Printf("%-4s %10.4f %10d %10d\n", kAxisNames[axis], mm, commanded, counter);
        outcome.data["axes"].push_back({{"axis", kAxisNames[axis]},
                                        {"stage_mm", mm},
                                        {"stage_counts", stage},
                                        {"commanded", commanded},
                                        {"counter", counter}});
    }
    qbcsim_unlock_board();
    return outcome;
}

Outcome Status(const std::vector<std::string>&) {
    Outcome outcome;
    qbcsim_lock_board();
    const bool powered = qbcsim_powered() != 0;
    const bool present = qbcsim_present() != 0;
    // Presence is mentioned only when the board has power, so an unplugged board that is switched
    // off reads "off".
    const std::string state = !powered ? "off" : present ? "on" : "on, unplugged";
    outcome.text =
        "board     " + state + "\nfirmware  " + FirmwareText() +
        Printf("\nspeed     %g\ntime      %.3f s\n", qbcsim_speed(), qbcsim_board_time());
    // Replaces the whole object. The users start as an empty array, so a reader of the JSON finds
    // a list even when no program uses the board.
    outcome.data = {{"powered", powered},
                    {"present", present},
                    {"firmware", FirmwareText()},
                    {"speed", qbcsim_speed()},
                    {"time_s", qbcsim_board_time()},
                    {"users", nlohmann::json::array()}};
    qbcsim_unlock_board();
    int pid = 0, open = 0;
    int64_t since = 0;
    char program[64];
    size_t count = 0;
    // Asks for users by rising index until the call returns 0, so count ends as the number of
    // users listed. This runs after the lock is released, so the list may be slightly later than
    // the state above.
    for (; qbcsim_board_user(count, &pid, program, sizeof program, &since, &open); ++count) {
        outcome.text += Printf("pid %-8d %-16s since %s  driver %s\n", pid, program,
                               LocalTime(since).c_str(), open ? "open" : "closed");
        outcome.data["users"].push_back({{"pid", pid},
                                         {"program", program},
                                         {"since", LocalTime(since)},
                                         {"driver_open", open != 0}});
    }
    if (count == 0) outcome.text += "no program uses the board\n";
    return outcome;
}

}  // namespace ctl
