// The emulator's device: a pseudo-terminal, and the symlink --link makes to it.
#pragma once

#include <optional>
#include <string>

namespace emulator {

struct Pty {
    int master = -1;     // non-blocking, closed on exec
    std::string device;  // the path peers open, e.g. /dev/pts/7
};

// A new pseudo-terminal whose device side starts in raw mode; nullopt, with
// errno set, when the system gives none.
std::optional<Pty> OpenPty();

// Makes `link` a symlink to `device`, replacing an old symlink there but
// nothing else. The message when it cannot, else nullopt.
std::optional<std::string> MakeLink(const std::string& link, const std::string& device);

// Removes `link` when it still names `device`.
void RemoveLink(const std::string& link, const std::string& device);

}  // namespace emulator
