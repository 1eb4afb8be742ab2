// The "Compare" window through the main window offscreen on the simulated
// board: comparing the board, files, snapshots and moments of the history,
// writing chosen rows, saving, exporting, and the History view.
#include "config/compare_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "config/history_view.h"
#include "controller/board_history.h"
#include "controller/param_set.h"
#include "params/number_text.h"
#include "params/param_file.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"
#include "tests/support/test_env.h"

namespace {

// The history's time in these tests. It is a global because the clock passed to SetHistoryClock is
// a lambda without captures, and because the tests read it to name a moment.
int64_t g_now_ms = 0;

// Each test starts with an empty history, a clock of its own and a main window on the simulated
// board. The Compare window is a child of that main window, so pointers to it end with the window
// member.
class CompareDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        std::error_code ignored;
        // The history is a SQLite database, which can keep recent writes in these two side files.
        // They go with it, or rows of an earlier test could come back. The error code keeps a
        // failed removal from throwing.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(HistoryPath() + suffix, ignored);
        }
        g_now_ms = 1'800'000'000'000;
        // Each reading moves the time on by a second, so the first is 1'800'000'001'000. Entries
        // get distinct, rising times and "newest first" has one answer. The clock is set before
        // the main window exists, so nothing is recorded in real time.
        SetHistoryClock([] { return g_now_ms += 1000; });
        prompts.when_empty = PromptAnswer::Ok;
        window = std::make_unique<MainWindow>();
        // The tests expect millimetre texts such as 0.02 and "Target Window (mm)", so the unit is
        // chosen explicitly and does not depend on a saved setting.
        Click(window.get(), "radioUnitsMm");
    }
    void TearDown() override {
        // The window goes first, while the test clock is still in place, and before the base class
        // takes down what the window uses.
        window.reset();
        SetHistoryClock(nullptr);
        DialogTest::TearDown();
    }

    // Goes through the main window's button as a user does. The result is null if no dialog was
    // made and is owned by the main window, so callers must not delete it.
    CompareDialog* OpenCompare() {
        Click(window.get(), "buttonCompare");
        return window->findChild<CompareDialog*>();
    }
    // Opens a file as side A (0) or B (1).
    void OpenFile(CompareDialog* dialog, int side, const std::string& path) {
        // The path has to be queued before the click, because the click itself asks for the file
        // and takes the scripted answer.
        prompts.files.push_back(path);
        Click(dialog, side == 0 ? "buttonOpenFileA" : "buttonOpenFileB");
    }
    // Writes the text exactly as given, so callers spell out the line ends, and returns the path
    // ready to pass to OpenFile.
    static std::string WriteParFile(const std::string& name, const std::string& lines) {
        const std::string path = testenv::Root() + "/" + name;
        testenv::WriteFile(path, lines);
        return path;
    }
    // Looks only among the rows shown now: a parameter that is filtered out gives null, which is
    // why callers assert first. The pointer leads into the dialog's own list, so it must not be
    // kept across a change of file, filter or search.
    static const CompareRow* Row(const CompareDialog* dialog, int number) {
        for (const CompareRow& row : dialog->ShownRows()) {
            if (row.number == number) return &row;
        }
        return nullptr;
    }
    // Replaces the selection with the rows of these parameters. Row i of the table stands for
    // entry i of ShownRows, which is how a number finds its row. A number that is not shown is
    // passed over silently, so it must be visible beforehand.
    static void SelectNumbers(CompareDialog* dialog, const std::vector<int>& numbers) {
        auto* table = Find<QTableWidget>(dialog, "tableRows");
        table->clearSelection();
        for (size_t i = 0; i < dialog->ShownRows().size(); ++i) {
            const int number = dialog->ShownRows()[i].number;
            if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) continue;
            // Select without Clear adds to the rows already chosen, and Rows widens the one index
            // in column 0 to the whole row.
            table->selectionModel()->select(
                table->model()->index(static_cast<int>(i), 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    static std::vector<HistoryChange> Changes() {
        HistoryFilter filter;
        // Only this board's changes are wanted. Without a known board the filter uses serial 0.
        filter.serial = HistoryBoard().value_or(0);
        // The newest change comes first, which the tests rely on when they look at front().
        return OpenHistory()->Changes(filter);
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(CompareDialogTest, CompareOpensOneModelessWindow) {
    CompareDialog* first = OpenCompare();
    ASSERT_NE(first, nullptr);
    // The second click must bring back the window already open, not add another child.
    Click(window.get(), "buttonCompare");
    EXPECT_EQ(window->findChildren<CompareDialog*>().size(), 1u);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->windowTitle(), "Compare");
    EXPECT_EQ(Text(first, "buttonWriteToBoard"), "Write to board");
    EXPECT_EQ(Find<QWidget>(first, "comboSideA")->accessibleName(), "A:");
}

TEST_F(CompareDialogTest, AFileAgainstTheBoardIsShownInEachSidesOwnUnitsAsTheReaderSeesIt) {
    CompareDialog* dialog = OpenCompare();
    // X: the board has 1000 counts/mm; the file 2000 and a target window of
    // 40 counts (0.02 mm there). P061 does not parse, so the file lacks it.
    const int32_t board_window = g_params[60];
    const std::string path = WriteParFile("other.par",
                                          "Firmware Version 0x2.0.0.B (2.0.0.11)\r\nP058 2000\r\n"
                                          "P060 40\r\nP061 fast\r\nP1125 7.5\r\n");
    // Only side A is replaced; side B stays the board, as the checks of raw and shown values below
    // assume.
    OpenFile(dialog, 0, path);

    const CompareRow* resolution = Row(dialog, 58);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->raw_a, 2000);
    const CompareRow* target = Row(dialog, 60);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->name, "Target Window (mm)");
    // Each side is converted with its own resolution: 40 counts at the file's 2000 per mm are
    // 0.02. With the board's 1000 it would read 0.04.
    EXPECT_EQ(target->shown_a, "0.02");
    EXPECT_EQ(target->shown_b, FormatG(RawToDisplay(board_window, 0, UnitKind::CountsAsMm)));
    const CompareRow* velocity = Row(dialog, 61);
    ASSERT_NE(velocity, nullptr);
    // A value that cannot be read counts as absent and not as 0, so nobody can write a made-up 0
    // to the board from this row.
    EXPECT_EQ(velocity->raw_a, std::nullopt);
    EXPECT_EQ(velocity->shown_a, "");
    const CompareRow* park = Row(dialog, 1125);
    ASSERT_NE(park, nullptr);
    EXPECT_EQ(park->name, "Home Start pos");  // the User Parameters dialog's label
    EXPECT_EQ(park->axis, 4);
    EXPECT_EQ(park->shown_a, "7.5");
    EXPECT_EQ(park->shown_b, "5");
    // Only differences: the values the file lacks are among them, equal ones are not.
    for (const CompareRow& row : dialog->ShownRows()) EXPECT_TRUE(row.Differs());

    SetChecked(dialog, "checkOnlyDifferences", false);
    // With the filter off there is one row for each slot of a set, whether or not the file holds
    // it.
    EXPECT_EQ(dialog->ShownRows().size(), static_cast<size_t>(kSetSlotCount));
    // Entry 0 of the list stands for all axes, so the entries run one ahead of the axis numbers:
    // Zoom is axis 4 and entry 5.
    Choose(dialog, "comboAxis", 5);  // Zoom
    for (const CompareRow& row : dialog->ShownRows()) EXPECT_EQ(row.axis, 4);
    Choose(dialog, "comboAxis", 0);
    // Typed in small letters on purpose: the search finds "Target Window (mm)" regardless of case
    // and by part of the name.
    Type(dialog, "editSearch", "target window");
    EXPECT_EQ(dialog->ShownRows().size(), 5u);  // X, Y, Z, Q, Zoom
}

TEST_F(CompareDialogTest, TwoFilesCompareWithoutTouchingTheBoard) {
    CompareDialog* dialog = OpenCompare();
    // The lower-case p and the hexadecimal 0x1F are read like P052 31, so this row is equal to the
    // other file's.
    OpenFile(dialog, 0, WriteParFile("a.par", "P050 10\r\nP051 20\r\np052 0x1F\r\n"));
    OpenFile(dialog, 1, WriteParFile("b.par", "P050 10\r\nP051 21\r\nP052 31\r\n"));
    sim::Board::TakeParamWrites();
    // Only P051 differs. Parameters that neither file holds are not counted as differences.
    ASSERT_EQ(dialog->ShownRows().size(), 1u);
    EXPECT_EQ(dialog->ShownRows()[0].number, 51);
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
}

TEST_F(CompareDialogTest, WriteToBoardWritesExactlyTheChosenRowsOnceConfirmed) {
    CompareDialog* dialog = OpenCompare();
    OpenFile(dialog, 0, WriteParFile("new.par", "P050 131\r\nP051 132\r\nP052 133\r\nP1125 6\r\n"));
    // P051 also differs but is not chosen, so any sign of it later means that too much was
    // written.
    SelectNumbers(dialog, {50, 52, 1125});
    // Empties the record of writes, so that what is taken after each click was caused by that
    // click.
    sim::Board::TakeParamWrites();
    TakeLog();

    prompts.answers.push_back(PromptAnswer::Cancel);
    Click(dialog, "buttonWriteToBoard");
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());

    // Chosen again so the second run does not depend on whether cancelling kept the selection.
    SelectNumbers(dialog, {50, 52, 1125});
    prompts.answers.push_back(PromptAnswer::Ok);
    Click(dialog, "buttonWriteToBoard");
    // The list has two writes for three rows: 1125 lives in the user data, not among the board's
    // parameters, and is checked through zoom_park below.
    const std::vector<sim::Board::ParamWrite> expected = {{50, 131}, {52, 133}};
    EXPECT_EQ(sim::Board::TakeParamWrites(), expected);
    ASSERT_FALSE(prompts.questions.empty());
    const ScriptedPrompts::Question& asked = prompts.questions.back();
    EXPECT_EQ(asked.caption, "Write to board");
    // The question must show the old value before the new one, here the board's 120 and the file's
    // 131, since it is the last chance to refuse.
    EXPECT_NE(asked.text.find("P050 P (X): 120 -> 131\n"), std::string::npos) << asked.text;
    EXPECT_NE(asked.text.find("1125 Home Start pos (Zoom): 5 -> 6\n"), std::string::npos);
    EXPECT_EQ(asked.text.find("P051"), std::string::npos);
    EXPECT_EQ(Starting(TakeLog(), "Setting param"),
              (std::vector<std::string>{"Setting param50 to 131", "Setting param52 to 133"}));
    EXPECT_EQ(brv_user_box_data.zoom_park, 6.0f);
    EXPECT_EQ(Text(window.get(), "editP"), "131");  // the main window shows it at once
    for (const HistoryChange& change : Changes()) EXPECT_EQ(change.source, "Compare");
    // One entry per chosen row. The count also keeps the loop above from passing on an empty
    // history.
    EXPECT_EQ(Changes().size(), 3u);
}

