/*
 * Compares two parameter sets row by row and lets the user write, save, export or restore values,
 * with a second page for the board's recorded changes. A choice of sides is loaded into set_a_ and
 * set_b_, compared into rows_, and filtered into shown_, which the table displays and the actions
 * work on. Picks on the history page become a source for side A and then take the same path. Code
 * that refills the combo boxes raises filling_, so that their signals do not start a reload
 * halfway.
 */
#include "config/compare_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cstring>
#include <set>

#include "config/history_view.h"
#include "controller/board_history.h"
#include "infra/paths.h"
#include "infra/prompts.h"
#include "infra/temp_file.h"
#include "infra/widgets/dialog_kit.h"
#include "params/param_file.h"
#include "ui_comparedialog.h"

namespace {

constexpr const char* kWriteCaption = "Write to board";
constexpr const char* kWriteQuestion = "Write these values of A to the board?\n\n";
constexpr const char* kNothingChosen = "Select the rows to write (their values of A).";
constexpr const char* kRestoredNote =
    "Restored. The board's working parameters hold them now; \"Save To Flash\" keeps them "
    "after a reset.";
constexpr const char* kSaveCaption = "Save as .par";
constexpr const char* kCsvCaption = "Export CSV";
constexpr const char* kHistoryCaption = "History";
constexpr const char* kAllSources = "All";
constexpr const char* kCsvTag = "brvcsv";
// An index into the entries of comboSaveSide, where 1 is B. OnSaveAsPar depends on that order, so
// the form's entries and this number must change together.
constexpr int kSaveMix = 2;  // "A with the selected rows of B"

// The values are column positions in tableRows, so their order must match the headers of the form.
// ChangeColumn does the same for tableChanges.
enum Column { kNumber, kName, kAxis, kA, kB, kRawA, kRawB };
enum ChangeColumn {
    kChangeTime,
    kChangeNumber,
    kChangeName,
    kChangeOld,
    kChangeNew,
    kChangeSource
};

// The sources every change list offers, before those the history holds.
const char* const kKnownSources[] = {kSourceApply,       kSourceParLoad, kSourceSaveToFlash,
                                     kSourceDelNewFlash, kSourceCompare, kSourceRestore};

// The caller must hand the item to a table at once: setItem takes ownership and deletes the item
// that was in the cell before.
QTableWidgetItem* Cell(const std::string& text) { return new QTableWidgetItem(ToQt(text)); }

// A value that one side lacks gives an empty cell, which keeps it apart from a stored 0.
std::string RawCell(const std::optional<int32_t>& raw) {
    return raw ? std::to_string(*raw) : std::string();
}

void Tell(const QWidget* owner, const std::string& text, const char* caption,
          PromptIcon icon = PromptIcon::Information) {
    AskUser(owner, text, caption, PromptButtons::Ok, icon);
}

}  // namespace

