// Binding of the phone library. TGBPCtrl forwards each call unchanged to the
// library export of the same name and returns its result unchanged; it holds
// no state (the library keeps the connection). The five exports are bound
// when the program is loaded.
#pragma once

#include "gbp/include/GBP.h"

#include <cstdint>

class TGBPCtrl {
public:
    std::int32_t InitGBPMode(std::uint8_t port) { return ::InitGBPMode(port); }
    void EndGBPMode() { ::EndGBPMode(); }
    std::int32_t ClearNVMFile(std::uint8_t first, std::uint8_t second) {
        return ::ClearNVMFile(first, second);
    }
    std::int32_t ReadNVMFile(std::uint8_t first, std::uint8_t second, std::uint8_t* data,
                             std::int32_t fourth) {
        return ::ReadNVMFile(first, second, data, fourth);
    }
    std::int32_t WriteNVMFile(std::uint8_t first, std::uint8_t second, std::uint8_t* data,
                              std::int32_t length) {
        return ::WriteNVMFile(first, second, data, length);
    }
};

// The program-wide instance.
extern TGBPCtrl GBP;
