// The five exports: one session at a time, kept here between InitGBPMode and
// EndGBPMode. Settings are read from the environment on every InitGBPMode, so
// a test or a host program may change them between sessions; GBP_TRACE is
// read on every call.
#include "gbp/include/GBP.h"

#include "gbp/include/GBPStatus.h"
#include "gbp/src/Session.h"
#include "gbp/src/System.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Everything that differs between systems is behind System.h; this file is the
// same on all of them.

namespace {

// The most bytes ReadNVMFile ever writes into the caller's buffer: the length
// of NVM file 16-04, which is all its callers read. The library stands for the
// phone maker's and takes nothing from the program's headers.
constexpr std::size_t ReadCapacity = 5565;

std::mutex callLock;
std::unique_ptr<gbp::SerialLink> line;
std::unique_ptr<gbp::Session> session;
std::uint8_t nextSeq = 0;
// The library the last InitGBPMode went to, when the user named one in place
// of this one (System.h); the calls until the next InitGBPMode go there too.
gbp::NamedLibrary* named = nullptr;
// Where the program wants to hear of a long step (GBPStatus.h).
GBPStatusCallback statusCallback = nullptr;

// An environment variable's value; empty when unset.
std::string Env(const char* name) {
    return gbp::EnvironmentValue(name).value_or("");
}

int EnvInt(const char* name, int fallback, int low, int high) {
    const std::string text = Env(name);
    if (text.empty()) {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < low || value > high) {
        return fallback;
    }
    return static_cast<int>(value);
}

gbp::Timing TimingFromEnvironment() {
    gbp::Timing t;
    t.timeoutMs = EnvInt("GBP_TIMEOUT_MS", t.timeoutMs, 1, 60000);
    t.retries = EnvInt("GBP_RETRIES", t.retries, 0, 20);
    // GBP_BAUD is not swapped for another rate when the line cannot be set to
    // it: any text but one of the rates leaves 0, which InitGBPMode refuses.
    if (!Env("GBP_BAUD").empty()) {
        const int rate = EnvInt("GBP_BAUD", 0, 1, 0x7FFFFFFF);
        t.baud = gbp::SerialLink::Supports(rate) ? rate : 0;
    }
    t.chunk = static_cast<std::size_t>(
        EnvInt("GBP_CHUNK", static_cast<int>(t.chunk), static_cast<int>(gbp::MinChunk), 4096));
    return t;
}

// GBP_TRACE set to anything but "" or "0" turns the trace on.
bool Tracing() {
    const std::string value = Env("GBP_TRACE");
    return !value.empty() && value != "0";
}

// Set for the rest of the run once standard error has refused a line.
bool traceEnded = false;

// One line of the trace, written at once to its place (System.h). The
// first line the place refuses, or could take only by making the program
// wait, ends the trace for the run, silently: the trace never harms its host.
void Trace(const std::string& text) {
    if (traceEnded) {
        return;
    }
    if (!gbp::WriteTraceLine("GBP: " + text + "\n")) {
        traceEnded = true;
    }
}

std::string Result(std::int32_t result) {
    const char* meaning = "unknown";
    switch (result) {
        case GBP_OK:
            meaning = "ok";
            break;
        case GBP_NO_ANSWER:
            meaning = "no answer";
            break;
        case GBP_REFUSED:
            meaning = "refused";
            break;
        case GBP_LINE_ERROR:
            meaning = "line error";
            break;
        case GBP_NOT_OPEN:
            meaning = "no session open";
            break;
        case GBP_BAD_ARGUMENT:
            meaning = "bad argument";
            break;
        case GBP_PORT_ERROR:
            meaning = "port error";
            break;
        case GBP_TRUNCATED:
            meaning = "file longer than the buffer";
            break;
        default:
            break;
    }
    return " = " + std::to_string(result) + " (" + meaning + ")";
}

// One argument of a call as the trace shows it: a number as such, a buffer as
// "buffer" or "null".
std::string TraceArgument(long long value) {
    return std::to_string(value);
}
std::string TraceArgument(const void* buffer) {
    return buffer == nullptr ? "null" : "buffer";
}

// A call as the trace shows it: "ReadNVMFile(16, 4, buffer, 0)".
template <typename... Arguments>
std::string CallText(const char* name, Arguments... arguments) {
    std::string list;
    ((list += (list.empty() ? "" : ", ") + TraceArgument(arguments)), ...);
    return std::string(name) + "(" + list + ")";
}

// The ending of every export: the call and its result in the trace, with why
// when given, then the result.
std::int32_t Finish(bool trace, const std::string& call, std::int32_t result,
                    const std::string& why = {}) {
    if (trace) {
        Trace(call + Result(result) + (why.empty() ? "" : ": " + why));
    }
    return result;
}

// Why the device could not be used, in the system's words.
void TraceOpenFailure(const std::string& path, int baud, const gbp::OpenFailure& failure) {
    for (const std::string& text : gbp::OpenFailureLines(path, baud, failure)) {
        Trace(text);
    }
}

// Lets the open session's exchanges into the trace, or keeps them out, as
// GBP_TRACE says for the call at hand.
bool TraceSession() {
    const bool trace = Tracing();
    if (session) {
        session->SetTrace(trace ? gbp::Session::Trace(Trace) : gbp::Session::Trace());
    }
    return trace;
}

// One export that works on the open session, GBP_NOT_OPEN without one: under
// the call lock, with the session's trace as GBP_TRACE says, the call and its
// result in the trace.
// With a library named in place of this one, the call goes there instead
// (`forward`).
template <typename Work, typename Forward>
std::int32_t SessionCall(const std::string& call, Work work, Forward forward) {
    const std::lock_guard<std::mutex> guard(callLock);
    const bool trace = TraceSession();
    if (named != nullptr) {
        return Finish(
            trace, call,
            forward(*named, trace ? gbp::NamedLibrary::Trace(Trace) : gbp::NamedLibrary::Trace()));
    }
    const std::int32_t result = session ? work(*session) : GBP_NOT_OPEN;
    return Finish(trace, call, result);
}

void CloseSession() {
    if (session && !session->dropped()) {
        session->Close();
    }
    session.reset();
    line.reset();
}

}  // namespace

