#include "app/module_links.h"

// The auto-home sequencer and the reference-mark logger are
// not part of the program yet: each link keeps the state those modules
// start with.
void LinkAutoHomeTimer() {}
void LinkLogReferenceMarks() {}
bool LinkAutoHomeTraceOn() { return false; }
