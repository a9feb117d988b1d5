// A Windows phone library in libGBP.so's place (System.h): the user names one
// with GBP_LIBRARY=/path/GBP.DLL, or puts the file (or a link to it) at
// $XDG_CONFIG_HOME/gbp/GBP.DLL, and the five calls go to it. It runs inside
// velmoran-gbp-host.exe (gbp/host/) under Wine, in Velmoran's own Wine folder
// (WineFolder.h). The host starts at the first InitGBPMode and stays for the
// program's life, so each transfer after the first costs no start; it ends
// with the program.
//
// In three parts, as the host is: its process (HostProcess.h: the library's
// file, Wine, the COM links, starting and ending the host), its channel
// (HostChannel.h: the pipe) and, here, the five calls.
//
// Each InitGBPMode points COM n of that folder (dosdevices/com<n>) at the
// device this library would itself use for COM n (MapPort), so the named
// library opening COM n reaches the same cable.
//
// Every call has a time limit (GBP_HOST_TIMEOUT_MS, default 60000 ms): a
// library that never returns fails the call, and the host is ended. A host
// that ends in the middle of a call (the library crashed) fails the call
// likewise. Either way the trace says so, the calls fail until the next
// InitGBPMode, and that one starts a new host.
#include "gbp/include/GBP.h"
#include "gbp/src/System.h"
#include "gbp/src/posix/HostProcess.h"
#include "gbp/src/posix/WineFolder.h"

#include <algorithm>
#include <optional>
#include <string>

namespace gbp {

namespace {

class HostedLibrary final : public NamedLibrary {
public:
    // Asked at every InitGBPMode: the path the user named.
    std::string path;

    std::int32_t InitGBPMode(std::uint8_t port, const Trace& trace) override {
        Say(trace, "phone library " + path + " named (" +
                       (Env("GBP_LIBRARY").empty() ? "the file in the configuration folder"
                                                   : "GBP_LIBRARY") +
                       "): its calls go to it under Wine");
        if (!host_.Running() || host_.Library() != path) {
            host_.End();
            if (!StartHost(trace)) {
                return GBP_PORT_ERROR;
            }
        }
        if (!MapComPort(prefix_, port, trace)) {
            return GBP_PORT_ERROR;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::InitGBPMode;
        request.first = port;
        return Result(host_.Call(request, trace), GBP_PORT_ERROR);
    }

    void EndGBPMode(const Trace& trace) override {
        if (!host_.Running()) {
            return;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::EndGBPMode;
        host_.Call(request, trace);
    }

    std::int32_t ClearNVMFile(std::uint8_t first, std::uint8_t second,
                              const Trace& trace) override {
        if (!host_.Running()) {
            return GBP_NOT_OPEN;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::ClearNVMFile;
        request.first = first;
        request.second = second;
        return Result(host_.Call(request, trace), GBP_LINE_ERROR);
    }

    std::int32_t ReadNVMFile(std::uint8_t first, std::uint8_t second, std::uint8_t* data,
                             std::size_t capacity, std::int32_t fourth,
                             const Trace& trace) override {
        if (!host_.Running()) {
            return GBP_NOT_OPEN;
        }
        const std::size_t size = std::min(capacity, gbp_host::ReadCapacity);
        gbp_host::Request request;
        request.function = gbp_host::Function::ReadNVMFile;
        request.first = first;
        request.second = second;
        request.number = fourth;
        request.data.assign(gbp_host::ReadCapacity, 0);
        std::copy(data, data + size, request.data.begin());
        const std::optional<gbp_host::Answer> answer = host_.Call(request, trace);
        if (answer) {
            // However much the host sends, the caller's buffer gets no more
            // than it holds.
            std::copy_n(answer->data.begin(), std::min(size, answer->data.size()), data);
        }
        return Result(answer, GBP_LINE_ERROR);
    }

    std::int32_t WriteNVMFile(std::uint8_t first, std::uint8_t second, const std::uint8_t* data,
                              std::int32_t length, const Trace& trace) override {
        if (!host_.Running()) {
            return GBP_NOT_OPEN;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::WriteNVMFile;
        request.first = first;
        request.second = second;
        request.number = length;
        if (length > 0) {
            request.data.assign(data, data + length);
        }
        return Result(host_.Call(request, trace), GBP_LINE_ERROR);
    }

private:
    static std::int32_t Result(const std::optional<gbp_host::Answer>& answer, std::int32_t failed) {
        if (!answer || answer->kind != gbp_host::AnswerKind::Returned) {
            return failed;
        }
        return answer->result;
    }

    bool StartHost(const Trace& trace) {
        // What can be told without Wine first.
        const std::string problem = CheckLibraryFile(path);
        if (!problem.empty()) {
            Say(trace, problem);
            return false;
        }
        const std::string wine = OnPath("wine");
        if (wine.empty()) {
            Say(trace,
                "Wine is not installed (no wine on the PATH); a Windows phone library runs "
                "only under Wine");
            Say(trace, WineHint);
            return false;
        }
        prefix_ = WineFolder();
        if (prefix_.empty()) {
            Say(trace, "no home folder for Velmoran's Wine folder");
            return false;
        }
        if (!PrepareWineFolder(wine, prefix_, trace)) {
            return false;
        }
        if (!host_.Start(wine, prefix_, path, trace)) {
            Say(trace, WineHint);
            return false;
        }
        return true;
    }

    Host host_;
    std::string prefix_;
};

// The one for the program's life; its host ends with the program.
HostedLibrary hosted;

}  // namespace

NamedLibrary* LibraryNamedByUser() {
    const std::optional<std::string> path = NamedLibraryPath();
    if (!path) {
        return nullptr;
    }
    hosted.path = *path;
    return &hosted;
}

}  // namespace gbp
