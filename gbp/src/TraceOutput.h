// Standard error as the trace reaches it: the trace is a guest in its host
// program, so writing it never stops, blocks or kills that program.
#pragma once

#include <string_view>

namespace gbp {

// Writes all of `text` to standard error, or nothing more once it cannot:
// false when standard error is closed, refuses the bytes, has no reader, or
// would make the caller wait. The host's signal mask, signal handlers and
// file status flags are left as they were; a SIGPIPE the write raises is
// taken back before it reaches the host.
bool WriteToStandardError(std::string_view text);

}  // namespace gbp
