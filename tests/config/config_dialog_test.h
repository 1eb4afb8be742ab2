#pragma once

#include <memory>

#include "controller/qbc140.h"
#include "params/params.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"

// A configuration dialog of type Dialog on the simulated board, opened as
// the main window's start-up leaves it.
template <typename Dialog>
class ConfigDialogTest : public DialogTest {
protected:
    using Write = sim::Board::ParamWrite;
    using Writes = std::vector<Write>;

    void SetUp() override {
        DialogTest::SetUp();
        OpenBoardAsAtStartUp();
    }
    void TearDown() override {
        dialog.reset();
        DialogTest::TearDown();
    }

    // Opens the dialog; the writes before it are dropped.
    void Open() {
        sim::Board::TakeParamWrites();
        dialog = std::make_unique<Dialog>();
    }
    QWidget* root() const { return dialog.get(); }

    static int32_t BoardParam(int number) {
        int32_t value = 0;
        QBC_GetParam(0, number, &value);
        return value;
    }
    // The board and the mirror both hold the value.
    static void SetBoardParam(int number, int32_t value) {
        QBC_SetParam(0, number, value);
        g_params[number] = value;
    }
    // Shown once the dialog is (tests do not show it).
    bool Visible(const char* name) const {
        return Find<QWidget>(root(), name)->isVisibleTo(root());
    }

    std::unique_ptr<Dialog> dialog;
};
