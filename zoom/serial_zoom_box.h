#pragma once

#include <cstdint>

#include "infra/serial_port.h"

// The serial zoom box ("ZoomType" 2) on the COM port of the setting
// "CommPort" (section "Zoom", default 3): 9600 baud, 8N1, text commands
// ended by "\r\n". "OB?" probes the box, which answers with text beginning
// "OB" ("OB!" when it refuses); "OB<n>" moves it to position n.

// Set after the first set-up that got as far as sending the probe.
extern bool g_olympus_ready;
// The box's port (closed while the set-up failed).
SerialPort& OlympusPort();

// Result codes of init_olympus_comm.
enum OlympusInitResult : int {
    kOlympusPortSetUp = 0,
    kOlympusOpenFailed = 1,
    kOlympusGetStateFailed = 2,
    kOlympusSetStateFailed = 3,
    kOlympusSetTimeoutsFailed = 4,
    kOlympusNoPort = 5,
};

// Opens and configures the box's port, sends the probe and reads the answer.
int init_olympus_comm();
// "OB<index>\r\n" to the box; no answer is read.
void OlympusSendPosition(int8_t index);
// ZoomGoto for the box: set up while not ready, then the position command.
void OlympusGoto(int8_t index);

// Back to the program-start state (the port closed).
void InitSerialZoomBox();
