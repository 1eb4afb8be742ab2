// A stand-in for a NikonTurret library that lacks its entry "BrvCmd".
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int BrvCommand(int, long) { return 1; }
