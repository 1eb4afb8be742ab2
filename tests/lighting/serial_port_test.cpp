// The termios serial port on a bare pseudo-terminal: device names, the
// port held by one user at a time, and reads that end at their time-outs.
#include "infra/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tests/lighting/lamp_fixture.h"

namespace {

// The far end of a pseudo-terminal that COM 4 names.
class PeerTerminal {
public:
    PeerTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        NameComPort(4, ptsname(master));
    }
    ~PeerTerminal() {
        ForgetComPort(4);
        CloseMaster();
    }
    void CloseMaster() {
        if (master >= 0) close(master);
        master = -1;
    }
    int master = -1;
};

}  // namespace

TEST(SerialPortTest, ComNumbersNameTheirDevice) {
    unsetenv("BRV_COM5");
    EXPECT_EQ(SerialPort::DeviceName(5), "/dev/ttyS4");
    EXPECT_EQ(SerialPort::DeviceName(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPort::DeviceName(0), "");
    NameComPort(5, "/dev/pts/77");
    EXPECT_EQ(SerialPort::DeviceName(5), "/dev/pts/77");
    ForgetComPort(5);
}

TEST(SerialPortTest, APortIsHeldByOneAtATime) {
    PeerTerminal peer;
    SerialPort first;
    SerialPort second;
    ASSERT_TRUE(first.Open(4, 19200));
    EXPECT_FALSE(second.Open(4, 19200));
    EXPECT_EQ(second.LastFailure(), SerialPort::Failure::Open);
    EXPECT_EQ(second.LastError(), EBUSY);
    first.Close();
    EXPECT_TRUE(second.Open(4, 19200));
}

TEST(SerialPortTest, UnknownBaudIsASettingsFailure) {
    PeerTerminal peer;
    SerialPort port;
    EXPECT_FALSE(port.Open(4, 12345));
    EXPECT_EQ(port.LastFailure(), SerialPort::Failure::ApplySettings);
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPortTest, ReadsEndAtTheirTimeOutsAndReportAHangUp) {
    PeerTerminal peer;
    SerialPort port;
    ASSERT_TRUE(port.Open(4, 19200));
    ASSERT_TRUE(port.Write("$1PU\n", 5, 150));
    char sent[8] = {};
    ASSERT_EQ(read(peer.master, sent, sizeof sent), 5);
    EXPECT_EQ(std::string(sent, 5), "$1PU\n");

    char reply[9] = {};
    EXPECT_EQ(port.Read(reply, sizeof reply, 30), 0);  // nothing came
    ASSERT_EQ(write(peer.master, "*1PU\n", 5), 5);
    // Fewer bytes than asked for: the pause after them ends the read.
    EXPECT_EQ(port.Read(reply, sizeof reply, 5000, 20), 5);
    EXPECT_EQ(std::string(reply, 5), "*1PU\n");
    // More than asked for: the rest waits for the next read.
    ASSERT_EQ(write(peer.master, "0123456789AB", 12), 12);
    EXPECT_EQ(port.Read(reply, sizeof reply, 5000, 20), 9);
    EXPECT_EQ(port.Read(reply, sizeof reply, 5000, 20), 3);

    peer.CloseMaster();
    EXPECT_EQ(port.Read(reply, sizeof reply, 100, 20), -1);
}
