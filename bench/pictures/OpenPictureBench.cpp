// Open-to-preview: the time from a picture file's name to the Picture
// dialog's first preview (read the file, decode it, at a reduced size where
// the format allows, turn it upright, fill the slot and dither it with the
// default settings), on a 24-megapixel JPEG and PNG, against ImageMagick
// doing the same run alongside:
//
//   convert big.jpg -auto-orient -resize 96x77^ -gravity center -extent 96x77
//           -dither FloydSteinberg -remap greys.png out.bmp
//
// Goal: at most half ImageMagick's time. Ours runs in this process, as the
// dialog does in the program; ImageMagick's includes starting convert, a few
// milliseconds of its several hundred.
//
// Then peak memory, each figure from a process of its own (this program
// again, --measure), on the 24-megapixel pictures and on 100-megapixel ones
// (10000 x 10000, the PNG at 16 bits a sample): open-to-preview, and "As it
// is" after it (the dialog decodes the picture again at full size when it
// came reduced, and keeps it while the dialog is open), each against the
// picture's 8-bit RGBA size (4 bytes a pixel), and open-to-preview against
// ImageMagick's peak for the same run as above. Goals: "As it is" at most
// 1.5x the 8-bit size; open-to-preview at most 0.5x ImageMagick's peak. The
// file's bytes count: the dialog holds them, so that "As it is" decodes
// the picture that was opened even if the file changes meanwhile.
//
// Usage: bench_open_picture [--runs N] [--keep FOLDER] [--memory-only]
#include "app/LoadPicture.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/PictureSteps.h"
#include "imaging/Imaging.h"
#include "platform/Application.h"

#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A photograph of Debian's python3-skimage when there is one (scripts/setup
// --bench installs it), else a made-up picture with detail everywhere.
const char* const Photo = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

double OursMs(const std::string& file) {
    const std::int64_t start = bench::NowNs();
    OpenedPicture opened = OpenPicture(file);
    imaging::Preview preview(std::move(opened.source));
    const imaging::Levels levels = preview.Render(imaging::DefaultSettings(preview.Source()));
    const std::int64_t end = bench::NowNs();
    // Keeps the work from being optimised away.
    if (levels[0] > 3) {
        std::abort();
    }
    return static_cast<double>(end - start) / 1e6;
}

bench::RunResult Magick(const std::string& file, const std::string& greys, const std::string& out) {
    bench::RunResult run =
        bench::Run({"convert", file, "-auto-orient", "-resize", "96x77^", "-gravity", "center",
                    "-extent", "96x77", "-dither", "FloydSteinberg", "-remap", greys, out});
    if (run.status != 0) {
        std::fprintf(stderr, "convert failed on %s\n", file.c_str());
        std::exit(1);
    }
    return run;
}

double MagickMs(const std::string& file, const std::string& greys, const std::string& out) {
    return Magick(file, greys, out).WallMs();
}

// In the child: what the Picture dialog holds on the way to its first
// preview, and then for "As it is" (bench::OpenAndShow); prints the
// resident memory before (base_kb), and the peak after open-to-preview
// (open_kb) and at the end (peak_kb), the process's own VmHWM: a new
// process image starts its VmHWM afresh, where wait4's figure would carry
// the benchmark's own peak over the exec.
int Measure(const std::string& what, const std::string& file) {
    const long base = bench::StatusKb("VmRSS");
    const bench::PictureSteps steps = bench::OpenAndShow(file, what == "as-it-is", [base] {
        std::printf("base_kb=%ld\nopen_kb=%ld\n", base, bench::StatusKb("VmHWM"));
    });
    std::printf("level=%d\npeak_kb=%ld\n", steps.levels[0], bench::StatusKb("VmHWM"));
    return 0;
}

