/*
 * GBPStatus: an optional export of our libGBP.so, beside the five of GBP.h,
 * through which a program hears of a long step inside a call: preparing Wine
 * for a Windows phone library the user named in place of the library's own
 * protocol, the first time, takes seconds. Another library need not have it:
 * a program looks it up and does without when it is missing.
 *
 * The callback runs on the thread that made the call, inside the call: first
 * with a text to show (UTF-8, e.g. "Preparing Wine for the phone
 * library..."), then with an empty text once the step is over.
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

#ifdef __cplusplus
}
#endif

#endif /* GBP_STATUS_H */
