// Which device a COM port number stands for. The first of these that names a
// device decides, and a later one is never tried after it, even when the
// device it names cannot be opened:
//   1. the environment variable GBP_COM<n>, when set and not empty;
//   2. the per-user link $XDG_CONFIG_HOME/gbp/com<n> (default
//      ~/.config/gbp/com<n>), when there is an entry of that name, also a
//      link to a missing device;
//   3. Wine's link for the same port, ${WINEPREFIX:-~/.wine}/dosdevices/com<n>,
//      likewise;
//   4. /dev/ttyS<n-1>.
// That is PortMap.cpp. On Windows (PortMapWin32.cpp) GBP_COM<n> names the
// device, or else it is the port itself, \\.\COM<n>.
#pragma once

#include <string>

namespace gbp {

struct PortDevice {
    // The path to open (a link is opened through).
    std::string path;
    // Where the path came from, in words, for the trace: "from GBP_COM4",
    // "from the link /home/ann/.config/gbp/com4 -> /dev/ttyUSB0",
    // "by default: no GBP_COM4, no ...".
    std::string source;
};

// The device of COM port `port` (1..6).
PortDevice MapPort(int port);

}  // namespace gbp
