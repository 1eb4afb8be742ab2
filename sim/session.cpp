#include "sim/session.h"

namespace qbcsim {

std::recursive_mutex& BoardMutex() {
    static auto* mutex = new std::recursive_mutex;  // outlives every static object
    return *mutex;
}

Session::Session(int board) : lock_(BoardMutex()), board_(&TheBoard()) {
    board_->Advance();
    answered_ = board == 0 && board_->Answers();
    if (answered_) board_->NoteHostCall();
}

}  // namespace qbcsim
