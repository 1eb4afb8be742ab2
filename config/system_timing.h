#pragma once

#include <string>

// The "System" dialog's three board-wide timing parameters, kept unsigned
// in the parameter mirror: the control cycle P049 (µs), the heartbeat time
// P034 (ms) and the start-up delay P047 (ms). The board gets them with the
// main window's next parameter write.

struct SystemTimingPage {
    std::string cycle_time;     // "Cycle Time (µs) P049"
    std::string heartbeat;      // "Heartbeat Time (ms) P034"
    std::string startup_delay;  // "Startup Delay(ms) P047"
};

SystemTimingPage LoadSystemTimingPage();

struct SystemTimingStored {
    bool cycle_time_taken = true;
    bool heartbeat_taken = true;
    bool startup_delay_taken = true;
};

// Each field that reads as an unsigned 32-bit integer goes into g_params
// (nothing is written to the board); text that is no such number leaves
// its parameter as it was.
SystemTimingStored StoreSystemTimingPage(const SystemTimingPage& page);
