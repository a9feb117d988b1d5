// A Linux program in the library host's place, for the tests of libGBP.so's
// side of the host without Wine: it speaks the host's pipe protocol
// (HostProtocol.h) on its standard input and output as velmoran-gbp-host.exe
// does, over a phone that keeps one entry in memory, and misbehaves as
// STAND_IN_HOST says:
//   (unset or empty)    answers Ready, then every call
//   hang:<function>     never answers that call
//   die:<function>      ends (exit status 3) in that call, with a line on
//                       standard error, as the real host does when the
//                       library crashes
//   version:<n>         answers Ready with protocol version n
//   out-of-turn:<function>  answers that call with a frame that is no answer
//   failed              answers Failed ("cannot load the library") and ends
// STAND_IN_HOST_ENTRY, when set, names a file with the entry the phone holds
// at first (0x5A bytes else). STAND_IN_HOST_LOG, when set, names a file each call is appended to,
// one line each ("ReadNVMFile 16 4"), and the host's process id first ("pid N").
//   gbp_stand_in_host --write-library <path>
// writes a file that passes the check of a phone library's file, for the
// library the tests name (it holds no code: only this host can serve it).
#include "gbp/host/HostProtocol.h"
#include "tests/gbp/LibraryImage.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool ReadAll(std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = read(STDIN_FILENO, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::exit(1);
        }
        done += static_cast<std::size_t>(n);
    }
}

void Log(const std::string& line) {
    const char* path = std::getenv("STAND_IN_HOST_LOG");
    if (path != nullptr && *path != '\0') {
        if (std::FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--write-library") {
        library_image::WriteUsableLibrary(argv[2]);
        return 0;
    }
    const char* modeText = std::getenv("STAND_IN_HOST");
    const std::string mode = modeText != nullptr ? modeText : "";
    const auto after = [&mode](const std::string& word) {
        return mode.rfind(word + ":", 0) == 0 ? mode.substr(word.size() + 1) : std::string();
    };
    Log("pid " + std::to_string(getpid()));
    if (mode == "failed") {
        const std::string why = "cannot load the library";
        Send(gbp_host::Encode(gbp_host::Answer{gbp_host::AnswerKind::Failed, 0,
                                               std::vector<std::uint8_t>(why.begin(), why.end())}));
        return 1;
    }
    const std::string version = after("version");
    Send(gbp_host::Encode(
        gbp_host::Answer{gbp_host::AnswerKind::Ready,
                         version.empty() ? gbp_host::ProtocolVersion : std::atoi(version.c_str()),
                         {}}));
    std::vector<std::uint8_t> entry(gbp_host::ReadCapacity, 0x5A);
    if (const char* first = std::getenv("STAND_IN_HOST_ENTRY")) {
        if (std::FILE* file = std::fopen(first, "rb")) {
            entry.resize(std::fread(entry.data(), 1, entry.size(), file));
            entry.resize(gbp_host::ReadCapacity, 0);
            std::fclose(file);
        }
    }
    for (;;) {
        gbp_host::Request request;
        const gbp_host::ReadOutcome outcome = gbp_host::ReadRequest(ReadAll, request);
        if (outcome != gbp_host::ReadOutcome::Request) {
            return outcome == gbp_host::ReadOutcome::Closed ? 0 : 1;
        }
        const std::string name = gbp_host::FunctionName(request.function);
        Log(name + " " + std::to_string(request.first) + " " + std::to_string(request.second));
        if (after("hang") == name) {
            for (;;) {
                pause();
            }
        }
        if (after("die") == name) {
            std::fprintf(stderr, "stand-in host: the library crashed in %s\n", name.c_str());
            return 3;
        }
        if (after("out-of-turn") == name) {
            Send({3, 0, 0, 0, 9, 9, 9});
            continue;
        }
        gbp_host::Answer answer{gbp_host::AnswerKind::Returned, 1, {}};
        if (request.function == gbp_host::Function::ReadNVMFile) {
            answer.data = entry;
        } else if (request.function == gbp_host::Function::WriteNVMFile) {
            entry.assign(request.data.begin(), request.data.end());
            entry.resize(gbp_host::ReadCapacity, 0);
        }
        Send(gbp_host::Encode(answer));
    }
}