CompareDialog::CompareDialog(QWidget* parent) : QDialog(parent), ui_(new Ui::CompareDialogForm) {
    ui_->setupUi(this);
    NameFieldsAfterLabels(this);
    // The board must be the first source added. ShowSides selects index 0 to put the board on side
    // B, and sources_ is not reordered later.
    AddSource(BoardSource());

    // Both combo boxes share this handler. Without the test of filling_, adding the first entry to
    // an empty combo box would already load and compare the sides.
    const auto sides = [this] {
        if (!filling_) OnSidesChanged();
    };
    connect(ui_->comboSideA, &QComboBox::currentIndexChanged, this, sides);
    connect(ui_->comboSideB, &QComboBox::currentIndexChanged, this, sides);
    connect(ui_->buttonOpenFileA, &QPushButton::clicked, this, [this] { OnOpenFile(0); });
    connect(ui_->buttonOpenFileB, &QPushButton::clicked, this, [this] { OnOpenFile(1); });
    connect(ui_->checkOnlyDifferences, &QCheckBox::toggled, this, &CompareDialog::OnFilterChanged);
    connect(ui_->comboAxis, &QComboBox::currentIndexChanged, this, &CompareDialog::OnFilterChanged);
    connect(ui_->editSearch, &QLineEdit::textChanged, this, &CompareDialog::OnFilterChanged);
    connect(ui_->buttonWriteToBoard, &QPushButton::clicked, this, &CompareDialog::OnWriteToBoard);
    connect(ui_->buttonSaveAsPar, &QPushButton::clicked, this, &CompareDialog::OnSaveAsPar);
    connect(ui_->buttonExportCsv, &QPushButton::clicked, this, &CompareDialog::OnExportCsv);

    const auto history = [this] {
        if (!filling_) FillChanges();
    };
    // Another board has its own snapshots, sources and changes, so everything on the page is
    // refilled. The span and source filters below touch the change list alone and call just
    // FillChanges.
    connect(ui_->comboBoard, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) RefreshHistory();
    });
    connect(ui_->comboSpan, &QComboBox::currentIndexChanged, this, history);
    connect(ui_->comboSource, &QComboBox::currentIndexChanged, this, history);
    connect(ui_->editParam, &QLineEdit::editingFinished, this, &CompareDialog::OnParamFilterEdited);
    connect(ui_->tableChanges, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = ui_->tableChanges->currentRow();
        // The item is null when there is no current row, as after the table was emptied. The time
        // typed or picked earlier then stays in the field.
        if (QTableWidgetItem* time = ui_->tableChanges->item(row, kChangeTime)) {
            ui_->editPointInTime->setText(time->text());
        }
    });
    connect(ui_->buttonCompareSnapshot, &QPushButton::clicked, this,
            &CompareDialog::OnCompareSnapshot);
    connect(ui_->buttonRestoreSnapshot, &QPushButton::clicked, this,
            &CompareDialog::OnRestoreSnapshot);
    connect(ui_->buttonCompareTime, &QPushButton::clicked, this, &CompareDialog::OnCompareTime);
    connect(ui_->buttonRestoreTime, &QPushButton::clicked, this, &CompareDialog::OnRestoreTime);
    connect(ui_->buttonClose, &QPushButton::clicked, this, &CompareDialog::reject);

    // This has to come before the choice of A, because it fills snapshots_. In the other order
    // snapshots_ would still be empty and the dialog would open with the board on both sides.
    RefreshHistory();
    // A: the newest snapshot of the board when there is one; B: the board.
    ShowSides(snapshots_.empty() ? BoardSource() : SnapshotSource(snapshots_.front()));
}

// Defined here and not in the header, because the unique_ptr needs the complete type of the form
// to delete it.
CompareDialog::~CompareDialog() = default;

// Back in the window after working elsewhere: the board and its history may
// have changed.
void CompareDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Qt sends this event on losing the activation as well as on gaining it. The second test keeps
    // the reload, which reads the board, to the moment the window becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        OnSidesChanged();
        RefreshHistory();
    }
}

// ---- Compare page -----------------------------------------------------------

void CompareDialog::AddSource(const CompareSource& source) {
    // The comparison covers all fields, the text included. Opening the same path twice thus gives
    // one entry, while two files of the same name in different folders give two.
    for (const CompareSource& known : sources_) {
        if (known == source) return;
    }
    filling_ = true;
    // sources_ and the two combo boxes grow together, so a combo index is also an index into
    // sources_. Adding or removing an entry in one place alone would make the sides load the wrong
    // source.
    sources_.push_back(source);
    ui_->comboSideA->addItem(ToQt(source.text));
    ui_->comboSideB->addItem(ToQt(source.text));
    filling_ = false;
}

// A as given, B the board.
void CompareDialog::ShowSides(const CompareSource& a) {
    AddSource(a);
    // Setting the two indexes one after the other would load the sides twice, the first time with
    // an old B. The flag holds the signals back, and one call at the end loads both.
    filling_ = true;
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i] == a) ui_->comboSideA->setCurrentIndex(static_cast<int>(i));
    }
    ui_->comboSideB->setCurrentIndex(0);
    filling_ = false;
    OnSidesChanged();
}

