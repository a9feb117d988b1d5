// Picture processing benchmark, in two parts.
//
// Quality: for every photograph given (default: the natural photographs that
// Debian's python3-skimage ships), the default result (Fill, Floyd-Steinberg)
// against ImageMagick's `convert photo -resize 96x77^ -gravity center
// -extent 96x77 -dither FloydSteinberg -remap greys` to the same four greys,
// both compared with the photo as the eye sees them: each 96 x 77 result and
// the photo reduced to 96 x 77 in grey are blurred with a Gaussian of sigma
// 1 px, in light (linear), and compared by RMSE in 8-bit sRGB steps. The
// photo is first cut, centred, to a whole multiple of 96 x 77, so both sides
// reduce exactly the same pixels. A second figure blurs the encoded values
// instead of light, for those who measure that way.
//
// Speed: on a 24-megapixel picture made in memory, the fit stage (a Render
// after a change of geometry: every source pixel averaged, then tone and
// dither) against a plain pass that reads every pixel once (the limit for
// any stage that averages them all), and the slider step (a Render after a
// change of brightness, which reuses the kept fit), goal one frame (16 ms).
//
// Usage: bench_imaging [--runs N] [--photos FILE...]   (needs ImageMagick)
#include "bench/support/BenchSupport.h"
#include "imaging/Imaging.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using imaging::Image;
constexpr int W = SlotWidth;
constexpr int H = SlotHeight;

const char* const SkimagePhotos[] = {
    "astronaut.png",
    "brick.png",
    "camera.png",
    "cell.png",
    "chelsea.png",
    "coffee.png",
    "coins.png",
    "grass.png",
    "gravel.png",
    "moon.png",
    "hubble_deep_field.jpg",
    "motorcycle_left.png",
    "retina.jpg",
    "rocket.jpg",
    "page.png",
    "clock_motion.png",
};
const char* const SkimageFolder = "/usr/lib/python3/dist-packages/skimage/data";

double ToLinear(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}
double ToEncoded(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// A binary PPM (P6, 8 bits) as opaque pixels.
Image ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The header's fields, past any comment lines ImageMagick writes.
    auto field = [&in] {
        std::string token;
        while (in >> token && token[0] == '#') {
            std::getline(in, token);
        }
        return token;
    };
    const std::string magic = field();
    int width = 0, height = 0, maximum = 0;
    try {
        width = std::stoi(field());
        height = std::stoi(field());
        maximum = std::stoi(field());
    } catch (const std::exception&) {
        throw std::runtime_error(path + ": not an 8-bit binary PPM");
    }
    in.get();
    if (!in || magic != "P6" || maximum != 255 || width <= 0 || height <= 0) {
        throw std::runtime_error(path + ": not an 8-bit binary PPM");
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        throw std::runtime_error(path + ": short PPM");
    }
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = 0xFF000000u | (std::uint32_t{bytes[3 * i]} << 16) |
                          (std::uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
    }
    return image;
}

void WritePpm(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    for (std::uint32_t p : image.pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                             static_cast<char>(p)};
        out.write(rgb, 3);
    }
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// Light 0 .. 1 of a 96 x 77 result in the display greys (or any grey picture).
std::vector<double> LightOf(const Image& image) {
    std::vector<double> light(image.pixels.size());
    for (std::size_t i = 0; i < light.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        const double r = ToLinear(((p >> 16) & 0xFF) / 255.0);
        const double g = ToLinear(((p >> 8) & 0xFF) / 255.0);
        const double b = ToLinear((p & 0xFF) / 255.0);
        light[i] = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    }
    return light;
}

// The photo (a whole multiple k of 96 x 77) reduced to 96 x 77 grey light:
// every k x k block averaged in light.
std::vector<double> ReducedLight(const Image& photo) {
    const int k = photo.width / W;
    const std::vector<double> light = LightOf(photo);
    std::vector<double> out(static_cast<std::size_t>(W) * H, 0.0);
    for (int y = 0; y < photo.height; ++y) {
        for (int x = 0; x < photo.width; ++x) {
            out[static_cast<std::size_t>((y / k) * W + x / k)] +=
                light[static_cast<std::size_t>(y) * photo.width + x];
        }
    }
    for (double& v : out) {
        v /= k * k;
    }
    return out;
}

