#include "sim/session.h"

namespace qbcsim {

std::recursive_mutex& BoardMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

Session::Session(int board) : lock_(BoardMutex()), board_(&TheBoard()) {
    answered_ = board == 0 && board_->Present();
    if (answered_) board_->Advance();
}

}  // namespace qbcsim
