#pragma once

#include "params/params.h"
#include "tests/support/dialog_fixture.h"

// A configuration dialog of type Dialog on the simulated board, opened as
// the main window's start-up leaves it.
template <typename Dialog>
class ConfigDialogTest : public DialogFixture<Dialog> {
protected:
    // Shown once the dialog is (tests do not show it).
    bool Visible(const char* name) const {
        return DialogTest::Find<QWidget>(this->root(), name)->isVisibleTo(this->root());
    }
};