void CompareDialog::OnSidesChanged() {
    std::string error_a, error_b;
    const int a = ui_->comboSideA->currentIndex();
    const int b = ui_->comboSideB->currentIndex();
    // Each side is read afresh here, so a changed board or file shows up on the next call. A side
    // without a choice, or one that cannot be read, becomes nullopt.
    set_a_ = a >= 0 ? LoadCompareSource(sources_[static_cast<size_t>(a)], error_a) : std::nullopt;
    set_b_ = b >= 0 ? LoadCompareSource(sources_[static_cast<size_t>(b)], error_b) : std::nullopt;
    // A side that failed takes part as an empty set, so the values of the other side can still be
    // listed.
    rows_ = CompareSets(set_a_.value_or(ParamSet{}), set_b_.value_or(ParamSet{}), g_units);
    FillTable();
    std::string problem;
    if (!set_a_) problem += "A: " + error_a + " ";
    if (!set_b_) problem += "B: " + error_b;
    // This must follow FillTable, which writes its count into the same label and would otherwise
    // hide the reason for the failure.
    if (!problem.empty()) ui_->labelSummary->setText(ToQt(problem));
}

void CompareDialog::OnOpenFile(int side) {
    FileChoice choice = ParFileChoice();
    choice.owner = this;
    choice.title = "Open .par";
    const std::optional<std::string> path = ChooseOpenFile(choice);
    if (!path) return;
    const CompareSource source = FileSource(*path);
    AddSource(source);
    QComboBox* combo = side == 0 ? ui_->comboSideA : ui_->comboSideB;
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i] == source) combo->setCurrentIndex(static_cast<int>(i));
    }
    // When the index changed, its signal has already loaded the sides. The call is needed when the
    // chosen file was selected before: the index stays the same, no signal comes, and the file
    // must still be read again.
    OnSidesChanged();
}

void CompareDialog::OnFilterChanged() { FillTable(); }

