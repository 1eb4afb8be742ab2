// The simulated lamp controller on its pseudo-terminal, spoken to directly.
#include "sim/lamp_controller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "infra/clock.h"

namespace {

// Commands travel through a real terminal device while time stamps come from a manual clock, so a
// test must wait for the controller in real time before it moves that clock.
class LampControllerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(controller.IsOpen());
        port = open(controller.DeviceName().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(port, 0);
        termios settings{};
        tcgetattr(port, &settings);
        // In the default line mode the terminal would echo the controller's answers back to it,
        // hold back input without a newline and send "\n" as "\r\n".
        cfmakeraw(&settings);
        tcsetattr(port, TCSANOW, &settings);
        UseManualClock();
    }
    void TearDown() override {
        UseRealClock();
        close(port);
    }
    void Send(const std::string& text) {
        ASSERT_EQ(write(port, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // What the controller answered within `ms` (real time), up to 100 bytes.
    std::string Reply(int ms = 200) {
        std::string reply;
        pollfd entry{port, POLLIN, 0};
        // The first wait lasts `ms`, later ones 20 ms, so a short pause ends the reply. The size
        // is tested between reads, which also ends a stream that never pauses.
        while (reply.size() < 100 && poll(&entry, 1, ms) > 0) {
            char bytes[64];
            const ssize_t got = read(port, bytes, sizeof bytes);
            if (got <= 0) break;
            reply.append(bytes, static_cast<size_t>(got));
            ms = 20;
        }
        return reply;
    }

    sim::LampController controller;
    int port = -1;
};

}  // namespace

TEST_F(LampControllerTest, RecordsLinesWithTheirArrivalAndKeepsTheirState) {
    const uint64_t start = TickCount64();
    Send("$3DO00");  // a line in two pieces
    Send("750\n$0QD00009\n");
    // Both lines must have arrived before the clock moves, or they could be stamped 40 ms late.
    ASSERT_TRUE(controller.WaitForCommands(2));
    AdvanceClock(40);
    Send("$1PD\n");
    ASSERT_TRUE(controller.WaitForCommands(3));
    using Command = sim::LampController::Command;
    EXPECT_EQ(controller.Commands(),
              (std::vector<Command>{
                  {"$3DO00750\n", start}, {"$0QD00009\n", start}, {"$1PD\n", start + 40}}));
    EXPECT_EQ(controller.Intensity(3), 750);
    EXPECT_EQ(controller.SegmentMask(), 9);
    EXPECT_TRUE(controller.IsShutDown());
    // Lines of another form change nothing.
    Send("$3DO7\n$3XX00001\nnoise\n");
    // Three earlier lines plus these three make six: unknown forms are recorded too. Without the
    // wait, the old intensity could be read before they were handled.
    ASSERT_TRUE(controller.WaitForCommands(6));
    EXPECT_EQ(controller.Intensity(3), 750);
}

TEST_F(LampControllerTest, AnswersTheProbeAsItIsTold) {
    using Answer = sim::LampController::ProbeAnswer;
    Send("$1PU\n");
    EXPECT_EQ(Reply(), "*1PU\n");
    controller.SetProbeAnswer(Answer::Silent);
    Send("$1PU\n");
    EXPECT_EQ(Reply(50), "");
    controller.SetProbeAnswer(Answer::Garbage);
    Send("$1PU\n");
    const std::string garbage = Reply();
    EXPECT_FALSE(garbage.empty());
    EXPECT_NE(garbage.substr(0, 3), "*1P");
    controller.SetProbeAnswer(Answer::Chatter);
    Send("$1PU\n");
    EXPECT_GT(Reply().size(), 3 * garbage.size()) << "chatters on";
}
