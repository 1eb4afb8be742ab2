#pragma once

#include "sim/board_home.h"

namespace qbcsim {

// One driver call: holds the board's lock, brings the board up to the
// present and tells whether board number 'board' answers.
class Session {
public:
    explicit Session(int board);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    explicit operator bool() const { return answered_; }
    Board* operator->() { return board_; }
    Board& operator*() { return *board_; }

private:
    BoardLock lock_;
    Board* board_;
    bool answered_;
};

}  // namespace qbcsim
