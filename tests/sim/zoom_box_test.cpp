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

// Sends a command line and collects what the box answers within 100 ms.
std::string Ask(int fd, const std::string& command) {
    EXPECT_EQ(write(fd, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    std::string answer;
    pollfd in{fd, POLLIN, 0};
    while (poll(&in, 1, 100) > 0) {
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
    EXPECT_EQ(Ask(fd, "OB?\r\n"), "OB0\r\n");
    EXPECT_EQ(Ask(fd, "OB7\r\n"), "");  // moves are not answered
    EXPECT_EQ(box.Position(), 7);
    EXPECT_EQ(Ask(fd, "OB?\n"), "OB7\r\n");
    EXPECT_EQ(Ask(fd, "OB11\r\n"), "");  // no such position
    EXPECT_EQ(box.Position(), 7);
    box.SetReply(sim::ZoomBoxReply::Error);
    EXPECT_EQ(Ask(fd, "OB?\r\n"), "OB!\r\n");
    box.SetReply(sim::ZoomBoxReply::Silent);
    EXPECT_EQ(Ask(fd, "OB?\r\n"), "");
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
