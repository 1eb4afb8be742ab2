#pragma once

#include <memory>

#include "config/encoder.h"
#include "infra/widgets/dialog_kit.h"
#include "infra/widgets/typed_field.h"

class AxisRadios;
class QLineEdit;
namespace Ui {
class EncoderDialogForm;
}

// "Encoder": how the board reads the encoder of one axis at a time (lists,
// resolution, reference-mark geometry and options, count direction), with
// four read-only rows of the raw parameters. Modal; works on g_radio_last
// and leaves it on the last axis chosen. Choosing an axis applies the page
// of the axis left; "Exit" applies and closes; the close box closes without
// applying. Timer 1 (100 ms) forces "1x" for TTL signals and logs new
// reference marks of the axes whose logging is on.
class EncoderDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit EncoderDialog(QWidget* parent = nullptr);
    ~EncoderDialog() override;

    void OnTimer() override;
    void OnAxisChosen(int axis);
    void OnLoggingToggled(bool on);
    void OnExit();

private:
    void FillLists();
    void ShowAxisControls(int axis);
    void ShowPage(const EncoderPage& page);
    void ShowReadouts(int axis);
    // The page as the controls hold it; a number field whose text is
    // refused shows its last good value again and keeps it.
    EncoderPage TypedPage();
    void Apply();

    std::unique_ptr<Ui::EncoderDialogForm> ui_;
    AxisRadios* radios_ = nullptr;
    EncoderPage shown_;  // the page as last loaded: the fields' last good values
    TypedField resolution_, fixed_increment_, pitch_;
};
