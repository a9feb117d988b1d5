#include "gbp/src/System.h"
#include "gbp/src/posix/Posix.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gbp {

namespace {

// An environment variable's value; empty when unset.
std::string Env(const char* name) {
    return EnvironmentValue(name).value_or("");
}

bool Absolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace

std::string UserHome() {
    const std::string home = Env("HOME");
    if (Absolute(home)) {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && Absolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

namespace {

// A folder of the XDG base directories: the variable's value when absolute (a
// relative one is ignored, as they ask), else the folder below the home.
std::string XdgFolder(const char* variable, const char* belowHome) {
    const std::string folder = Env(variable);
    if (Absolute(folder)) {
        return folder;
    }
    const std::string home = UserHome();
    return home.empty() ? "" : home + belowHome;
}

}  // namespace

std::string UserConfigHome() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string UserDataHome() {
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

namespace {

// Wine's folder: a relative $WINEPREFIX is ignored, as Wine refuses one.
std::string WinePrefix(const std::string& home) {
    const std::string prefix = Env("WINEPREFIX");
    if (Absolute(prefix)) {
        return prefix;
    }
    return home.empty() ? "" : home + "/.wine";
}

enum class Lookup { Found, Missing, Failed };

// Whether there is an entry at `path`, a dangling link included; fills in
// how it reads for the trace, or why it could not be looked at.
Lookup Entry(const std::string& path, std::string& source, int& error) {
    struct stat st {};
    if (path.empty()) {
        return Lookup::Missing;
    }
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return Lookup::Missing;
        }
        error = errno;
        source = "cannot look at " + path + ": " + std::strerror(error);
        return Lookup::Failed;
    }
    source = "from the link " + path;
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n >= 0 && static_cast<std::size_t>(n) < target.size()) {
            source += " -> " + std::string(target.data(), static_cast<std::size_t>(n));
        }
    } else {
        source = "from " + path + ", which is not a link";
    }
    return Lookup::Found;
}

}  // namespace

PortDevice MapPort(int port) {
    const std::string n = std::to_string(port);
    const std::string variable = "GBP_COM" + n;
    const std::string value = Env(variable.c_str());
    if (!value.empty()) {
        return {value, "from " + variable};
    }
    const std::string home = UserHome();
    const std::string config = UserConfigHome();
    const std::string wine = WinePrefix(home);
    std::vector<std::string> looked{"no " + variable};
    for (const std::string& path : {config.empty() ? config : config + "/gbp/com" + n,
                                    wine.empty() ? wine : wine + "/dosdevices/com" + n}) {
        PortDevice device{path, {}};
        switch (Entry(path, device.source, device.error)) {
            case Lookup::Found:
                return device;
            case Lookup::Failed:
                device.path.clear();
                return device;
            case Lookup::Missing:
                break;
        }
        if (!path.empty()) {
            looked.push_back("no " + path);
        }
    }
    std::string source = "by default: ";
    for (std::size_t i = 0; i < looked.size(); ++i) {
        source += (i > 0 ? ", " : "") + looked[i];
    }
    return {"/dev/ttyS" + std::to_string(port - 1), source};
}

}  // namespace gbp
