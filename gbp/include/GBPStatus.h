/*
 * GBPStatus: the optional exports of our libGBP.so, beside the five of
 * GBP.h, for a program with a window: preparing Wine for a Windows phone
 * library the user named in place of the library's own protocol takes
 * seconds the first time. Another library need not have them: a program
 * looks each up and does without when it is missing.
 *
 * GBPSetStatusCallback: the program hears of a long step inside a call. The
 * callback runs on the thread that made the call, inside the call: with a
 * text to show (UTF-8, e.g. "Preparing Wine for the phone library..."),
 * again with the same text every 50 ms or so while the step lasts (so that
 * the program can paint its window meanwhile), then with an empty text once
 * the step is over.
 *
 * GBPPrepare: starts making the named library ready (Wine's folder, the
 * library's host) in the background at low priority, and returns at once;
 * the first InitGBPMode then waits only for what is left. Nothing when no
 * library is named.
 *
 * GBPStop: gives up at once what the library prepares or waits for (the
 * program is ending): a call waiting for it fails. May be called from the
 * status callback.
 */
#ifndef GBP_STATUS_H
#define GBP_STATUS_H

#include "gbp/include/GBP.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*GBPStatusCallback)(const char* text);

/* Sets the callback (null: none). */
GBP_API void GBP_CALL GBPSetStatusCallback(GBPStatusCallback callback);
GBP_API void GBP_CALL GBPPrepare(void);
GBP_API void GBP_CALL GBPStop(void);

#ifdef __cplusplus
}
#endif

#endif /* GBP_STATUS_H */