void CompareDialog::FillTable() {
    CompareFilter filter;
    filter.only_differences = ui_->checkOnlyDifferences->isChecked();
    // The first entry of the list gives -1, the second gives axis 0 and the third axis 1.
    // SelectDifferences picks the first entry to lift the limit on the axis.
    filter.axis = ui_->comboAxis->currentIndex() - 1;
    filter.text = FromQt(ui_->editSearch->text());
    shown_ = FilterRows(rows_, filter);

    std::set<int> selected;
    for (const CompareRow& row : SelectedRows()) selected.insert(row.slot);
    QTableWidget* table = ui_->tableRows;
    table->clearSelection();
    // Table row i shows shown_[i]. SelectedRows turns table rows back into values by this index,
    // so the table must not be sorted or changed without shown_.
    table->setRowCount(static_cast<int>(shown_.size()));
    for (int i = 0; i < static_cast<int>(shown_.size()); ++i) {
        const CompareRow& row = shown_[static_cast<size_t>(i)];
        table->setItem(i, kNumber, Cell(NumberText(row.number)));
        table->setItem(i, kName, Cell(row.name));
        table->setItem(i, kAxis, Cell(AxisText(row.axis)));
        table->setItem(i, kA, Cell(row.shown_a));
        table->setItem(i, kB, Cell(row.shown_b));
        table->setItem(i, kRawA, Cell(RawCell(row.raw_a)));
        table->setItem(i, kRawB, Cell(RawCell(row.raw_b)));
        if (selected.count(row.slot) != 0) {
            table->selectionModel()->select(
                table->model()->index(i, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // The count runs over all rows and not over the filtered ones, so a filter changes just the
    // last number. With 300 rows, 12 of them different and 4 left by the filter, the text is "12
    // of 300 values differ; 4 shown."
    const auto differ = std::count_if(rows_.begin(), rows_.end(),
                                      [](const CompareRow& row) { return row.Differs(); });
    ui_->labelSummary->setText(QString("%1 of %2 values differ; %3 shown.")
                                   .arg(differ)
                                   .arg(rows_.size())
                                   .arg(shown_.size()));
}

std::vector<CompareRow> CompareDialog::SelectedRows() const {
    // Qt gives the selected rows in no promised order. The set sorts them, so writes, the question
    // to the user and mixed files follow the order of the table.
    std::set<int> rows;
    for (const QModelIndex& index : ui_->tableRows->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    std::vector<CompareRow> chosen;
    for (const int row : rows) {
        // The bounds test covers a moment when the table still has more rows than shown_.
        if (row >= 0 && row < static_cast<int>(shown_.size())) {
            chosen.push_back(shown_[static_cast<size_t>(row)]);
        }
    }
    return chosen;
}

void CompareDialog::WriteRows(const std::vector<CompareRow>& rows, const char* source) {
    // The test below looks at the writes and not at the rows, so a selection that yields nothing
    // to write ends with a message and no question.
    const std::vector<BoardWrite> writes = WritesOfSideA(rows);
    if (writes.empty()) {
        // This compares pointers and not text. A caller has to pass the constant kSourceRestore
        // itself; an equal string from elsewhere would be treated as an ordinary write.
        Tell(this, source == kSourceRestore ? kNothingToRestoreText : kNothingChosen,
             kWriteCaption);
        return;
    }
    if (AskUser(this, kWriteQuestion + WritesText(rows), kWriteCaption, PromptButtons::OkCancel,
                PromptIcon::Question) != PromptAnswer::Ok) {
        return;
    }
    WriteToBoard(writes, source);
    // The board and its history are read again after the writes, so the table shows what the board
    // reports now and not what was sent.
    OnSidesChanged();
    RefreshHistory();
    if (source == kSourceRestore) Tell(this, kRestoredNote, kWriteCaption);
}

void CompareDialog::OnWriteToBoard() { WriteRows(SelectedRows(), kSourceCompare); }

void CompareDialog::OnSaveAsPar() {
    const int side = ui_->comboSaveSide->currentIndex();
    // Any entry other than B starts from A, the mix included. The test below therefore also covers
    // the use of *set_a_ in the mix.
    const std::optional<ParamSet>& chosen = side == 1 ? set_b_ : set_a_;
    if (!chosen) {
        Tell(this, "That side has no values to save.", kSaveCaption, PromptIcon::Warning);
        return;
    }
    ParamSet set = *chosen;
    // The mix takes A and replaces the slots of the selected rows with B's values. Without a
    // loaded B this step is skipped and A is saved as it is.
    if (side == kSaveMix && set_b_) {
        std::vector<int> from_b;
        for (const CompareRow& row : SelectedRows()) from_b.push_back(row.slot);
        set = MixSets(*set_a_, *set_b_, from_b);
    }
    FileChoice choice = ParFileChoice();
    choice.owner = this;
    choice.title = kSaveCaption;
    const std::optional<std::string> path = ChooseSaveFile(choice);
    if (!path) return;
    std::string error;
    if (!WriteParamSetFile(*path, set, error)) {
        Tell(this, std::string(kSaveFailedText) + "\n" + *path + "\n" + error, kSaveCaption,
             PromptIcon::Error);
    }
}

void CompareDialog::OnExportCsv() {
    FileChoice choice;
    choice.owner = this;
    choice.title = kCsvCaption;
    choice.filter_name = "CSV Files (*.csv)";
    choice.pattern = "*.csv";
    choice.initial_dir = ProgramDir();
    choice.initial_name = "compare.csv";
    const std::optional<std::string> path = ChooseSaveFile(choice);
    if (!path) return;
    // The export holds the filtered rows in table order, whether they are selected or not. To
    // export everything the user has to clear the filters first.
    const tempfile::Result result = tempfile::ReplaceContents(*path, RowsCsv(shown_), kCsvTag);
    if (!result.ok()) {
        Tell(this,
             "The CSV file could not be written.\n" + *path + "\n" + std::strerror(result.error),
             kCsvCaption, PromptIcon::Error);
    }
}

// ---- History page -------------------------------------------------------------

std::optional<uint32_t> CompareDialog::ShownBoard() const {
    const QVariant serial = ui_->comboBoard->currentData();
    // The data is invalid when the combo box has no current entry. The history methods then leave
    // their lists empty.
    if (!serial.isValid()) return std::nullopt;
    return serial.toUInt();
}

void CompareDialog::FillBoards() {
    // The choice has to be remembered before clear() below drops it.
    const std::optional<uint32_t> shown = ShownBoard();
    std::vector<uint32_t> boards;
    // The connected board comes first and is not repeated. With board 7 connected and boards 3, 7
    // and 9 in the history, the list reads 7, 3, 9.
    if (const std::optional<uint32_t> connected = HistoryBoard()) boards.push_back(*connected);
    if (HistoryDb* db = OpenHistory()) {
        for (const uint32_t serial : db->Boards()) {
            if (std::find(boards.begin(), boards.end(), serial) == boards.end()) {
                boards.push_back(serial);
            }
        }
    }
    // Clearing and adding change the current index and send signals. The caller must have raised
    // filling_, as RefreshHistory does, or each signal would start another refresh.
    ui_->comboBoard->clear();
    for (const uint32_t serial : boards) ui_->comboBoard->addItem(ToQt(BoardText(serial)), serial);
    const int keep = shown ? ui_->comboBoard->findData(*shown) : -1;
    ui_->comboBoard->setCurrentIndex(keep >= 0 ? keep : 0);
}

void CompareDialog::FillSnapshots() {
    // Both are emptied before the early return, so the list and snapshots_ agree when there is no
    // history. SnapshotChoice uses the list row as the index into snapshots_.
    snapshots_.clear();
    ui_->listSnapshots->clear();
    HistoryDb* db = OpenHistory();
    const std::optional<uint32_t> board = ShownBoard();
    if (db == nullptr || !board) return;
    snapshots_ = db->Snapshots(*board);
    for (const HistorySnapshot& snapshot : snapshots_) {
        ui_->listSnapshots->addItem(ToQt(SnapshotText(snapshot)));
    }
}

void CompareDialog::FillChanges() {
    ui_->tableChanges->setRowCount(0);
    HistoryDb* db = OpenHistory();
    const std::optional<uint32_t> board = ShownBoard();
    if (db == nullptr || !board) return;
    HistoryFilter filter;
    filter.serial = *board;
    // The index of the span list is used directly as a HistorySpan, so the entries of the form
    // must stand in the order of that enum.
    filter.from_ms =
        SpanStartMs(static_cast<HistorySpan>(ui_->comboSpan->currentIndex()), HistoryNowMs());
    filter.item = item_filter_;
    // Entry 0 is "All" and leaves the source out of the filter.
    if (ui_->comboSource->currentIndex() > 0)
        filter.source = FromQt(ui_->comboSource->currentText());
    const std::vector<HistoryChange> changes = db->Changes(filter);
    QTableWidget* table = ui_->tableChanges;
    table->setRowCount(static_cast<int>(changes.size()));
    for (int i = 0; i < static_cast<int>(changes.size()); ++i) {
        const ChangeTexts texts = TextsOf(changes[static_cast<size_t>(i)]);
        table->setItem(i, kChangeTime, Cell(texts.time));
        table->setItem(i, kChangeNumber, Cell(texts.number));
        table->setItem(i, kChangeName, Cell(texts.name));
        table->setItem(i, kChangeOld, Cell(texts.old_value));
        table->setItem(i, kChangeNew, Cell(texts.new_value));
        table->setItem(i, kChangeSource, Cell(texts.source));
    }
}

void CompareDialog::RefreshHistory() {
    // The flag covers both combo boxes that are rebuilt here. It is lowered before the lists are
    // filled, which then happens once and with the final choices.
    filling_ = true;
    FillBoards();
    const QString source = ui_->comboSource->currentText();
    ui_->comboSource->clear();
    ui_->comboSource->addItem(kAllSources);
    for (const char* known : kKnownSources) ui_->comboSource->addItem(known);
    HistoryDb* db = OpenHistory();
    if (const std::optional<uint32_t> board = ShownBoard(); db != nullptr && board) {
        for (const std::string& found : db->Sources(*board)) {
            // A source found in the history is added just when the list lacks it, so the known
            // ones keep their fixed places and no name appears twice.
            if (ui_->comboSource->findText(ToQt(found)) < 0) ui_->comboSource->addItem(ToQt(found));
        }
    }
    const int keep = ui_->comboSource->findText(source);
    ui_->comboSource->setCurrentIndex(keep >= 0 ? keep : 0);
    filling_ = false;
    FillSnapshots();
    FillChanges();
    ui_->labelProblem->setText(ToQt(HistoryProblem()));
}

void CompareDialog::OnParamFilterEdited() {
    std::optional<int> item;
    if (!ParseItemFilter(FromQt(ui_->editParam->text()), item)) {
        // Text that cannot be read is replaced by the last accepted text. item_filter_ and the
        // list stay as they were, so the field and the filter keep matching.
        ui_->editParam->setText(last_item_filter_text_);
        return;
    }
    last_item_filter_text_ = ui_->editParam->text();
    item_filter_ = item;
    FillChanges();
}

std::optional<CompareSource> CompareDialog::SnapshotChoice() const {
    const int row = ui_->listSnapshots->currentRow();
    if (row < 0 || row >= static_cast<int>(snapshots_.size())) {
        Tell(this, "Select a snapshot first.", kHistoryCaption);
        return std::nullopt;
    }
    return SnapshotSource(snapshots_[static_cast<size_t>(row)]);
}

std::optional<CompareSource> CompareDialog::MomentChoice() {
    const std::optional<int64_t> time = ParseTimeText(FromQt(ui_->editPointInTime->text()));
    const std::optional<uint32_t> board = ShownBoard();
    // Both parts are needed, so a valid time without a board ends in the same message.
    if (!time || !board) {
        Tell(this, "Type a point in time as 2026-12-18 22:50:03, or pick a change.",
             kHistoryCaption);
        return std::nullopt;
    }
    return MomentSource(*board, *time);
}

// A restore must cover every difference, so a search text or axis left from earlier work is
// cleared first. Otherwise the selection would hold just the rows that happened to be visible.
void CompareDialog::SelectDifferences() {
    ui_->checkOnlyDifferences->setChecked(true);
    ui_->comboAxis->setCurrentIndex(0);
    ui_->editSearch->clear();
    FillTable();
    ui_->tableRows->selectAll();
}

// A on the compare page, B the board; true when A could be had.
bool CompareDialog::ShowAgainstBoard(const std::optional<CompareSource>& source) {
    // The user has already been told why there is no source by the method that looked for it.
    if (!source) return false;
    ShowSides(*source);
    ui_->tabs->setCurrentWidget(ui_->tabCompare);
    return true;
}

void CompareDialog::RestoreFrom(const std::optional<CompareSource>& source) {
    if (!ShowAgainstBoard(source)) return;
    // A chosen source can still fail to load. The summary label then holds the reason that
    // OnSidesChanged put there, and nothing may be written.
    if (!set_a_) {
        Tell(this, FromQt(ui_->labelSummary->text()), kHistoryCaption, PromptIcon::Warning);
        return;
    }
    SelectDifferences();
    // The user is still asked before anything is written, and can refuse after seeing the rows on
    // the compare page.
    WriteRows(SelectedRows(), kSourceRestore);
}

void CompareDialog::OnCompareSnapshot() { ShowAgainstBoard(SnapshotChoice()); }
void CompareDialog::OnCompareTime() { ShowAgainstBoard(MomentChoice()); }
void CompareDialog::OnRestoreSnapshot() { RestoreFrom(SnapshotChoice()); }
void CompareDialog::OnRestoreTime() { RestoreFrom(MomentChoice()); }
