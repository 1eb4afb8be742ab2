// The entry point's parts: the single-instance check, the key forwarding to
// the Zoom dialog, the Qt prompts and the companion program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "app/board_commands.h"
#include "app/instance_check.h"
#include "app/key_forwarder.h"
#include "app/qt_prompts.h"
#include "infra/instance_guard.h"
#include "infra/log_channel.h"
#include "infra/paths.h"
#include "params/param_file.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/test_env.h"

namespace {

// A child process that holds one guard marker until the pipe is closed.
class MarkerHolder {
public:
    // The path is worked out before the fork because building a string may allocate memory, which
    // the child must not do. One pipe reports back whether the lock was taken; the other keeps the
    // child alive until this object is destroyed.
    explicit MarkerHolder(const std::string& name) {
        const std::string path = RuntimeObjectPath(name);
        int ready[2];
        int release[2];
        // On this early return the members keep their defaults, so held() is false and the
        // destructor has nothing to close or wait for.
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only system calls between fork and exit.
            close(ready[0]);
            // The child must drop its own copy of the write end. If it kept it, its read below
            // would not see end of file and the destructor would wait forever.
            close(release[1]);
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // LOCK_NB makes a marker that is held elsewhere give 0 at once instead of blocking the
            // child, and with it the constructor that waits for the answer.
            const char taken = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            // The byte is sent for a failed lock too, so the parent gets an answer either way.
            if (write(ready[1], &taken, 1) != 1) _exit(1);
            char ignored;
            // No byte is sent on this pipe. The read returns 0 once the parent's write end is
            // closed, and leaving the process then drops the lock.
            while (read(release[0], &ignored, 1) > 0) {}
            // _exit skips the exit handlers and buffered output copied from the test process,
            // which belong to the parent.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies before answering gives end of file
        // here rather than a hang.
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char taken = 0;
        // If fork failed there is no writer left, so the read returns 0 and held_ is false, the
        // same result as for a refused lock.
        held_ = read(ready[0], &taken, 1) == 1 && taken == 1;
        close(ready[0]);
    }
    ~MarkerHolder() {
        // The order matters: closing the pipe is what lets the child end. Waiting first would
        // deadlock, and waiting at all ensures the lock is gone when the destructor returns.
        if (release_ >= 0) close(release_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

class EntryTest : public ShellFixture {
protected:
    // The guards and the registered dialog outlast a single test object, and the dialog is a local
    // of its test. Both are cleared here so that a test which stops early at an ASSERT leaves
    // nothing behind for the next one.
    void TearDown() override {
        ReleaseInstanceGuards();
        RegisterZoomDialog(nullptr);
        ShellFixture::TearDown();
    }
};

// Counts the key presses a widget receives.
class KeyCounter : public QObject {
public:
    // Returning false lets the event go on to the widget, so counting does not change how the key
    // is handled.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) ++presses;
        return false;
    }
    int presses = 0;
};

// sendEvent delivers at once, through the application's filters, then the receiver's filters, then
// the receiver itself. It does not take ownership, so the event can live on the stack.
void PressKey(QWidget* receiver) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(receiver, &press);
}

}  // namespace

TEST_F(EntryTest, ASiblingHoldingOneMarkerRefusesTheStart) {
    {
        MarkerHolder sibling("CedarRunning");
        ASSERT_TRUE(sibling.held());
        EXPECT_FALSE(CheckSingleInstance());
        ASSERT_EQ(prompts.questions.size(), 1u);
        const ScriptedPrompts::Question& box = prompts.questions[0];
        EXPECT_EQ(box.text,
                  "Another Brevant application is already running.  Please run only one "
                  "instance at a time.");
        EXPECT_EQ(box.caption, "stagetune");
        EXPECT_EQ(box.buttons, PromptButtons::Ok);
        EXPECT_EQ(box.owner, nullptr);
        // Drops whatever the refused check took, so the next check starts with nothing held by
        // this process.
        ReleaseInstanceGuards();
    }
    // The end of the scope has closed the pipe and waited for the child, so its lock is already
    // free here. No pause or retry is needed.
    EXPECT_TRUE(CheckSingleInstance());
    // Still the one question from the refused check: a start that is allowed asks nothing.
    EXPECT_EQ(prompts.questions.size(), 1u);
    // This process now holds every marker: a second copy is refused.
    MarkerHolder second("AlderRunning");
    // The child opens the marker anew, and flock treats separate opens as rivals, so it is refused
    // although it was forked from the holder.
    EXPECT_FALSE(second.held());
}

// A runtime folder that is refused shows the family's box, as a running
// sibling would; the real reason goes to standard error and to the log.
TEST_F(EntryTest, RefusedRuntimeFolderShowsTheBoxAndTellsTheReason) {
    const std::string open_folder = testenv::Root() + "/open-runtime";
    std::filesystem::create_directories(open_folder);
    // The mode of a created folder depends on the umask, so it is set outright to match the 0755
    // in the expected message.
    chmod(open_folder.c_str(), 0755);
    g_log << "channel in use\n";  // it keeps the test's own folder
    // Copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string saved = getenv("BRV_RUNTIME_DIR");
    setenv("BRV_RUNTIME_DIR", open_folder.c_str(), 1);
    testing::internal::CaptureStderr();
    const bool may_run = CheckSingleInstance();
    const std::string said = testing::internal::GetCapturedStderr();
    // The variable is put back before the first assertion, so a failed ASSERT cannot leave later
    // tests with the refused folder.
    setenv("BRV_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_FALSE(may_run);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text, kAnotherInstanceText);
    const std::string reason =
        "the runtime folder " + open_folder + " is refused: it is open to others (mode 0755)";
    EXPECT_EQ(said, "stagetune: " + reason + "\n");
    EXPECT_TRUE(Has(TakeLog(), reason));
}

TEST_F(EntryTest, RelativeRuntimeFolderIsToldAndTheDefaultUsed) {
    const std::string saved = getenv("BRV_RUNTIME_DIR");
    const char* saved_xdg = getenv("XDG_RUNTIME_DIR");
    // The value is copied before the variable changes; afterwards the pointer serves only to tell
    // whether the variable was set.
    const std::string xdg_value = saved_xdg ? saved_xdg : "";
    const std::string xdg = testenv::Root() + "/xdg";
    std::filesystem::create_directories(xdg);
    // The channel keeps the folder it first found (the program tells this
    // before it logs anything); here that is the test's own folder.
    g_log << "channel in use\n";
    // Empties the log so that the lines taken later come from the report alone.
    TakeLog();
    setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    setenv("BRV_RUNTIME_DIR", "runtime", 1);
    testing::internal::CaptureStderr();
    ReportRuntimeFolderChoice();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::vector<std::string> logged = TakeLog();
    const bool may_run = CheckSingleInstance();  // the guards live in the default folder
    // Looked up before the guards are released and while both variables still have their test
    // values.
    const bool guard_there = std::filesystem::exists(xdg + "/brevant/AlderRunning");
    ReleaseInstanceGuards();
    setenv("BRV_RUNTIME_DIR", saved.c_str(), 1);
    if (saved_xdg) {
        setenv("XDG_RUNTIME_DIR", xdg_value.c_str(), 1);
    } else {
        // A variable that was unset is removed again, since an empty value is not the same as
        // none.
        unsetenv("XDG_RUNTIME_DIR");
    }
    const std::string told =
        "BRV_RUNTIME_DIR \"runtime\" is not an absolute path; the runtime "
        "folder " +
        xdg + "/brevant is used instead";
    EXPECT_EQ(said, "stagetune: " + told + "\n");
    EXPECT_TRUE(Has(logged, told));
    EXPECT_TRUE(may_run);
    EXPECT_TRUE(guard_there);
}

TEST_F(EntryTest, KeyPressesReachTheZoomDialogOnceWhileItExists) {
    ZoomKeyForwarder forwarder;
    // A filter on the application sees each event before the receiver does, so the forwarder can
    // act on keys typed into another window.
    qApp->installEventFilter(&forwarder);
    QWidget main_window;
    auto* field = new QLineEdit(&main_window);
    QWidget zoom_dialog;
    auto* zoom_field = new QLineEdit(&zoom_dialog);
    KeyCounter zoom_keys;
    zoom_dialog.installEventFilter(&zoom_keys);
    KeyCounter field_keys;
    field->installEventFilter(&field_keys);
    main_window.show();
    QApplication::setActiveWindow(&main_window);
    field->setFocus();

    PressKey(field);  // no Zoom dialog yet
    // Delivers presses waiting in the dialog's queue. Without it the zero below would hold even if
    // a press had been posted by mistake.
    QCoreApplication::sendPostedEvents(&zoom_dialog, QEvent::KeyPress);
    EXPECT_EQ(zoom_keys.presses, 0);

    RegisterZoomDialog(&zoom_dialog);
    PressKey(field);
    QCoreApplication::sendPostedEvents(&zoom_dialog, QEvent::KeyPress);
    EXPECT_EQ(field_keys.presses, 2);  // handled where it was typed as well
    EXPECT_EQ(zoom_keys.presses, 1);

    PressKey(&zoom_dialog);
    PressKey(zoom_field);
    QCoreApplication::sendPostedEvents(&zoom_dialog, QEvent::KeyPress);
    // One forwarded press plus the one sent straight to the dialog. The press in zoom_field is
    // taken by that line edit and does not reach the dialog's filter; forwarding either press
    // would raise the count above 2.
    EXPECT_EQ(zoom_keys.presses, 2);  // typed into the Zoom dialog: not duplicated
    qApp->removeEventFilter(&forwarder);
}

TEST_F(EntryTest, MessageBoxesShowTheExactTexts) {
    QtPrompts qt_prompts;
    QString text;
    QString caption;
    int buttons = 0;
    // Ask does not return until the box is closed. The timer is queued first, fires inside the
    // box's own event loop, reads the texts and presses Cancel.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        caption = box->windowTitle();
        buttons = box->buttons().size();
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(qt_prompts.Ask(nullptr, "About to Auto Home", "Autohome", PromptButtons::OkCancel,
                             PromptIcon::None),
              PromptAnswer::Cancel);
    EXPECT_EQ(text, "About to Auto Home");
    EXPECT_EQ(caption, "Autohome");
    EXPECT_EQ(buttons, 2);
}

TEST_F(EntryTest, FileChooserOpensInTheProgramFolderWithTheParFilter) {
    QtPrompts qt_prompts;
    const FileChoice choice = ParFileChoice();
    QString title;
    QStringList filters;
    QString folder;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        folder = dialog->directory().absolutePath();
        // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    const std::optional<std::string> chosen = qt_prompts.ChooseSaveFile(choice);
    EXPECT_EQ(title, "par File to Save");
    EXPECT_EQ(filters, QStringList{"Par Files (*.par)"});
    EXPECT_EQ(folder.toStdString(), std::filesystem::canonical(ProgramDir()).string());
    ASSERT_TRUE(chosen.has_value());
    // Nothing was typed, so the name that comes back is the one the chooser offered.
    EXPECT_EQ(std::filesystem::path(*chosen).filename(), "brv.par");
}

TEST_F(EntryTest, CompanionProgramStartsFromPathWithoutInheritedDescriptors) {
    const std::string bin = testenv::Root() + "/bin";
    const std::string report = testenv::Root() + "/imagedesk.report";
    // The script looks in its own descriptor table, /proc/$$/fd, for the probe's number and writes
    // "open" or "closed" to the report file.
    testenv::WriteFile(bin + "/imagedesk",
                       "#!/bin/sh\n"
                       "if [ -e /proc/$$/fd/$STAGETUNE_PROBE_FD ]; then echo open; "
                       "else echo closed; fi > \"$STAGETUNE_REPORT\"\n");
    std::filesystem::permissions(bin + "/imagedesk", std::filesystem::perms::owner_all);
    const int probe = open("/dev/null", O_RDONLY);  // inheritable
    ASSERT_GE(probe, 0);
    const std::string old_path = getenv("PATH");
    // The test's folder goes first, so its script wins over an installed program of the same name.
    // The old path stays behind it for the shell's own needs.
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    // The script learns the descriptor number and the report path from the environment, so both
    // must be set before Start.
    setenv("STAGETUNE_PROBE_FD", std::to_string(probe).c_str(), 1);
    setenv("STAGETUNE_REPORT", report.c_str(), 1);

    CompanionProgram program;
    ASSERT_TRUE(program.Start());
    const pid_t pid = program.pid();
    ASSERT_GT(pid, 0);
    int status = 0;
    // Waiting for the script to end makes sure the report is complete before it is read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    setenv("PATH", old_path.c_str(), 1);
    close(probe);
    EXPECT_EQ(testenv::ReadFile(report), "closed\n");
    // The process has already ended and been waited for; Release is what sets the pid back to 0.
    program.Release();
    EXPECT_EQ(program.pid(), 0);
}
