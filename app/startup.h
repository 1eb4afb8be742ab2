#pragma once

#include <cstdint>

#include "controller/board_connection.h"

// The board side of the main window's start-up, in the order the window
// runs it; the window fills its own fields in between.

// Reads "BrevantTester" (low byte) into g_tester_mode; when set, logs
// "BRV_TEST is 1" and the five build lines. Returns the flag.
uint8_t ReadTesterMode();

// OpenBoard with its retries; on success g_board_installed := 1, all 512
// parameters, the user data block, the resolutions and the goto memory are
// read. False without a board (nothing else is read then).
bool OpenBoardAndReadState(BoardVersionTexts& versions);

// The program's external output bytes to the board (QBC_SetExternIO).
void WriteExternOutputs();

// The build's date and time as the compiler gives them ("May 15 2019",
// "14:27:56").
const char* BuildDate();
const char* BuildTime();