// Gaussian blur, sigma 1 px, out to 3 sigma, the edges repeated.
std::vector<double> Blur(const std::vector<double>& in) {
    std::array<double, 7> kernel{};
    double total = 0;
    for (int i = -3; i <= 3; ++i) {
        kernel[static_cast<std::size_t>(i + 3)] = std::exp(-i * i / 2.0);
        total += kernel[static_cast<std::size_t>(i + 3)];
    }
    for (double& k : kernel) {
        k /= total;
    }
    auto at = [](const std::vector<double>& v, int x, int y) {
        return v[static_cast<std::size_t>(std::clamp(y, 0, H - 1) * W + std::clamp(x, 0, W - 1))];
    };
    std::vector<double> across(in.size()), out(in.size());
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double s = 0;
            for (int i = -3; i <= 3; ++i) {
                s += kernel[static_cast<std::size_t>(i + 3)] * at(in, x + i, y);
            }
            across[static_cast<std::size_t>(y * W + x)] = s;
        }
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double s = 0;
            for (int i = -3; i <= 3; ++i) {
                s += kernel[static_cast<std::size_t>(i + 3)] * at(across, x, y + i);
            }
            out[static_cast<std::size_t>(y * W + x)] = s;
        }
    }
    return out;
}

// RMSE in 8-bit sRGB steps between two grey pictures given as light, blurred
// in light (as the eye mixes neighbouring pixels) or, with encodedBlur, blurred
// as encoded values.
double Rmse(const std::vector<double>& a, const std::vector<double>& b, bool encodedBlur) {
    std::vector<double> ea(a.size()), eb(b.size());
    if (encodedBlur) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            ea[i] = ToEncoded(a[i]);
            eb[i] = ToEncoded(b[i]);
        }
        ea = Blur(ea);
        eb = Blur(eb);
    } else {
        const std::vector<double> la = Blur(a), lb = Blur(b);
        for (std::size_t i = 0; i < a.size(); ++i) {
            ea[i] = ToEncoded(la[i]);
            eb[i] = ToEncoded(lb[i]);
        }
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = 255 * (ea[i] - eb[i]);
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(a.size()));
}

bool Quality(const std::vector<std::string>& photos, const fs::path& scratch) {
    Image greys;
    greys.width = 4;
    greys.height = 1;
    greys.pixels.assign(imaging::DisplayGreys.begin(), imaging::DisplayGreys.end());
    const std::string palette = (scratch / "greys.ppm").string();
    WritePpm(palette, greys);
    std::printf("quality: RMSE to the photo in 8-bit steps after a Gaussian blur of sigma 1 px\n");
    std::printf("  %-32s %9s %9s %7s   %9s %9s %7s\n", "photo (cut to)", "velmoran", "IM", "ratio",
                "enc. vel", "enc. IM", "ratio");
    double worst = 0, sumRatio = 0, worstEncoded = 0;
    int count = 0;
    for (const std::string& photo : photos) {
        const std::string full = (scratch / "full.ppm").string();
        Run("convert '" + photo + "' -auto-orient -depth 8 ppm:'" + full + "'");
        const Image whole = ReadPpm(full);
        const int k = std::min(whole.width / W, whole.height / H);
        if (k < 1) {
            std::printf("  %s: smaller than 96 x 77, left out\n", photo.c_str());
            continue;
        }
        // The centred cut to 96k x 77k.
        Image cut;
        cut.width = W * k;
        cut.height = H * k;
        const int left = (whole.width - cut.width) / 2, top = (whole.height - cut.height) / 2;
        for (int y = 0; y < cut.height; ++y) {
            const auto* row =
                whole.pixels.data() + static_cast<std::size_t>(top + y) * whole.width + left;
            cut.pixels.insert(cut.pixels.end(), row, row + cut.width);
        }
        const std::string cutFile = (scratch / "cut.ppm").string();
        const std::string theirs = (scratch / "im.ppm").string();
        WritePpm(cutFile, cut);
        Run("convert '" + cutFile +
            "' -resize 96x77^ -gravity center -extent 96x77 -dither FloydSteinberg -remap '" +
            palette + "' -depth 8 ppm:'" + theirs + "'");
        const Image im = ReadPpm(theirs);
        imaging::Preview preview(cut);
        const Image own = imaging::LevelsImage(preview.Render(imaging::DefaultSettings(cut)));

        const std::vector<double> reference = ReducedLight(cut);
        const double ownRmse = Rmse(LightOf(own), reference, false);
        const double imRmse = Rmse(LightOf(im), reference, false);
        const double ownEncoded = Rmse(LightOf(own), reference, true);
        const double imEncoded = Rmse(LightOf(im), reference, true);
        const std::string name = fs::path(photo).filename().string() + " (" +
                                 std::to_string(cut.width) + "x" + std::to_string(cut.height) + ")";
        std::printf("  %-32s %9.2f %9.2f %6.3fx   %9.2f %9.2f %6.3fx\n", name.c_str(), ownRmse,
                    imRmse, ownRmse / imRmse, ownEncoded, imEncoded, ownEncoded / imEncoded);
        worst = std::max(worst, ownRmse / imRmse);
        worstEncoded = std::max(worstEncoded, ownEncoded / imEncoded);
        sumRatio += ownRmse / imRmse;
        ++count;
        if (std::getenv("BENCH_IMAGING_KEEP") != nullptr) {
            const std::string stem = fs::path(photo).stem().string();
            WritePpm((scratch / (stem + "-velmoran.ppm")).string(), own);
            WritePpm((scratch / (stem + "-im.ppm")).string(), im);
        }
    }
    if (count == 0) {
        std::printf(
            "  no photographs: install python3-skimage (scripts/setup --bench) or give "
            "--photos\n");
        return true;
    }
    std::printf("  RATIO quality[worst of %d photos] %.3fx (mean %.3fx), target <= 1.0x: %s\n",
                count, worst, sumRatio / count, worst <= 1.0 ? "met" : "MISSED");
    std::printf("  ratio with the blur on encoded values: worst %.3fx\n", worstEncoded);
    return true;
}

