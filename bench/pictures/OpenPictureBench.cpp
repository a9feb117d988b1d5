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
// Usage: bench_open_picture [--runs N] [--keep FOLDER]
#include "app/LoadPicture.h"
#include "bench/support/BenchSupport.h"
#include "imaging/Imaging.h"
#include "platform/Application.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

double MagickMs(const std::string& file, const std::string& greys, const std::string& out) {
    const bench::RunResult run =
        bench::Run({"convert", file, "-auto-orient", "-resize", "96x77^", "-gravity", "center",
                    "-extent", "96x77", "-dither", "FloydSteinberg", "-remap", greys, out});
    if (run.status != 0) {
        std::fprintf(stderr, "convert failed on %s\n", file.c_str());
        std::exit(1);
    }
    return run.WallMs();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--keep" && i + 1 < argc) {
            keep = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_open_picture [--runs N] [--keep FOLDER]\n");
            return 2;
        }
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);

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
    if (keep.empty()) {
        fs::remove_all(folder);
    }
    return 0;
}
