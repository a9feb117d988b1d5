// The environment on POSIX systems (System.h): the C library's, whose values
// are taken as UTF-8.
#include "gbp/src/System.h"

#include <cstdlib>

namespace gbp {

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

}  // namespace gbp
