// What the POSIX parts of the library share among themselves (posix/):
// the user's folders and a write that no SIGPIPE escapes from.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace gbp {

// The user's home folder: $HOME, else the password database; empty when
// neither names one (PortMap.cpp).
std::string UserHome();

// The per-user configuration folder of the XDG base directories, where the
// COM links live: $XDG_CONFIG_HOME when absolute, else <home>/.config; empty
// without a home (PortMap.cpp).
std::string UserConfigHome();

// The per-user data folder of the XDG base directories: $XDG_DATA_HOME when
// absolute, else <home>/.local/share; empty without a home (PortMap.cpp).
std::string UserDataHome();

// write(2) on `fd` with SIGPIPE held back for this thread: a SIGPIPE the write
// raises is taken back before it reaches the program (EPIPE is returned), one
// that was already waiting stays for it (Trace.cpp).
ssize_t WriteWithoutSigpipe(int fd, const void* data, std::size_t size);

}  // namespace gbp
