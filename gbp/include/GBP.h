/*
 * GBP: the phone library's C interface. Five exports open and close the
 * phone's service mode (GBP mode) on a serial port and read, erase and write
 * files of its non-volatile memory (NVM), each named by two 8-bit numbers.
 *
 * Every function returns GBP_OK (exactly 1) on success. Any other value is a
 * failure; the values below tell the causes apart for diagnosis, but a caller
 * that only needs success or failure compares with 1 and nothing else.
 *
 * Any library with these five exports can take this one's place at load time.
 *
 * The device of COM port n (1..6) is named by the first of these that is
 * there; a later one is not tried when the device it names cannot be opened:
 *   1. the environment variable GBP_COM<n>, e.g. GBP_COM4=/dev/pts/7 (empty
 *      counts as unset);
 *   2. the per-user link $XDG_CONFIG_HOME/gbp/com<n>, by default
 *      ~/.config/gbp/com<n> (ln -s /dev/ttyUSB0 ~/.config/gbp/com4);
 *   3. Wine's link for the port, ${WINEPREFIX:-~/.wine}/dosdevices/com<n>;
 *   4. /dev/ttyS<n-1>.
 * A link to a missing device fails like a missing device. Only a missing entry
 * moves on to the next source: one that cannot be looked at (a folder the
 * user may not read) fails InitGBPMode with GBP_PORT_ERROR, and the trace
 * says which and why. A relative WINEPREFIX, like a relative
 * XDG_CONFIG_HOME, is ignored.
 * On Windows (GBP.dll) COM port n is the device named by GBP_COM<n> when set
 * and not empty (e.g. GBP_COM4=\\.\COM12), else \\.\COM<n>.
 *
 * Configuration (environment of the process, read on every InitGBPMode):
 *   GBP_COM<n>      device of COM port n, as above
 *   GBP_TIMEOUT_MS  wait for a reply beyond its time on the wire, 1..60000,
 *                   default 250
 *   GBP_RETRIES     further attempts of one exchange, 0..20, default 3
 *   GBP_BAUD        line rate, one of 9600 19200 38400 57600 115200 230400
 *                   460800 921600, default 115200 (always 8N1, no flow
 *                   control); any other value fails InitGBPMode with
 *                   GBP_PORT_ERROR, and the trace says why
 *   GBP_CHUNK       data bytes per frame, 64..4096, default 4096 (the phone
 *                   may announce less)
 *   GBP_TRACE       1: write one line per step to standard error, each
 *                   beginning "GBP: ": the device COM n became and from which
 *                   source, why it could not be opened or set up, each
 *                   exchange's outcome, each call's result. Unset, empty or 0:
 *                   the library writes nothing at all. Read on every call.
 *                   On Windows, where a program started from the Start menu
 *                   has no standard error, GBP_TRACE=1 writes to standard
 *                   error when the process has one and else to the debugger
 *                   output (OutputDebugString); any other value names a file
 *                   the lines are appended to (e.g. GBP_TRACE=%TEMP%\gbp.txt).
 *                   The trace never waits for standard error nor lets a
 *                   SIGPIPE reach the program; a line standard error refuses
 *                   ends the trace for the rest of the run.
 *   GBP_LIBRARY     (libGBP.so only) a Windows phone library, e.g. the phone
 *                   maker's GBP.DLL, to make the five calls in this one's
 *                   place; without it, the file or link
 *                   $XDG_CONFIG_HOME/gbp/GBP.DLL (default ~/.config/gbp/GBP.DLL)
 *                   when there is one. The library runs under Wine inside
 *                   velmoran-gbp-host.exe (found beside libGBP.so, or named
 *                   by VELMORAN_GBP_HOST), in a Wine folder of Velmoran's own,
 *                   ${XDG_DATA_HOME:-~/.local/share}/velmoran/wine, made at
 *                   the first InitGBPMode that needs it; Wine's COM n there is
 *                   pointed at COM n's device as above before each
 *                   InitGBPMode. A file that is missing, not a 32-bit (i386)
 *                   DLL or without one of the five exports, or Wine missing,
 *                   fails InitGBPMode with GBP_PORT_ERROR, and the trace says
 *                   why. A call the library does not return from in time,
 *                   like one during which it crashed, fails with
 *                   GBP_LINE_ERROR (InitGBPMode: GBP_PORT_ERROR); the calls
 *                   then fail with GBP_NOT_OPEN until the next InitGBPMode,
 *                   which starts the library afresh. The time bound below is
 *                   then that library's, within GBP_HOST_TIMEOUT_MS.
 *   GBP_HOST_TIMEOUT_MS  (libGBP.so only) the time one call of that library
 *                   may take, 1..3600000, default 60000
 * Another value that is not a whole number in range is ignored (default used).
 *
 * Time bound: one exchange (a request and its reply) gives up after
 * (GBP_RETRIES + 1) attempts of GBP_TIMEOUT_MS plus 1.25 times both frames'
 * time on the wire. InitGBPMode, ClearNVMFile and EndGBPMode make one
 * exchange each, ReadNVMFile at most ceil(5565 / chunk) and WriteNVMFile
 * ceil(length / chunk) (at least one); InitGBPMode with a session still open
 * first makes the Close exchange of that session. With the defaults and no phone
 * answering, a call returns after about 1 s; a device that cannot be opened
 * fails at once. No call dispatches anything or waits on anything else.
 *
 * The protocol on the line is described in docs/protocol.md.
 */