// 6000 x 4000: gradients, a little noise and hard edges, opaque.
Image BigPicture() {
    Image image;
    image.width = 6000;
    image.height = 4000;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    std::mt19937 random(3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const auto noise = static_cast<std::uint32_t>(random() & 15u);
            const std::uint32_t r = (x * 255 / image.width + noise) & 0xFF;
            const std::uint32_t g = (y * 255 / image.height) & 0xFF;
            const std::uint32_t b = ((x / 500 + y / 500) % 2 == 0 ? 200u : 40u) + noise;
            image.pixels[static_cast<std::size_t>(y) * image.width + x] =
                0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

// The process's processor time in nanoseconds: on a machine shared with other
// work it shows what a stage costs when the wall clock also counts waiting.
std::int64_t CpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void Speed(int runs) {
    Image big = BigPicture();
    // The limit: every pixel read once, its channels summed.
    auto plainPass = [&big] {
        std::uint64_t sum = 0;
        for (std::uint32_t p : big.pixels) {
            sum += (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
        }
        return sum;
    };
    imaging::Preview preview(big);
    imaging::Settings settings;  // the defaults: Fill, Floyd-Steinberg
    std::vector<double> fit, pass, slider, fitCpu, passCpu;
    volatile std::uint64_t keep = 0;
    for (int run = 0; run < runs; ++run) {
        // A pan by one slot pixel and back changes the geometry every time.
        settings.panX = run % 2;
        std::int64_t start = bench::NowNs(), cpu = CpuNs();
        (void)preview.Render(settings);
        fit.push_back(static_cast<double>(bench::NowNs() - start) / 1e6);
        fitCpu.push_back(static_cast<double>(CpuNs() - cpu) / 1e6);
        start = bench::NowNs();
        cpu = CpuNs();
        keep = keep + plainPass();
        pass.push_back(static_cast<double>(bench::NowNs() - start) / 1e6);
        passCpu.push_back(static_cast<double>(CpuNs() - cpu) / 1e6);
        for (int step = 0; step < 10; ++step) {
            settings.brightness = (run * 10 + step) % 41 - 20;
            start = bench::NowNs();
            (void)preview.Render(settings);
            slider.push_back(static_cast<double>(bench::NowNs() - start) / 1e6);
        }
    }
    const double f = bench::Median(fit), p = bench::Median(pass), s = bench::Median(slider);
    std::printf("speed on 6000 x 4000 (24 megapixels), medians of %d runs:\n", runs);
    std::printf("  fit stage (new geometry: average, tone, dither)  %8.1f ms (processor %.1f ms)\n",
                f, bench::Median(fitCpu));
    std::printf("  plain pass reading every pixel once              %8.1f ms (processor %.1f ms)\n",
                p, bench::Median(passCpu));
    std::printf("  RATIO imaging-fit %.2fx the plain pass (goal: well under 100 ms: %s)\n", f / p,
                f < 100 ? "met" : "MISSED");
    std::printf("  slider step (tone change, kept fit)              %8.3f ms\n", s);
    std::printf("  slider step goal <= 16 ms (one frame): %s\n", s <= 16 ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char* argv[]) {
    int runs = 11;
    std::vector<std::string> photos;
    bool photosGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--photos") == 0) {
            photosGiven = true;
            while (i + 1 < argc && argv[i + 1][0] != '-') {
                photos.emplace_back(argv[++i]);
            }
        }
    }
    if (!photosGiven) {
        for (const char* name : SkimagePhotos) {
            const fs::path path = fs::path(SkimageFolder) / name;
            if (fs::exists(path)) {
                photos.push_back(path.string());
            }
        }
    }
    const fs::path scratch =
        fs::temp_directory_path() / ("bench-imaging-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    try {
        Quality(photos, scratch);
        std::printf("\n");
        Speed(runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_imaging: %s\n", e.what());
        fs::remove_all(scratch);
        return 1;
    }
    if (std::getenv("BENCH_IMAGING_KEEP") != nullptr) {
        std::printf("results kept in %s\n", scratch.c_str());
    } else {
        fs::remove_all(scratch);
    }
    return 0;
}
