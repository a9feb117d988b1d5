// bench_startup: start-up of a Windows program to its first painted window,
// against a reference program, run alternately, N times each:
//
//   bench_startup [--runs N] [--verbose] <program.exe> <reference.exe> [<other.exe>...]
//
// --verbose prints every run's figures as well.
// For each run the driver reads the performance counter, starts the program
// with CreateProcessW (in the program's own folder) and polls every
// millisecond until one of its top-level windows is visible and neither it
// nor any visible child of it has anything left to paint (GetUpdateRect is
// FALSE for each): the time between is the start-up. At that moment it reads
// the process's peak working set (GetProcessMemoryInfo), then ends the
// process. Prints the medians and the program's ratios against the
// reference; a ratio above 1.00 is printed as MISSED. Other programs are
// run alongside and shown against the program without a target. Exits 1 when a program
// does not start or shows no painted window within 30 s.
// psapi.h needs what windows.h declares.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Sample {
    double ms = 0;
    double peakMiB = 0;
};

struct Search {
    DWORD process = 0;
    bool painted = false;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

bool NothingToPaint(HWND window) {
    return GetUpdateRect(window, nullptr, FALSE) == FALSE;
}

BOOL CALLBACK CheckChild(HWND child, LPARAM state) {
    auto* painted = reinterpret_cast<bool*>(state);
    if (IsWindowVisible(child) && !NothingToPaint(child)) {
        *painted = false;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CheckTopLevel(HWND window, LPARAM state) {
    auto* search = reinterpret_cast<Search*>(state);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process || !IsWindowVisible(window) || !NothingToPaint(window)) {
        return TRUE;
    }
    bool painted = true;
    EnumChildWindows(window, CheckChild, reinterpret_cast<LPARAM>(&painted));
    if (painted) {
        search->painted = true;
        return FALSE;
    }
    return TRUE;
}

std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

Sample StartOnce(const std::wstring& program) {
    std::wstring commandLine = L"\"" + program + L"\"";
    const std::wstring folder = FolderOf(program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    LARGE_INTEGER started;
    QueryPerformanceCounter(&started);
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        throw std::runtime_error("cannot start the program (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    // Polling the window system costs the program being started time (each
    // look goes through the same server its window calls do), so the driver
    // first waits, without a look, until the program waits for input: by then
    // it has usually painted. Then it looks, every millisecond, until it has.
    WaitForInputIdle(process.hProcess, 30000);
    Search search{process.dwProcessId, false};
    LARGE_INTEGER now = started;
    while (true) {
        EnumWindows(CheckTopLevel, reinterpret_cast<LPARAM>(&search));
        QueryPerformanceCounter(&now);
        if (search.painted) {
            break;
        }
        if (Seconds(started, now) > 30 || WaitForSingleObject(process.hProcess, 0) == 0) {
            TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            throw std::runtime_error("the program showed no painted window");
        }
        Sleep(1);
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    const bool haveMemory = GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory) != 0;
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    constexpr double MiB = 1024.0 * 1024.0;
    return {Seconds(started, now) * 1000.0,
            haveMemory ? static_cast<double>(memory.PeakWorkingSetSize) / MiB : 0.0};
}

struct Figures {
    std::vector<double> ms, peakMiB;
    void Add(const Sample& s) {
        ms.push_back(s.ms);
        peakMiB.push_back(s.peakMiB);
    }
};

std::wstring NameOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

double Fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int runs = 15;
    bool verbose = false;
    std::vector<std::wstring> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, _wtoi(argv[++i]));
        } else if (std::wcscmp(argv[i], L"--verbose") == 0) {
            verbose = true;
        } else {
            programs.emplace_back(argv[i]);
        }
    }
    if (programs.size() < 2) {
        std::fprintf(stderr,
                     "usage: bench_startup [--runs N] [--verbose] <program.exe> "
                     "<reference.exe> [<other.exe>...]\n");
        return 2;
    }
    try {
        // One start of each first, not counted: it brings them into the file
        // cache.
        for (const std::wstring& program : programs) {
            StartOnce(program);
        }
        std::vector<Figures> figures(programs.size());
        for (int r = 0; r < runs; ++r) {
            // Each run starts with the next program, so that none always
            // follows the same one.
            for (std::size_t k = 0; k < programs.size(); ++k) {
                const std::size_t p = (static_cast<std::size_t>(r) + k) % programs.size();
                const Sample sample = StartOnce(programs[p]);
                if (verbose) {
                    std::printf("  run %2d %-26ls %7.1f ms  %.1f MiB\n", r + 1,
                                NameOf(programs[p]).c_str(), sample.ms, sample.peakMiB);
                }
                figures[p].Add(sample);
            }
        }
        std::printf(
            "startup [wine], median of %d runs, from CreateProcessW to the first painted "
            "window:\n",
            runs);
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const Figures& f = figures[p];
            std::printf("  %-26ls %7.1f ms (%.1f-%.1f)  peak working set %.1f MiB\n",
                        NameOf(programs[p]).c_str(), Median(f.ms), Fastest(f.ms),
                        *std::max_element(f.ms.begin(), f.ms.end()), Median(f.peakMiB));
        }
        const Figures& own = figures[0];
        const Figures& reference = figures[1];
        const double timeRatio = Median(own.ms) / Median(reference.ms);
        const double memoryRatio = Median(own.peakMiB) / Median(reference.peakMiB);
        std::printf("  RATIO startup-time[wine] %.2fx (target <= 1.00x)%s; fastest runs %.2fx\n",
                    timeRatio, timeRatio <= 1.0 ? "" : "  MISSED",
                    Fastest(own.ms) / Fastest(reference.ms));
        std::printf("  RATIO startup-memory[wine] %.2fx (target <= 1.00x)%s\n", memoryRatio,
                    memoryRatio <= 1.0 ? "" : "  MISSED");
        for (std::size_t p = 2; p < programs.size(); ++p) {
            std::printf("  against %ls (no target): time %.2fx, fastest runs %.2fx, memory %.2fx\n",
                        NameOf(programs[p]).c_str(), Median(own.ms) / Median(figures[p].ms),
                        Fastest(own.ms) / Fastest(figures[p].ms),
                        Median(own.peakMiB) / Median(figures[p].peakMiB));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    return 0;
}
