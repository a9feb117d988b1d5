// The emulator program's loop on its pseudo-terminal: moves bytes between the
// device and the line model, answers on time, and wakes at once on a signal.
#pragma once

#include "emulator/LineModel.h"
#include "emulator/Options.h"
#include "emulator/PhoneModel.h"

namespace emulator {

// Makes SIGINT, SIGTERM and SIGHUP stop Serve and SIGUSR1 print the counts,
// and ignores SIGPIPE. Returns the read end of a pipe the handlers write to,
// which Serve polls so that it wakes at once; -1 with errno set on failure.
int CatchSignals();

// Serves peers on `master` until a signal stops it, the line drops or, with
// --exit-on-close, the first peer goes. Returns the exit status.
int Serve(LineModel& line, const Options& o, int master, int wake);

// "counts sent=N received=N corrupted=N span=S line=L" on standard output;
// S is the seconds from the first byte that crossed the line since the last
// such line to the last one (0 when none did), L the line settings seen while
// the peer's bytes came ("115200/8N1", several separated by commas, or
// "none").
void PrintCounts(const LineCounts& counts);

// Writes the phone's 16-04 to the --store file, when one is given; says so on
// standard error when it cannot.
void SaveStore(const Options& o, const PhoneModel& phone);

}  // namespace emulator
