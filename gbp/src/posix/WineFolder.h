// Velmoran's own Wine folder (prefix), where the library host runs:
// ${XDG_DATA_HOME:-~/.local/share}/velmoran/wine, made on first use; the
// user's own Wine folder is never touched.
#pragma once

#include "gbp/src/posix/HostProcess.h"

#include <string>

namespace gbp {

// Velmoran's Wine folder; empty without a home.
std::string WineFolder();

// Makes Velmoran's Wine folder with `wine` when it is not made yet; true once
// it is. False, with the trace saying why, when it cannot be made, or when
// `keepWaiting` ended the wait. The window's status says so meanwhile
// (ShowStatus).
bool PrepareWineFolder(const std::string& wine, const std::string& prefix, const HostTrace& trace,
                       const KeepWaiting& keepWaiting = {});

}  // namespace gbp
