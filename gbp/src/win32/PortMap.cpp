// Which device a COM port number stands for on Windows: the device named by
// GBP_COM<n> when set and not empty (a device path such as \\.\COM12 or
// \\.\USBSER000), else the port itself, \\.\COM<n>. The \\.\ form opens every
// port, also those above COM9.
#include "gbp/src/System.h"

namespace gbp {

PortDevice MapPort(int port) {
    const std::string n = std::to_string(port);
    const std::string variable = "GBP_COM" + n;
    const std::string value = EnvironmentValue(variable.c_str()).value_or("");
    if (!value.empty()) {
        return {value, "from " + variable};
    }
    return {"\\\\.\\COM" + n, "by default: no " + variable};
}

}  // namespace gbp
