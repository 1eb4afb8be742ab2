// Stand-ins for a faulty Revolver_Dll, for the tests: built without the
// entry "Trillo" (REVOLVER_MISSING_ENTRY), or complete with a revolver on
// COM 1 whose every state read fails its checksum.
#include <cstdint>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT const char* GetDllVersion(void) { return "0.0.1 (faulty)"; }
EXPORT int SetTimeOutRxCommand(int) { return 0; }
EXPORT int InitComm(int port, int) { return port == 1 ? 0 : -1; }
EXPORT int CloseComm(void) { return 0; }
EXPORT int GetFwVersion(char* text) {
    std::strcpy(text, "faulty");
    return 0;
}
EXPORT int GetState(uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                    uint8_t*, uint8_t*) {
    return -2;
}
EXPORT int GetParameters(uint8_t*, int) { return 0; }
EXPORT int GoToPosition(int) { return 0; }
#ifndef REVOLVER_MISSING_ENTRY
EXPORT int Trillo(int) { return 0; }
#endif
