#include "sim/session.h"

namespace qbcsim {

// A board switched off keeps its time where it stopped and answers nothing.
Session::Session(int board) : board_(&TheBoard()) {
    const bool powered = BoardPowered();
    if (powered) board_->Advance();
    answered_ = board == 0 && powered && board_->Answers();
    if (answered_) board_->NoteHostCall();
}

}  // namespace qbcsim
