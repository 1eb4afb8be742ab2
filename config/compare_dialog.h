#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <vector>

#include "config/compare_source.h"
#include "config/param_compare.h"

namespace Ui {
class CompareDialogForm;
}

// "Compare": two parameter sets side by side (the board, parameter files,
// snapshots and moments of the board's history), written to the board,
// saved or exported; and the "History" of the board's changes with its
// snapshots, compared with the board or restored. Modeless.
class CompareDialog : public QDialog {
    Q_OBJECT

public:
    explicit CompareDialog(QWidget* parent = nullptr);
    ~CompareDialog() override;

    // Compare page.
    void OnSidesChanged();
    void OnOpenFile(int side);  // 0 = A, 1 = B
    void OnFilterChanged();
    void OnWriteToBoard();
    void OnSaveAsPar();
    void OnExportCsv();
    // History page.
    void RefreshHistory();
    void OnParamFilterEdited();
    void OnCompareSnapshot();
    void OnRestoreSnapshot();
    void OnCompareTime();
    void OnRestoreTime();

    // The rows the table shows, in its order.
    const std::vector<CompareRow>& ShownRows() const { return shown_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void AddSource(const CompareSource& source);
    void ShowSides(const CompareSource& a);
    void FillTable();
    std::vector<CompareRow> SelectedRows() const;
    void WriteRows(const std::vector<CompareRow>& rows, const char* source);
    void SelectDifferences();
    bool ShowAgainstBoard(const std::optional<CompareSource>& source);
    void RestoreFrom(const std::optional<CompareSource>& source);
    std::optional<CompareSource> SnapshotChoice() const;
    std::optional<CompareSource> MomentChoice();
    std::optional<uint32_t> ShownBoard() const;
    void FillBoards();
    void FillSnapshots();
    void FillChanges();

    std::unique_ptr<Ui::CompareDialogForm> ui_;
    std::vector<CompareSource> sources_;
    std::optional<ParamSet> set_a_, set_b_;
    std::vector<CompareRow> rows_, shown_;
    std::vector<HistorySnapshot> snapshots_;
    std::optional<int> item_filter_;
    QString last_item_filter_text_;
    bool filling_ = false;
};
