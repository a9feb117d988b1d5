// velmoran-phone-emulator: a phone on a pseudo-terminal that answers the phone
// library's protocol, with the faults a real line and phone can show. See
// --help and docs/protocol.md.
#include "emulator/LineModel.h"
#include "emulator/Options.h"
#include "emulator/PhoneModel.h"
#include "emulator/Pty.h"
#include "emulator/Serve.h"
#include "emulator/StoreFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

using namespace emulator;

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (AsksForHelp(args)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // ParseOptions gives either Options or the error text; as with every setup failure below, the
    // status is 2.
    const auto parsed = ParseOptions(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "%s: %s\n%s", ProgramName, error->c_str(), Usage);
        return 2;
    }
    const Options& o = std::get<Options>(parsed);

    // The phone is filled from --sec before it is moved into the LineModel; after that, only
    // line.phone() reaches it.
    PhoneModel phone(o.faults, o.maxChunk);
    if (!o.sec.empty()) {
        auto initial = LoadStoreFile(o.sec);
        if (!initial) {
            std::fprintf(stderr, "%s: cannot read %s (or longer than 65535 bytes)\n", ProgramName,
                         o.sec.c_str());
            return 2;
        }
        phone.SetFile(16, 4, std::move(*initial));
    }
    // wake is the pipe's read end that Serve polls, so a signal ends its wait at once.
    const int wake = CatchSignals();
    if (wake < 0) {
        std::fprintf(stderr, "%s: pipe: %s\n", ProgramName, std::strerror(errno));
        return 2;
    }
    const auto pty = OpenPty();
    if (!pty) {
        std::fprintf(stderr, "%s: pseudo-terminal: %s\n", ProgramName, std::strerror(errno));
        return 2;
    }
    if (!o.link.empty()) {
        if (const auto error = MakeLink(o.link, pty->device)) {
            std::fprintf(stderr, "%s: %s\n", ProgramName, error->c_str());
            // The master is closed here because this return skips the cleanup that follows Serve.
            close(pty->master);
            return 2;
        }
    }

    LineModel line(o.line, std::move(phone));
    // The device path is printed and flushed before serving, so whoever reads standard output can
    // open the device while the program runs.
    std::printf("%s\n", pty->device.c_str());
    std::fflush(stdout);
    const int status = Serve(line, o, pty->master, wake);

    // Cleanup runs whatever status Serve gave: the link is removed, then the store is saved and
    // the counts are printed.
    close(pty->master);
    if (!o.link.empty()) {
        RemoveLink(o.link, pty->device);
    }
    SaveStore(o, line.phone());
    PrintCounts(line.counts());
    return status;
}
