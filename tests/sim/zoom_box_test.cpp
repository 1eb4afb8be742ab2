// The simulated serial zoom box, spoken to over its pseudo-terminal with
// plain reads and writes.
#include "sim/zoom_box.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Sends a command line, waits until the box has taken it, and collects the
// answer line it sends back, if any.
std::string Ask(const sim::ZoomBox& box, int fd, const std::string& command) {
    const size_t taken = box.Commands().size();
    EXPECT_EQ(write(fd, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    for (int i = 0; i < 400 && box.Commands().size() == taken; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(box.Commands().size(), taken + 1) << command;
    std::string answer;
    pollfd in{fd, POLLIN, 0};
    while (answer.find('\n') == std::string::npos && poll(&in, 1, 50) > 0) {
        char buffer[64];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer;
}

}  // namespace

TEST(SimulatedZoomBox, AnswersTheProbeWithItsPositionAndRecordsMoves) {
    sim::ZoomBox box;
    ASSERT_TRUE(box.Started());
    const int fd = open(box.DeviceName().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Ask(box, fd, "OB?\r\n"), "OB0\r\n");
    EXPECT_EQ(Ask(box, fd, "OB7\r\n"), "");  // moves are not answered
    EXPECT_EQ(box.Position(), 7);
    EXPECT_EQ(Ask(box, fd, "OB?\n"), "OB7\r\n");
    EXPECT_EQ(Ask(box, fd, "OB11\r\n"), "");  // no such position
    EXPECT_EQ(box.Position(), 7);
    box.SetReply(sim::ZoomBoxReply::Error);
    EXPECT_EQ(Ask(box, fd, "OB?\r\n"), "OB!\r\n");
    box.SetReply(sim::ZoomBoxReply::Silent);
    EXPECT_EQ(Ask(box, fd, "OB?\r\n"), "");
    EXPECT_EQ(box.Probes(), 4);
    EXPECT_EQ(box.Commands().size(), 6u);
    close(fd);
}

TEST(SimulatedZoomBox, ReplyModesHaveNames) {
    sim::ZoomBoxReply reply = sim::ZoomBoxReply::Answer;
    EXPECT_TRUE(sim::ParseZoomBoxReply("babble", reply));
    EXPECT_EQ(reply, sim::ZoomBoxReply::Babble);
    EXPECT_FALSE(sim::ParseZoomBoxReply("loud", reply));
    EXPECT_EQ(reply, sim::ZoomBoxReply::Babble);
}
