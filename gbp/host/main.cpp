// velmoran-gbp-host.exe: a 32-bit Windows console program that loads a
// Windows phone library and makes its five calls for libGBP.so, which runs it
// under Wine (gbp/src/posix/HostedLibrary.cpp):
//   velmoran-gbp-host <library.dll>
// It answers Ready, with the version of the protocol it speaks, once the
// library is loaded with its five functions (or Failed with the reason, and
// ends), then makes each call it reads from
// standard input and writes its answer to standard output (HostProtocol.h),
// until standard input ends. Nothing else reaches standard output: the
// library's own writes to it go to standard error. Every call goes through
// the stack-keeping helper, so a __stdcall library and a __cdecl one both
// work.
#include "gbp/call/win32/CallKeepingStack.h"
#include "gbp/host/HostProtocol.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using gbp_host::Answer;
using gbp_host::AnswerKind;
using gbp_host::Function;

// The pipe to libGBP.so, taken before the library can write to standard
// output.
HANDLE answers = INVALID_HANDLE_VALUE;
HANDLE requests = INVALID_HANDLE_VALUE;

bool ReadAll(std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(requests, data, static_cast<DWORD>(size), &got, nullptr) || got == 0) {
            return false;
        }
        data += got;
        size -= got;
    }
    return true;
}

bool Send(const Answer& answer) {
    const std::vector<std::uint8_t> bytes = gbp_host::Encode(answer);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        if (!WriteFile(answers, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put,
                       nullptr) ||
            put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

int Fail(const std::string& reason) {
    Send(Answer{AnswerKind::Failed, 0, std::vector<std::uint8_t>(reason.begin(), reason.end())});
    return 1;
}

std::string Utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(),
                            size, nullptr, nullptr);
    }
    return out;
}

// The system's words for an error number, without the line break it ends in.
std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : L"";
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return "error " + std::to_string(error) + (message.empty() ? "" : " (" + Utf8(message) + ")");
}

// The function being called, for the report of a crash inside it.
const char* current = "no call";

void Report(const std::string& text) {
    const std::string line = "velmoran-gbp-host: " + text + "\r\n";
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &put,
              nullptr);
}

// A crash inside the library ends the host at once, with a line on standard
// error, instead of a debugger's dialog nobody would answer.
LONG WINAPI Crashed(EXCEPTION_POINTERS* pointers) {
    char text[128];
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    snprintf(text, sizeof text, "the phone library crashed in %s (exception 0x%08lX at %p)",
             current, static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress);
    Report(text);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Each argument takes one 32-bit stack slot, as both conventions pass it.
std::uint32_t Word(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Standard output is the answers' alone: the library and Windows see the
    // standard error in its place, and read nothing from standard input.
    requests = GetStdHandle(STD_INPUT_HANDLE);
    answers = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    SetStdHandle(STD_INPUT_HANDLE, INVALID_HANDLE_VALUE);
    // No dialog for a library that cannot be loaded or that crashes: the
    // caller learns of it from the answer or the closed pipe.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(Crashed);
    if (argc != 2) {
        return Fail("usage: velmoran-gbp-host <library.dll>");
    }
    HMODULE library = LoadLibraryW(argv[1]);
    if (library == nullptr) {
        return Fail("cannot load " + Utf8(argv[1]) + ": " + SystemMessage(GetLastError()));
    }
    const auto& names = gbp_exports::Names;
    std::array<const void*, gbp_exports::Names.size()> functions{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        functions[i] = reinterpret_cast<const void*>(GetProcAddress(library, names[i]));
        if (functions[i] == nullptr) {
            return Fail(Utf8(argv[1]) + " does not export " + names[i]);
        }
    }
    if (!Send(Answer{AnswerKind::Ready, gbp_host::ProtocolVersion, {}})) {
        return 1;
    }
    for (;;) {
        gbp_host::Request request;
        const gbp_host::ReadOutcome outcome = gbp_host::ReadRequest(ReadAll, request);
        if (outcome != gbp_host::ReadOutcome::Request) {
            // Closed: libGBP.so closed the pipe, and the program ends.
            return outcome == gbp_host::ReadOutcome::Closed ? 0 : 1;
        }
        const std::size_t index =
            static_cast<std::size_t>(request.function) - static_cast<std::size_t>(Function::First);
        const void* function = functions[index];
        current = gbp_host::FunctionName(request.function);
        Answer answer;
        std::uint32_t words[4] = {request.first, request.second, 0, 0};
        switch (request.function) {
            case Function::InitGBPMode:
                answer.result = VelmoranCallKeepingStack(function, words, 1);
                break;
            case Function::EndGBPMode:
                VelmoranCallKeepingStack(function, words, 0);
                break;
            case Function::ClearNVMFile:
                answer.result = VelmoranCallKeepingStack(function, words, 2);
                break;
            case Function::ReadNVMFile: {
                // A library may write past the 5565 bytes its callers read;
                // room for that, so it harms nothing here, and only the
                // first 5565 go back.
                std::vector<std::uint8_t> buffer(65536, 0);
                std::copy(request.data.begin(), request.data.end(), buffer.begin());
                words[2] = Word(buffer.data());
                words[3] = static_cast<std::uint32_t>(request.number);
                answer.result = VelmoranCallKeepingStack(function, words, 4);
                answer.data.assign(buffer.begin(), buffer.begin() + gbp_host::ReadCapacity);
                break;
            }
            case Function::WriteNVMFile:
                words[2] = Word(request.data.data());
                words[3] = static_cast<std::uint32_t>(request.number);
                answer.result = VelmoranCallKeepingStack(function, words, 4);
                break;
        }
        current = "no call";
        if (!Send(answer)) {
            return 0;
        }
    }
}
