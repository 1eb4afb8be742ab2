#include "zoom/serial_zoom_box.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"

bool g_olympus_ready = false;

namespace {

constexpr uint32_t kBaud = 9600;
// Between read bytes 20 ms; read 10 ms a byte + 10 ms; write 10 ms a byte + 100 ms.
constexpr SerialTimeouts kTimeouts{20, 10, 10, 10, 100};
constexpr const char* kProbe = "OB?\r\n";
constexpr size_t kReplySize = 9;
// A box that keeps sending bytes outside the protocol is given up on after
// this many reads instead of being listened to for ever.
constexpr int kMaxProbeReads = 16;
constexpr uint32_t kSettleMs = 50;
constexpr uint32_t kFirstSilenceMs = 20;

// Sends the probe and reads the answer; true when the box answered "OB...".
bool Probe(SerialPort& port) {
    port.Write(kProbe);
    return ReadZoomBoxAnswer(
        [&port](char* buffer, size_t size, size_t& got) { return port.Read(buffer, size, got); });
}

}  // namespace

bool ReadZoomBoxAnswer(const ZoomBoxReader& read) {
    for (int reads = 0; reads < kMaxProbeReads; ++reads) {
        char reply[kReplySize] = {};
        size_t got = 0;
        if (!read(reply, sizeof reply, got)) {
            g_log << "failed to ReadFile init_olympus_comm\n";
            return false;
        }
        if (got == 0) break;
        if (got < 2 || std::strncmp(reply, "OB", 2) != 0) continue;  // not the box's answer
        if (got >= 3 && reply[2] == '!') {
            g_log << "The Olymous Box Returned an Error\n";
        } else {
            g_log << "The box responded\n";
        }
        return true;
    }
    g_log << "The Box did not respond to OB?\n";
    return false;
}

SerialPort& OlympusPort() {
    static SerialPort port;
    return port;
}

int init_olympus_comm() {
    const int com = ReadSettingInt(setting::kZoomCommPort) & 0xFF;
    SerialPort& port = OlympusPort();
    port.Close();
    if (com == 0) {
        g_log << "No comm ports found\n";
        return kOlympusNoPort;
    }
    g_log << "Trying to open com " << com << "\n";
    if (!port.Open(com)) {
        LogPortOpenFailure(port.error());
        return kOlympusOpenFailed;
    }
    if (!port.ReadSettings()) {
        g_log.Printf("GetCommState failed with error %d.\n", port.error());
        return kOlympusGetStateFailed;
    }
    if (!port.SetLine(kBaud)) {
        g_log.Printf("SetCommState failed with error %d.\n", port.error());
        return kOlympusSetStateFailed;
    }
    if (!port.SetTimeouts(kTimeouts)) {
        g_log.Printf("SetCommTimeouts failed with error %d.\n", port.error());
        return kOlympusSetTimeoutsFailed;
    }
    port.DiscardInput();  // nothing left over from an earlier session
    const bool responded = Probe(port);
    SleepMs(kSettleMs + (!g_olympus_ready && !responded ? kFirstSilenceMs : 0));
    g_olympus_ready = true;
    return kOlympusPortSetUp;
}

void OlympusSendPosition(int8_t index) {
    char command[16];
    std::snprintf(command, sizeof command, "OB%d\r\n", index);
    OlympusPort().Write(command);
}

void OlympusGoto(int8_t index) {
    if (!g_olympus_ready) init_olympus_comm();
    g_log << "OLYMPUS_GoToPosition(" << int{index} << ")\n";
    OlympusSendPosition(index);
}

void InitSerialZoomBox() {
    g_olympus_ready = false;
    OlympusPort().Close();
}

REGISTER_PROCESS_STATE(InitSerialZoomBox);