TEST_F(CompareDialogTest, SaveAsParWritesEitherSideOrAMixAndTheCsvHoldsTheShownRows) {
    CompareDialog* dialog = OpenCompare();
    OpenFile(dialog, 0, WriteParFile("a.par", "P050 1\r\nP051 2\r\n"));
    OpenFile(dialog, 1, WriteParFile("b.par", "P050 5\r\nP051 6\r\n"));
    SelectNumbers(dialog, {51});
    // The third choice is the mix: a selected row is taken from B, the others from A. With P051
    // selected, the file gets P050 from A as 1 and P051 from B as 6.
    Choose(dialog, "comboSaveSide", 2);
    const std::string mix = testenv::Root() + "/mix.par";
    prompts.files.push_back(mix);
    Click(dialog, "buttonSaveAsPar");
    std::string error;
    const std::optional<ParamSet> saved = ReadParamSetFile(mix, error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(saved->values[50], 1);
    EXPECT_EQ(saved->values[51], 6);
    // Parameters absent from both sides stay out of the file instead of being written as 0.
    EXPECT_EQ(saved->present.count(), 2u);

    const std::string csv = testenv::Root() + "/diff.csv";
    prompts.files.push_back(csv);
    Click(dialog, "buttonExportCsv");
    // Both rows are exported although only P051 is selected. The shown and raw columns agree
    // because P and D are not converted to another unit.
    EXPECT_EQ(testenv::ReadFile(csv),
              "Number,Name,Axis,A,B,Raw A,Raw B\r\nP050,P,X,1,5,1,5\r\nP051,D,X,2,6,2,6\r\n");
}

TEST_F(CompareDialogTest, TheHistoryListsApplyFileLoadAndSaveToFlashAndRestoresAPointInTime) {
    CompareDialog* dialog = OpenCompare();
    // Read directly, without advancing the clock, so this moment lies before everything recorded
    // from here on.
    const int64_t before = g_now_ms;
    const int32_t original_p = g_params[50];
    const int32_t original_d = g_params[51];
    Type(window.get(), "editP", "150");
    Click(window.get(), "buttonApply");
    prompts.files.push_back(WriteParFile("load.par", "P051 77\r\n"));
    Click(window.get(), "buttonLoadFromFile");
    Click(window.get(), "buttonSaveToFlash");

    // The dialog was opened before these changes were made, so its lists have to be read again.
    dialog->RefreshHistory();
    auto* changes = Find<QTableWidget>(dialog, "tableChanges");
    std::vector<std::string> sources;
    for (int row = 0; row < changes->rowCount(); ++row) {
        sources.push_back(FromQt(changes->item(row, 5)->text()));
    }
    EXPECT_NE(std::find(sources.begin(), sources.end(), "Apply"), sources.end());
    EXPECT_NE(std::find(sources.begin(), sources.end(), ".par load"), sources.end());
    EXPECT_NE(std::find(sources.begin(), sources.end(), "Save To Flash"), sources.end());
    auto* snapshots = Find<QListWidget>(dialog, "listSnapshots");
    // Two snapshots for three actions: the Apply records its change but takes no snapshot, while
    // the file load and the save to flash each take one.
    ASSERT_EQ(snapshots->count(), 2);  // newest first
    EXPECT_NE(snapshots->item(0)->text().indexOf("Save To Flash"), -1);
    EXPECT_NE(snapshots->item(1)->text().indexOf(".par load"), -1);

    Choose(dialog, "comboSource", 1);  // Apply
    // Only P was changed before the Apply, so the filter by source leaves one row.
    EXPECT_EQ(changes->rowCount(), 1);
    EXPECT_EQ(Text(dialog, "editParam"), "");
    Type(dialog, "editParam", "P05x");  // refused: shows the last good text
    EXPECT_EQ(Text(dialog, "editParam"), "");

    // The first snapshot, taken before the file load: P as applied, D as before.
    snapshots->setCurrentRow(1);
    // Restoring writes to the board and asks first, so the answer must be waiting before the
    // click.
    prompts.answers.push_back(PromptAnswer::Ok);
    Click(dialog, "buttonRestoreSnapshot");
    EXPECT_EQ(BoardParam(50), 150);
    // D is back at its old value because the snapshot was taken before the load wrote 77, while P
    // keeps the applied 150.
    EXPECT_EQ(BoardParam(51), original_d);

    // Back to before the Apply: the state rebuilt from the first snapshot
    // with the changes up to it undone.
    Type(dialog, "editPointInTime", QString::fromStdString(TimeText(before)));
    prompts.answers.push_back(PromptAnswer::Ok);
    Click(dialog, "buttonRestoreTime");
    // The Apply is undone as well. No snapshot is that old, so this value can only come from
    // walking back through the recorded changes.
    EXPECT_EQ(BoardParam(50), original_p);
    EXPECT_EQ(Text(window.get(), "editP"), QString::number(original_p));
    // A restore is itself recorded, as the newest change, so it can be traced like any other
    // write.
    EXPECT_EQ(Changes().front().source, "Restore");
}

TEST_F(CompareDialogTest, RestoringASnapshotBringsTheBoardBackAndDelNewFlashIsNamed) {
    CompareDialog* dialog = OpenCompare();
    const ParamSet before = ReadBoardSet();
    Click(window.get(), "buttonDelNewFlash");
    // Shows that the button really changed something; otherwise the restore below would have
    // nothing to prove.
    EXPECT_NE(ReadBoardSet().values, before.values);
    dialog->RefreshHistory();
    auto* snapshots = Find<QListWidget>(dialog, "listSnapshots");
    // Taken before the values were replaced, which is what makes the restore possible.
    ASSERT_EQ(snapshots->count(), 1);
    EXPECT_NE(snapshots->item(0)->text().indexOf("Del New Flash"), -1);
    EXPECT_EQ(Changes().front().source, "Del New Flash");

    snapshots->setCurrentRow(0);
    // Beside loading the snapshot into the comparison, the button must switch to the tab that
    // shows it.
    Click(dialog, "buttonCompareSnapshot");
    EXPECT_EQ(Find<QTabWidget>(dialog, "tabs")->currentWidget(),
              Find<QWidget>(dialog, "tabCompare"));
    EXPECT_FALSE(dialog->ShownRows().empty());
    prompts.answers.push_back(PromptAnswer::Ok);
    Click(dialog, "buttonRestoreSnapshot");
    const ParamSet after = ReadBoardSet();
    // Compared one by one, so a failure names the parameter.
    for (int number = 0; number < kParamCount; ++number) {
        EXPECT_EQ(after.values[number], before.values[number]) << "P" << number;
    }
}

TEST_F(CompareDialogTest, ChangesMadeInADialogAreNamedAfterIt) {
    WriteStagetuneSetting("LUX_140", "1");
    Click(window.get(), "buttonLamp");
    QWidget* lamp = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowTitle() == "Lamp Dialog") lamp = top;
    }
    // Looks again among the main window's own children; a match here takes the place of one found
    // above, so a dialog left over from elsewhere is not used.
    for (QObject* child : window->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child);
            widget && widget->windowTitle() == "Lamp Dialog") {
            lamp = widget;
        }
    }
    ASSERT_NE(lamp, nullptr);
    Type(lamp, "editCurrentLimit1", "150");
    auto* apply = Find<QPushButton>(lamp, "buttonApplyLux");
    // The middle of the button, because a release outside it would not count as a click.
    const QPointF centre(apply->width() / 2.0, apply->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, apply->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, apply->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Real mouse events sent through QApplication reach event filters set on the application,
    // which QAbstractButton::click() would bypass. The press must come before the release.
    QApplication::sendEvent(apply, &press);
    QApplication::sendEvent(apply, &release);
    // Stops the test here, as front() on an empty list is undefined.
    ASSERT_FALSE(Changes().empty());
    EXPECT_EQ(Changes().front().source, "Lamp Dialog");
}

TEST_F(CompareDialogTest, TheHistoryViewShowsWhyTheHistoryIsNotStored) {
    // The path up to its last slash, so that "x/y/z" gives "x/y".
    const std::string folder = HistoryPath().substr(0, HistoryPath().rfind('/'));
    std::filesystem::remove_all(folder);
    // A plain file now holds the folder's name, so creating the folder fails even for a user with
    // full rights.
    testenv::WriteFile(folder, "not a folder");  // the folder cannot be made
    Type(window.get(), "editP", "151");
    Click(window.get(), "buttonApply");
    // The board is written even though the change cannot be recorded: a broken history must not
    // block the work.
    EXPECT_EQ(BoardParam(50), 151);
    CompareDialog* dialog = OpenCompare();
    EXPECT_NE(Text(dialog, "labelProblem").indexOf("cannot be made"), -1);
    // Removes the plain file so that later tests can make the folder again.
    std::filesystem::remove(folder);
}

}  // namespace
