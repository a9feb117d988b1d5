// Where the trace's lines go: the trace is a guest in its host program, so
// writing it never stops, blocks or kills that program. One implementation per
// system: TraceOutput.cpp writes to standard error, TraceWin32.cpp to the place
// GBP_TRACE chooses on Windows.
#pragma once

#include <string_view>

namespace gbp {

// Writes one finished line of the trace ("GBP: ...\n") to its place; false
// when that place refuses it, which ends the trace for the run.
//
// On POSIX the place is standard error, and it refuses a line when it is
// closed, refuses the bytes, has no reader, or would make the caller wait.
// The host's signal mask, signal handlers and file status flags are left as
// they were; a SIGPIPE the write raises is taken back before it reaches the
// host.
bool WriteTraceLine(std::string_view line);

}  // namespace gbp
