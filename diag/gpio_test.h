#pragma once

// The loop-back test of the eight GPIO lines: with every line an output it
// drives a walking one, a walking zero and every pattern 0..255, reads the
// levels back after each and logs every mismatch ("Error output %02X read
// %02X"); "passed GPIO test" only when all 272 patterns read back. The
// lines then get the window's last sent direction and outputs again.
// Answers the number of mismatching patterns.
int GPIO_TEST();
