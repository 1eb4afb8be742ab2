#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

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

// Reads the box's answer to the probe through `read` (one serial read of up
// to 9 bytes: false on a failure, `got` 0 on silence): true at the first
// reply beginning "OB" ("OB!": the box refuses, logged as its error); other
// bytes are read past, up to 16 reads. Logs the outcome.
using ZoomBoxReader = std::function<bool(char* buffer, size_t size, size_t& got)>;
bool ReadZoomBoxAnswer(const ZoomBoxReader& read);

// Opens and configures the box's port, sends the probe and reads the answer.
int init_olympus_comm();
// "OB<index>\r\n" to the box; no answer is read.
void OlympusSendPosition(int8_t index);
// ZoomGoto for the box: set up while not ready, then the position command.
void OlympusGoto(int8_t index);

// Back to the program-start state (the port closed).
void InitSerialZoomBox();
