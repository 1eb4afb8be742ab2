#pragma once

#include <memory>
#include <vector>

#include "controller/qbc140.h"
#include "infra/widgets/led_indicator.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"

// A dialog of type Dialog through its real widgets offscreen, on the
// simulated board opened as the main window's start-up leaves it. Open()
// builds the dialog (tests do not show it unless they need to); TearDown
// destroys it before the board fixture ends.
template <typename Dialog>
class DialogFixture : public DialogTest {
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

    // Opens the dialog; the parameter writes before it are dropped.
    void Open() {
        sim::Board::TakeParamWrites();
        dialog = std::make_unique<Dialog>();
    }
    QWidget* root() const { return dialog.get(); }

    // Whether the light of that name is on.
    bool Lit(const char* light) const {
        auto* led = Find<LedIndicator>(root(), light);
        return led != nullptr && led->isOn();
    }
    // The value the board holds.
    static int32_t BoardParam(int number) {
        int32_t value = 0;
        QBC_GetParam(0, number, &value);
        return value;
    }

    std::unique_ptr<Dialog> dialog;
};
