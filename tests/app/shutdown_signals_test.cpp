// SIGTERM, SIGINT and SIGHUP end the program through the close box's path:
// the lamp controller gets "$1PD\n" and the driver is closed with its log
// line, in the test's own event loop and in the real program.
#include "app/shutdown_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/main_window.h"
#include "lighting/lamp_control.h"
#include "tests/infra/process_helpers.h"
#include "tests/lighting/lamp_fixture.h"
#include "tests/support/dialog_test.h"
#include "tests/support/test_env.h"

namespace {

constexpr int kRealTimeLimitMs = 10000;

struct NamedSignal {
    int number;
    const char* name;
};
void PrintTo(const NamedSignal& named, std::ostream* out) { *out << named.name; }

class ShutdownSignalTest : public DialogTest, public testing::WithParamInterface<NamedSignal> {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        prompts.when_empty = PromptAnswer::Ok;
    }
};

TEST_P(ShutdownSignalTest, PowersTheLampsDownAndClosesTheDriverAsTheCloseBox) {
    LampControllerOnPort lamp;
    auto window = std::make_unique<MainWindow>();
    g_main_window = window.get();
    ASSERT_EQ(BRV_InitLampRS232(2), kLampInitOk);
    ASSERT_TRUE(lamp.controller.WaitForCommands(1));
    TakeLog();

    ShutdownSignals shutdown;
    ASSERT_TRUE(shutdown.installed());
    QEventLoop loop;
    QObject::connect(window.get(), &MainWindow::quitPosted, &loop, [&](int code) {
        EXPECT_EQ(code, 0);
        loop.quit();
    });
    QTimer::singleShot(kRealTimeLimitMs, &loop, [&] { loop.exit(1); });
    kill(getpid(), GetParam().number);
    ASSERT_EQ(loop.exec(), 0) << "no quit after " << GetParam().name;

    EXPECT_EQ(g_main_window, nullptr);
    ASSERT_TRUE(lamp.controller.WaitForCommands(2));
    EXPECT_EQ(lamp.controller.CommandTexts().back(), "$1PD\n");
    EXPECT_FALSE(g_lamp_port.IsOpen());
    const auto lines = TakeLog();
    EXPECT_TRUE(
        Has(lines, std::string("Received ") + GetParam().name + ": closing the main window"));
    EXPECT_EQ(Starting(lines, "Calling QBC_CloseDrv returned ").size(), 1u);
    window.reset();  // the driver is not closed a second time
    EXPECT_TRUE(Starting(TakeLog(), "Calling QBC_CloseDrv returned ").empty());
}

INSTANTIATE_TEST_SUITE_P(EachSignal, ShutdownSignalTest,
                         testing::Values(NamedSignal{SIGTERM, "SIGTERM"},
                                         NamedSignal{SIGINT, "SIGINT"},
                                         NamedSignal{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A session that ends while a modal dialog is open: the entry point's quit
// ends the dialog's loop as well, and the driver is closed once.
TEST_F(ShutdownSignalTest, EndsTheProgramFromInsideAModalDialog) {
    auto window = std::make_unique<MainWindow>();
    g_main_window = window.get();
    window->show();
    ShutdownSignals shutdown;
    int quits = 0;
    QObject::connect(
        window.get(), &MainWindow::quitPosted, window.get(),
        [&](int code) {
            ++quits;
            QCoreApplication::exit(code);  // as the entry point does
        },
        Qt::QueuedConnection);
    TakeLog();
    WhileModal([&] { Click(window.get(), "buttonEncoder"); },
               [&](QWidget*) { kill(getpid(), SIGTERM); });
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(g_main_window, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    window.reset();
    EXPECT_EQ(Starting(TakeLog(), "Calling QBC_CloseDrv returned ").size(), 1u);
}

TEST_F(ShutdownSignalTest, OnlyWhileInstalled) {
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    {
        ShutdownSignals shutdown;
        struct sigaction during = {};
        sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The real program, started offscreen on the simulated board: a SIGTERM once
// its window has opened the board ends it with status 0 and the driver
// closed with its log line.
TEST_F(ShutdownSignalTest, TheProgramEndsCleanlyOnSigterm) {
    const std::string out = testenv::Root() + "/stagetune.out";
    infratest::SpawnedProgram program(STAGETUNE_PROGRAM, {},
                                      {.stdout_path = out, .stderr_path = out});
    ASSERT_TRUE(program.started());
    std::vector<std::string> lines;
    const auto collect_until = [&](const std::string& prefix) {
        for (int i = 0; i < kRealTimeLimitMs / 10; ++i) {
            for (std::string& line : TakeLog()) lines.push_back(std::move(line));
            if (!Starting(lines, prefix).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(collect_until("About to call QBC_OpenDrv")) << testenv::ReadFile(out);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << testenv::ReadFile(out);
    EXPECT_TRUE(collect_until("Calling QBC_CloseDrv returned ")) << testenv::ReadFile(out);
    EXPECT_TRUE(Has(lines, "Received SIGTERM: closing the main window"));
}

}  // namespace
