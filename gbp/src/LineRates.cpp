// The line rates the library sets: the same on every system.
#include "gbp/src/System.h"

#include <string>

namespace gbp {

bool SerialLink::Supports(int baud) {
    for (const int rate : LineRates) {
        if (rate == baud) {
            return true;
        }
    }
    return false;
}

std::string SerialLink::Rates() {
    std::string text;
    for (const int rate : LineRates) {
        text += (text.empty() ? "" : ", ") + std::to_string(rate);
    }
    return text;
}

}  // namespace gbp
