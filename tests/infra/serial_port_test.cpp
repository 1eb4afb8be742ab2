// The serial port against a simulated zoom box on a pseudo-terminal: naming
// of COM ports, raw line set-up, read time-outs, exclusive use, hang-up.
#include "infra/serial_port.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "sim/zoom_box.h"

namespace {

// Generous totals, so that a busy machine does not end a read before the
// box's thread has answered.
constexpr SerialTimeouts kBoxTimeouts{50, 10, 1000, 10, 1000};

// Opens the box's device as a port set up as the zoom box wants it.
void OpenBox(SerialPort& port, const sim::ZoomBox& box) {
    ASSERT_TRUE(box.Started());
    ASSERT_TRUE(port.OpenDevice(box.DeviceName())) << port.error();
    ASSERT_TRUE(port.ReadSettings()) << port.error();
    ASSERT_TRUE(port.SetLine(9600)) << port.error();
    ASSERT_TRUE(port.SetTimeouts(kBoxTimeouts));
}

std::string ReadReply(SerialPort& port, size_t size) {
    std::string reply(size, '\0');
    size_t got = 0;
    EXPECT_TRUE(port.Read(reply.data(), reply.size(), got)) << port.error();
    reply.resize(got);
    return reply;
}

}  // namespace

TEST(SerialPort, ComPortsAreNamedByTheirVariableOrTheSerialDevice) {
    setenv("BRV_COM5", "/dev/pts/77", 1);
    EXPECT_EQ(SerialPort::DeviceName(5), "/dev/pts/77");
    unsetenv("BRV_COM5");
    EXPECT_EQ(SerialPort::DeviceName(5), "/dev/ttyS4");
    EXPECT_EQ(SerialPort::DeviceName(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPort::DeviceName(0), "");
    SerialPort port;
    EXPECT_FALSE(port.Open(0));
    EXPECT_EQ(port.error(), EINVAL);
}

TEST(SerialPort, ReadsWhatCameWithinTheTimeOutsAndNothingAfterThem) {
    sim::ZoomBox box;
    SerialPort port;
    OpenBox(port, box);
    ASSERT_TRUE(port.Write("OB?\r\n"));
    EXPECT_EQ(ReadReply(port, 9), "OB0\r\n");  // fewer bytes: the interval ends the read
    EXPECT_EQ(ReadReply(port, 9), "");         // nothing more: the total ends it

    // More than asked for stays for the next read.
    box.SetReply(sim::ZoomBoxReply::TooLong);
    ASSERT_TRUE(port.Write("OB?\r\n"));
    EXPECT_EQ(ReadReply(port, 9), "OB0ZZZZZZ");
    EXPECT_EQ(ReadReply(port, 4), "ZZZZ");
    port.DiscardInput();
}

TEST(SerialPort, IsRefusedWhileAnotherHolderHasIt) {
    sim::ZoomBox box;
    SerialPort first;
    OpenBox(first, box);
    SerialPort second;
    EXPECT_FALSE(second.OpenDevice(box.DeviceName()));
    EXPECT_EQ(second.error(), EBUSY);
    first.Close();
    EXPECT_TRUE(second.OpenDevice(box.DeviceName())) << second.error();
}

TEST(SerialPort, RefusesWhatIsNoSerialPort) {
    SerialPort port;
    EXPECT_FALSE(port.OpenDevice("/nonexistent/tty"));
    EXPECT_EQ(port.error(), ENOENT);
    const std::string file = testing::TempDir() + "serial_port_test_file";
    std::ofstream(file) << "";
    ASSERT_TRUE(port.OpenDevice(file));
    EXPECT_FALSE(port.ReadSettings());
    EXPECT_EQ(port.error(), ENOTTY);
    EXPECT_FALSE(port.SetLine(9600));

    sim::ZoomBox box;
    ASSERT_TRUE(port.OpenDevice(box.DeviceName()));
    EXPECT_FALSE(port.SetLine(12345));  // no such baud
    EXPECT_EQ(port.error(), EINVAL);
    port.Close();
    size_t got = 1;
    char byte = 0;
    EXPECT_FALSE(port.Read(&byte, 1, got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(port.Write("x"));
}

TEST(SerialPort, AHungUpPeerEndsReadsWithAnError) {
    SerialPort port;
    {
        sim::ZoomBox box;
        OpenBox(port, box);
    }
    char reply[9];
    size_t got = 0;
    EXPECT_FALSE(port.Read(reply, sizeof reply, got));
    EXPECT_EQ(got, 0u);
}
