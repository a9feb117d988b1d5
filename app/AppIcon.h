// The program's own icon: a phone whose screen shows a four-grey landscape.
// Its pixels are drawn by tools/icon when the program is built.
#pragma once

#include "platform/PixelBuffer.h"

#include <vector>

// The icon at the sizes window systems ask for (16 to 128 pixels), alpha
// straight.
std::vector<TPixelBuffer> AppIconImages();