extern "C" {

GBP_API std::int32_t GBP_CALL InitGBPMode(std::uint8_t port) {
    const std::lock_guard<std::mutex> guard(callLock);
    const bool trace = TraceSession();
    const std::string call = CallText("InitGBPMode", port);
    CloseSession();
    if (port < 1 || port > 6) {
        named = nullptr;
        return Finish(trace, call, GBP_BAD_ARGUMENT, "ports are 1 to 6");
    }
    named = gbp::LibraryNamedByUser();
    if (named != nullptr) {
        return Finish(trace, call,
                      named->InitGBPMode(port, trace ? gbp::NamedLibrary::Trace(Trace)
                                                     : gbp::NamedLibrary::Trace()));
    }
    const gbp::Timing timing = TimingFromEnvironment();
    if (timing.baud == 0) {
        return Finish(trace, call, GBP_PORT_ERROR,
                      "GBP_BAUD \"" + Env("GBP_BAUD") + "\" is not a line rate the library sets (" +
                          gbp::SerialLink::Rates() + ")");
    }
    const gbp::PortDevice device = gbp::MapPort(port);
    if (device.error != 0) {
        return Finish(trace, call, GBP_PORT_ERROR,
                      "COM" + std::to_string(port) + ": " + device.source);
    }
    if (trace) {
        Trace("COM" + std::to_string(port) + " is " + device.path + " (" + device.source + ")");
    }
    gbp::OpenFailure failure;
    line = gbp::SerialLink::Open(device.path, timing.baud, &failure);
    if (!line) {
        if (trace) {
            TraceOpenFailure(device.path, timing.baud, failure);
        }
        return Finish(trace, call, GBP_PORT_ERROR);
    }
    if (trace) {
        Trace("opened " + device.path + " at " + std::to_string(timing.baud) +
              " baud, 8N1; replies awaited " + std::to_string(timing.timeoutMs) +
              " ms beyond their time on the wire, " + std::to_string(timing.retries) +
              (timing.retries == 1 ? " retry" : " retries"));
    }
    // Start each session at a sequence number the previous ones did not end
    // on, so a late reply from an earlier session never matches.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    nextSeq = static_cast<std::uint8_t>(nextSeq + 37 + (ticks & 0x3F));
    session = std::make_unique<gbp::Session>(*line, timing, nextSeq);
    if (trace) {
        session->SetTrace(Trace);
    }
    const std::int32_t result = session->Open();
    if (result != GBP_OK) {
        session.reset();
        line.reset();
    }
    return Finish(trace, call, result);
}

GBP_API void GBP_CALL EndGBPMode(void) {
    const std::lock_guard<std::mutex> guard(callLock);
    const bool open = session != nullptr;
    const bool trace = TraceSession();
    if (named != nullptr) {
        named->EndGBPMode(trace ? gbp::NamedLibrary::Trace(Trace) : gbp::NamedLibrary::Trace());
        if (trace) {
            Trace(CallText("EndGBPMode") + ": passed on to the named library");
        }
        return;
    }
    CloseSession();
    if (trace) {
        Trace(CallText("EndGBPMode") + (open ? ": session closed" : ": no session was open"));
    }
}

GBP_API std::int32_t GBP_CALL ClearNVMFile(std::uint8_t first, std::uint8_t second) {
    return SessionCall(
        CallText("ClearNVMFile", first, second),
        [&](gbp::Session& opened) { return opened.Erase(first, second); },
        [&](gbp::NamedLibrary& library, const gbp::NamedLibrary::Trace& trace) {
            return library.ClearNVMFile(first, second, trace);
        });
}

GBP_API std::int32_t GBP_CALL ReadNVMFile(std::uint8_t first, std::uint8_t second,
                                          std::uint8_t* data, std::int32_t fourth) {
    return SessionCall(
        CallText("ReadNVMFile", first, second, data, fourth),
        [&](gbp::Session& opened) {
            return data == nullptr ? GBP_BAD_ARGUMENT
                                   : opened.Read(first, second, data, ReadCapacity);
        },
        [&](gbp::NamedLibrary& library, const gbp::NamedLibrary::Trace& trace) {
            return data == nullptr
                       ? GBP_BAD_ARGUMENT
                       : library.ReadNVMFile(first, second, data, ReadCapacity, fourth, trace);
        });
}

GBP_API std::int32_t GBP_CALL WriteNVMFile(std::uint8_t first, std::uint8_t second,
                                           std::uint8_t* data, std::int32_t length) {
    return SessionCall(
        CallText("WriteNVMFile", first, second, data, length),
        [&](gbp::Session& opened) {
            return length < 0 || (data == nullptr && length > 0)
                       ? GBP_BAD_ARGUMENT
                       : opened.Write(first, second, data, static_cast<std::size_t>(length));
        },
        [&](gbp::NamedLibrary& library, const gbp::NamedLibrary::Trace& trace) {
            return length < 0 || length > 65535 || (data == nullptr && length > 0)
                       ? GBP_BAD_ARGUMENT
                       : library.WriteNVMFile(first, second, data, length, trace);
        });
}

// GBP.dll exports the five functions alone: a Windows program loads another
// library itself and needs no status from this one, nor anything prepared.
#if !defined(_WIN32)
GBP_API void GBP_CALL GBPSetStatusCallback(GBPStatusCallback callback) {
    const std::lock_guard<std::mutex> guard(callLock);
    statusCallback = callback;
}

GBP_API void GBP_CALL GBPPrepare(void) {
    const std::lock_guard<std::mutex> guard(callLock);
    gbp::PrepareNamedLibrary();
}

// Without the call lock: it is called from inside a call, by the status
// callback.
GBP_API void GBP_CALL GBPStop(void) {
    gbp::StopNamedLibrary();
}
#endif

}  // extern "C"

namespace gbp {

void ShowStatus(const char* text) {
    if (statusCallback != nullptr) {
        statusCallback(text);
    }
}

}  // namespace gbp
