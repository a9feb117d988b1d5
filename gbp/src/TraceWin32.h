// Where the trace goes on Windows (WriteTraceLine, TraceOutput.h), and its
// words for a port that could not be used. A program started from the Start menu has no standard
// error, so GBP_TRACE chooses the place:
//   "1"          the process's standard error when it has one (a console
//                program, or output redirected), else the debugger output
//                (OutputDebugString: a debugger or Sysinternals DebugView
//                shows it);
//   other value  a file name: each line is appended to that file (created
//                when missing); the debugger output when it cannot be opened.
// Unset, empty or "0": no trace (GBP.cpp does not call these then). Every
// line finds a place, so the trace never ends early on Windows.
#pragma once

#include "gbp/src/SerialLink.h"

#include <string>
#include <vector>

namespace gbp {

// Why the port at `path` could not be used, one trace line each (without
// "GBP: ").
std::vector<std::string> OpenFailureLines(const std::string& path, int baud,
                                          const OpenFailure& failure);

}  // namespace gbp