#ifndef GBP_H
#define GBP_H

#include <stdint.h>

/* Calling convention of the five exports: __stdcall on 32-bit Windows, as
 * Windows DLLs use (exported under their plain names, InitGBPMode and not
 * _InitGBPMode@4), the platform's one C convention elsewhere. A build may
 * define GBP_CALL to match another library (a 32-bit __cdecl one, say). */
#ifndef GBP_CALL
#if defined(_WIN32) && defined(__i386__)
#define GBP_CALL __stdcall
#else
#define GBP_CALL
#endif
#endif

#if defined(_WIN32)
#if defined(GBP_BUILDING_LIBRARY)
#define GBP_API __declspec(dllexport)
#else
#define GBP_API __declspec(dllimport)
#endif
#else
#define GBP_API __attribute__((visibility("default")))
#endif

/* Results. */
/* success */
#define GBP_OK 1
/* the phone did not answer within the bound */
#define GBP_NO_ANSWER 0
/* the phone answered and refused the request */
#define GBP_REFUSED (-1)
/* frames kept arriving damaged, the line dropped, or the phone's replies made
 * no sense */
#define GBP_LINE_ERROR (-2)
/* no service-mode session is open; the line is not touched */
#define GBP_NOT_OPEN (-3)
/* a port outside 1..6, a null buffer, a length outside 0..65535 */
#define GBP_BAD_ARGUMENT (-4)
/* the device could not be opened, is not a serial line, or GBP_BAUD names no
 * rate the library sets */
#define GBP_PORT_ERROR (-5)
/* ReadNVMFile: the file is longer than 5565 bytes; its first 5565 bytes were
 * written */
#define GBP_TRUNCATED (-6)

#ifdef __cplusplus
extern "C" {
#endif

/* Opens service mode on COM port `port` (1..6). A session still open is
 * closed first, whatever `port` is. On failure no session is open. */
GBP_API int32_t GBP_CALL InitGBPMode(uint8_t port);

/* Closes service mode (tells the phone, then releases the device); harmless
 * when none is open. */
GBP_API void GBP_CALL EndGBPMode(void);

/* Erases NVM file first-second. */
GBP_API int32_t GBP_CALL ClearNVMFile(uint8_t first, uint8_t second);

/* Reads NVM file first-second into `data` from its byte 0. Writes at most the
 * file's length and never more than 5565 bytes; on a failure part way, the
 * bytes received so far stay written. `fourth` is reserved; pass 0. */
GBP_API int32_t GBP_CALL ReadNVMFile(uint8_t first, uint8_t second, uint8_t* data, int32_t fourth);

/* Replaces the content of NVM file first-second with `length` bytes of `data`
 * (0..65535). The phone takes the new content only once all of it arrived. */
GBP_API int32_t GBP_CALL WriteNVMFile(uint8_t first, uint8_t second, uint8_t* data, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* GBP_H */
