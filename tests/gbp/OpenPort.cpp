// Opens a COM port through libGBP as the program's Download would, closes it
// again, and prints "result <InitGBPMode's result>". Tests run it as another
// user, since root may open any device.
//
//   gbp_open_port <port>
#include "gbp/include/GBP.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int port = argc > 1 ? std::atoi(argv[1]) : 4;
    const std::int32_t result = InitGBPMode(static_cast<std::uint8_t>(port));
    if (result == GBP_OK) {
        EndGBPMode();
    }
    std::printf("result %d\n", static_cast<int>(result));
    return 0;
}
