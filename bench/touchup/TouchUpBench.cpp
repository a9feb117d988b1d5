// The Touch up editor's costs against its targets, each beside a reference
// run alongside on the same machine:
//
//   whole-slot fill   FloodFill of all 7392 pixels (target <= 1 ms), against
//                     the textbook fill: a queue of pixels, each looking at
//                     its four neighbours;
//   opening           the editor made and shown with its first frame painted
//                     (target <= 100 ms), against the Picture dialog made and
//                     shown the same way over a phone picture;
//   stroke at 10x     a pencil stroke's move of one pixel to the repainted
//                     canvas, the paint handled (target <= 16 ms), against the
//                     canvas's own picture assigned and repainted alone.
//
// One source for both systems: the Linux build runs it on Qt (its offscreen
// platform unless QT_QPA_PLATFORM says otherwise), the Windows build under
// Wine (bench/windows). Events are handled as the window tests handle them.
//
// Usage: bench_touchup [--runs N]
#include "app/PictureDialog.h"
#include "app/TouchUpDialog.h"
#include "imaging/Drawing.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "tests/support/WindowDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void Settle() {
    ProcessEvents();
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The textbook 4-connected fill, the reference for ours (a scanline fill).
void QueueFill(imaging::Levels& levels, imaging::Point start, std::uint8_t grey) {
    const std::uint8_t old = imaging::LevelAt(levels, start);
    if (old == grey) {
        return;
    }
    std::vector<imaging::Point> queue{start};
    levels[static_cast<std::size_t>(start.y) * imaging::TargetWidth +
           static_cast<std::size_t>(start.x)] = grey;
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const imaging::Point p = queue[next];
        for (const imaging::Point n :
             {imaging::Point{p.x - 1, p.y}, imaging::Point{p.x + 1, p.y},
              imaging::Point{p.x, p.y - 1}, imaging::Point{p.x, p.y + 1}}) {
            if (imaging::InSlot(n) && imaging::LevelAt(levels, n) == old) {
                levels[static_cast<std::size_t>(n.y) * imaging::TargetWidth +
                       static_cast<std::size_t>(n.x)] = grey;
                queue.push_back(n);
            }
        }
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

imaging::Levels Photo() {
    imaging::Levels levels;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        levels[i] = static_cast<std::uint8_t>((i * 7 + i / 96) % 4);
    }
    return levels;
}

void Report(const char* what, double ours, double reference, double target, const char* unit) {
    std::printf("%-16s %10.3f %10.3f %7.2fx  target <= %g %s %s\n", what, ours, reference,
                ours / reference, target, unit, ours <= target ? "" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_touchup [--runs N]\n");
            return 2;
        }
    }
#ifndef _WIN32
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    TApplication application(argc, argv);
    std::printf("median of %d runs: ours, reference, ratio\n", runs);

    // Whole-slot fill, in microseconds.
    {
        std::vector<double> fill;
        std::vector<double> pass;
        imaging::Levels levels;
        levels.fill(3);
        for (int r = 0; r < runs; ++r) {
            constexpr int Repeats = 200;
            std::int64_t start = NowNs();
            for (int i = 0; i < Repeats; ++i) {
                imaging::FloodFill(levels, {i % 96, i % 77},
                                   static_cast<std::uint8_t>(i % 2 ? 3 : 0));
            }
            fill.push_back(static_cast<double>(NowNs() - start) / 1e3 / Repeats);
            start = NowNs();
            for (int i = 0; i < Repeats; ++i) {
                QueueFill(levels, {i % 96, i % 77}, static_cast<std::uint8_t>(i % 2 ? 3 : 0));
            }
            pass.push_back(static_cast<double>(NowNs() - start) / 1e3 / Repeats);
        }
        Report("whole-slot fill", Median(fill), Median(pass), 1000, "us");
    }

    // Opening, in milliseconds.
    {
        std::vector<double> open;
        std::vector<double> bare;
        for (int r = 0; r < runs; ++r) {
            std::int64_t start = NowNs();
            {
                TTouchUpDialog dialog(Photo());
                dialog.ShowFirstTime();
                Settle();
                open.push_back(static_cast<double>(NowNs() - start) / 1e6);
            }
            Settle();
            start = NowNs();
            {
                imaging::Image source;
                source.width = imaging::TargetWidth;
                source.height = imaging::TargetHeight;
                source.pixels.assign(static_cast<std::size_t>(source.width) * source.height,
                                     0xFF808080u);
                TPictureDialog dialog(source, {}, imaging::DefaultSettings(source), "bench");
                dialog.ShowFirstTime();
                Settle();
                bare.push_back(static_cast<double>(NowNs() - start) / 1e6);
            }
            Settle();
        }
        Report("opening", Median(open), Median(bare), 100, "ms");
    }

    // A stroke at 10x: each move of the pointer by one pixel to the canvas
    // painted again, in milliseconds.
    {
        TTouchUpDialog dialog(Photo());
        dialog.ShowFirstTime();
        dialog.SetZoom(TTouchUpDialog::MaxZoom);
        Settle();
        std::vector<double> stroke;
        std::vector<double> repaint;
        for (int r = 0; r < runs; ++r) {
            const imaging::Point first = dialog.PointOf({2, 2 + r % 40});
            dialog.MouseInput(
                {TMouseEvent::Action::Down, TMouseEvent::Button::Left, first.x, first.y});
            Settle();
            for (int x = 3; x < 40; ++x) {
                const imaging::Point at = dialog.PointOf({x, 2 + r % 40});
                const std::int64_t start = NowNs();
                dialog.MouseInput(
                    {TMouseEvent::Action::Move, TMouseEvent::Button::None, at.x, at.y});
                Settle();
                stroke.push_back(static_cast<double>(NowNs() - start) / 1e6);
            }
            dialog.MouseInput(
                {TMouseEvent::Action::Up, TMouseEvent::Button::Left, first.x, first.y});
            Settle();
            const TPixelBuffer shown = dialog.Canvas->Picture().Image();
            for (int i = 0; i < 37; ++i) {
                const std::int64_t start = NowNs();
                dialog.Canvas->Picture().Assign(shown);
                dialog.Invalidate(dialog.Canvas->BoundsRect());
                Settle();
                repaint.push_back(static_cast<double>(NowNs() - start) / 1e6);
            }
        }
        Report("stroke at 10x", Median(stroke), Median(repaint), 16, "ms");
    }
    return 0;
}
