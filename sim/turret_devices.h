#pragma once

/*
 * Entry points of the two turret device libraries the zoom service loads
 * at run time (Revolver_Dll.so, NikonTurret.so), as function types for
 * dlsym. sim/ builds simulated stand-ins of both:
 *   Revolver_Dll.so: a six-position revolver answering on the serial port
 *     $QBCSIM_REVOLVER_PORT (default 1; 0 = no revolver), 400 ms a step;
 *   NikonTurret.so: a five-position turret, 300 ms a step.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Revolver_Dll.so */
typedef const char* (*RevolverGetDllVersionFn)(void);
typedef int (*RevolverSetTimeOutRxCommandFn)(int milliseconds);
typedef int (*RevolverGetFwVersionFn)(char* text /* 128 bytes */);
typedef int (*RevolverInitCommFn)(int port, int baud); /* 0 = port opened */
typedef int (*RevolverCloseCommFn)(void);
/* 0 = read, -1 = time-out, -2 = checksum error; s2..s7 error flags,
 * s10 non-zero while moving, s1 the position, s8 s9 unused */
typedef int (*RevolverGetStateFn)(uint8_t* s1, uint8_t* s2, uint8_t* s3, uint8_t* s4, uint8_t* s5,
                                  uint8_t* s6, uint8_t* s7, uint8_t* s8, uint8_t* s9, uint8_t* s10);
typedef int (*RevolverGetParametersFn)(uint8_t* buffer, int size);
typedef int (*RevolverGoToPositionFn)(int position);
typedef int (*RevolverTrilloFn)(int count);

/* NikonTurret.so: BrvCmd(1, 2) open, (2, 0) close, (3, 1 or 0) step plus
 * or minus, (4, address of an int) read the position (0 = moving). */
typedef int (*NikonBrvCmdFn)(int command, intptr_t argument);

#ifdef __cplusplus
}
#endif