// Runs a program in a process forked from this one, started afresh and still
// small, and prints its peak (peak_kb). A process spawned straight from the
// benchmark would report the benchmark's own peak as its own: Linux carries
// the largest resident size of the process that spawned it over an exec.
int PeakOf(char** argv) {
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return 1;
    }
    std::printf("peak_kb=%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

struct Peak {
    double openMb = 0;
    double asItIsMb = 0;
};

Peak MeasurePeaks(const std::string& self, const std::string& file) {
    Peak peak;
    for (const char* what : {"open", "as-it-is"}) {
        const bench::RunResult run = bench::Run({self, "--measure", what, file});
        if (run.status != 0) {
            std::fprintf(stderr, "measuring %s of %s failed\n", what, file.c_str());
            std::exit(1);
        }
        const double base = std::stod(run.values.at("base_kb"));
        const double mb = (std::stod(run.values.at("peak_kb")) - base) / 1024.0;
        (std::string(what) == "open" ? peak.openMb : peak.asItIsMb) = mb;
    }
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--peak-of") {
        return PeakOf(argv + 2);
    }
    int runs = 7;
    std::string keep;
    bool memoryOnly = false;
    std::vector<std::string> measure;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else if (arg == "--memory-only") {
            memoryOnly = true;
        } else if (arg == "--measure" && i + 2 < argc) {
            measure = {argv[i + 1], argv[i + 2]};
            i += 2;
        } else {
            std::fprintf(stderr,
                         "usage: bench_open_picture [--runs N] [--keep FOLDER] [--memory-only]\n");
            return 2;
        }
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    if (!measure.empty()) {
        return Measure(measure[0], measure[1]);
    }
    const std::string self = fs::canonical("/proc/self/exe").string();

    const fs::path folder =
        keep.empty() ? fs::temp_directory_path() / "velmoran-open-bench" : fs::path(keep);
    fs::create_directories(folder);
    const std::string jpeg = (folder / "big.jpg").string();
    const std::string png = (folder / "big.png").string();
    const std::string greys = (folder / "greys.png").string();
    const std::string out = (folder / "out.bmp").string();
    if (!fs::exists(jpeg) || !fs::exists(png)) {
        std::printf("making the 24-megapixel pictures (6000 x 4000)...\n");
        std::fflush(stdout);
        const std::string source = fs::exists(Photo) ? std::string("'") + Photo + "'"
                                                     : "-size 1500x1000 plasma:fractal -blur 0x1";
        Shell("convert " + source + " -resize '6000x4000!' -quality 92 '" + jpeg + "'");
        Shell("convert '" + jpeg + "' '" + png + "'");
    }
    Shell("convert xc:black xc:'#808080' xc:'#C0C0C0' xc:white +append '" + greys + "'");

    std::printf("open-to-preview, median of %d runs (ms): ours, ImageMagick, ratio (goal <= 0.5)\n",
                runs);
    for (const std::string& file : {jpeg, png}) {
        if (memoryOnly) {
            break;
        }
        std::vector<double> ours;
        std::vector<double> magick;
        // Alternated, so both meet the same machine.
        for (int i = 0; i < runs; ++i) {
            ours.push_back(OursMs(file));
            magick.push_back(MagickMs(file, greys, out));
        }
        const double a = bench::Median(ours);
        const double b = bench::Median(magick);
        const double ratio = a / b;
        std::printf("%-8s %8.1f %8.1f %6.2fx %s\n", fs::path(file).filename().string().c_str(), a,
                    b, ratio, ratio <= 0.5 ? "" : "MISSED");
    }

    const std::string bigJpeg = (folder / "huge.jpg").string();
    const std::string bigPng = (folder / "huge16.png").string();
    if (!fs::exists(bigJpeg) || !fs::exists(bigPng)) {
        std::printf("making the 100-megapixel pictures (10000 x 10000)...\n");
        std::fflush(stdout);
        // Made with Qt: Debian's ImageMagick policy holds it to pictures
        // of 128 megapixels of cache, too few to make these (it reads them).
        const QImage big =
            QImage(QString::fromStdString(jpeg))
                .scaled(10000, 10000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImageWriter jpegWriter(QString::fromStdString(bigJpeg), "jpeg");
        jpegWriter.setQuality(92);
        QImageWriter pngWriter(QString::fromStdString(bigPng), "png");
        pngWriter.setCompression(1);
        if (big.isNull() || !jpegWriter.write(big) ||
            !pngWriter.write(big.convertToFormat(QImage::Format_RGBX64))) {
            std::fprintf(stderr, "cannot make the 100-megapixel pictures\n");
            return 1;
        }
    }
    std::printf(
        "\npeak memory (MB, above the process before it) against the picture's 8-bit RGBA size\n"
        "and ImageMagick's peak for open-to-preview (goals: open <= 0.5x ImageMagick's, "
        "As it is <= 1.5x the 8-bit size)\n");
    std::printf("%-12s %8s %9s %9s %8s %8s %7s %9s %7s\n", "picture", "file MB", "8-bit MB",
                "Magick", "open", "/Magick", "", "as it is", "/8-bit");
    struct Sized {
        std::string file;
        double pixels;
    };
    for (const Sized& sized :
         {Sized{jpeg, 24e6}, Sized{png, 24e6}, Sized{bigJpeg, 100e6}, Sized{bigPng, 100e6}}) {
        const Peak peak = MeasurePeaks(self, sized.file);
        const bench::RunResult magick =
            bench::Run({self, "--peak-of", "convert", sized.file, "-auto-orient", "-resize",
                        "96x77^", "-gravity", "center", "-extent", "96x77", "-dither",
                        "FloydSteinberg", "-remap", greys, out});
        if (magick.status != 0) {
            std::fprintf(stderr, "convert failed on %s\n", sized.file.c_str());
            return 1;
        }
        const double magickMb = std::stod(magick.values.at("peak_kb")) / 1024;
        const double eightBitMb = sized.pixels * 4 / (1024.0 * 1024.0);
        const double toMagick = peak.openMb / magickMb;
        const double toEightBit = peak.asItIsMb / eightBitMb;
        const double fileMb = static_cast<double>(fs::file_size(sized.file)) / (1024.0 * 1024.0);
        std::printf("%-12s %8.0f %9.0f %9.0f %8.0f %7.2fx %7s %9.0f %6.2fx %s\n",
                    fs::path(sized.file).filename().string().c_str(), fileMb, eightBitMb, magickMb,
                    peak.openMb, toMagick, toMagick <= 0.5 ? "" : "MISSED", peak.asItIsMb,
                    toEightBit, toEightBit <= 1.5 ? "" : "MISSED");
    }
    if (keep.empty()) {
        fs::remove_all(folder);
    }
    return 0;
}
