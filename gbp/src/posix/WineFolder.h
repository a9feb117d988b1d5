// Velmoran's own Wine folder (prefix), where the library host runs:
// ${XDG_DATA_HOME:-~/.local/share}/velmoran/wine, made on first use; the
// user's own Wine folder is never touched.
//
// It is made for Wine's 32-bit half alone (WINEARCH=win32), which is all the
// host and a maker's library need: half the time and half the disk of a
// folder for both halves. Wine makes it without Mono, Gecko or menu entries
// for the desktop, and without a display, so that it shows no window of its
// own while it works. It is made under a name of its own beside its place
// ("wine.making-<process>") and given its name only once it is whole, with a
// marker inside: a run that ends half-way leaves a folder the next run
// removes and makes again, never one taken for made. A folder for Wine's
// 64-bit half, which earlier versions made, is replaced the same way: the new
// one is made beside it, then takes its name, and the old one is removed. A
// link at the folder's place is someone's choice and is used as it is.
#pragma once

#include "gbp/src/posix/HostProcess.h"

#include <string>

namespace gbp {

// Velmoran's Wine folder; empty without a home.
std::string WineFolder();

// Whether the folder is made: a link, or a folder of ours made whole for
// Wine's 32-bit half.
bool WineFolderMade(const std::string& prefix);

// Makes Velmoran's Wine folder with `wine` when it is not made yet; true once
// it is. False, with the trace saying why, when it cannot be made, or when
// `keepWaiting` gave it up (Wine's programs for it are ended then). In the
// `background`, Wine makes it at low priority.
bool PrepareWineFolder(const std::string& wine, const std::string& prefix, const HostTrace& trace,
                       const KeepWaiting& keepWaiting = {}, bool background = false);

// Ends every Wine program of `folder` and its server, Wine's own way (its
// server writes the registry first), and waits until they have ended.
// Nothing without Wine's wineserver on the PATH.
void EndWineOf(const std::string& folder);

// Whether a library host of Velmoran's (of another run of the program) runs
// in the Wine folder: its Wine programs are not this run's to end then. By
// the processes' command lines and environments (Linux's /proc); false where
// they cannot be read.
bool HostRunsIn(const std::string& folder);

}  // namespace gbp
