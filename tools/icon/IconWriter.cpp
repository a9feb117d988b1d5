// Writes the program's icon, the one its window shows:
//   velmoran-icon <folder> <name> <size>...
//     as PNG files for the hicolor icon theme, <folder>/<size>x<size>/apps/<name>.png;
//   velmoran-icon --source <file.cpp> <size>...
//     as a C++ source that defines AppIconImages() (app/AppIcon.h), the window's icon as
//     pixels, so the program draws nothing of it at start and needs no toolkit for it;
//   velmoran-icon --ico <file.ico> <size>...
//     as one Windows icon file holding every size (for the Windows build's resources).
#include "tools/icon/AppIconPainter.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool ParseSizes(int first, int argc, char* argv[], std::vector<int>& sizes) {
    for (int i = first; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "not an icon size: %s\n", argv[i]);
            return false;
        }
        sizes.push_back(size);
    }
    return true;
}

int WritePngs(const QString& folder, const QString& name, const std::vector<int>& sizes) {
    for (int size : sizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!QDir().mkpath(dir) || !AppIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

int WriteSource(const QString& path, const std::vector<int>& sizes) {
    QByteArray text =
        "// Drawn by velmoran-icon when the program is built; not edited by hand.\n"
        "#include \"app/AppIcon.h\"\n\n#include <algorithm>\n#include <cstdint>\n\n"
        "namespace {\n\n";
    for (int size : sizes) {
        const QImage image = AppIconImage(size).convertToFormat(QImage::Format_ARGB32);
        text += "constexpr std::uint32_t Icon" + QByteArray::number(size) + "[] = {";
        for (int y = 0; y < size; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < size; ++x) {
                text += ((x % 8) == 0 ? "\n    0x" : " 0x") +
                        QByteArray::number(row[x], 16).rightJustified(8, '0') + ',';
            }
        }
        text += "\n};\n\n";
    }
    // The pixels copied once each (the window's start builds the icon): a
    // whole-block copy into each image, moved into the list.
    text +=
        "TPixelBuffer Pixels(int size, const std::uint32_t* words) {\n"
        "    TPixelBuffer image(size, size, 0);\n"
        "    std::copy_n(words, size * size, image.Data());\n"
        "    return image;\n}\n\n}  // namespace\n\n"
        "std::vector<TPixelBuffer> AppIconImages() {\n"
        "    std::vector<TPixelBuffer> images;\n"
        "    images.reserve(" +
        QByteArray::number(static_cast<qsizetype>(sizes.size())) + ");\n";
    for (int size : sizes) {
        text += "    images.push_back(Pixels(" + QByteArray::number(size) + ", Icon" +
                QByteArray::number(size) + "));\n";
    }
    text += "    return images;\n}\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

void PutU16(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(QByteArray& out, qsizetype value) {
    PutU16(out, static_cast<int>(value & 0xFFFF));
    PutU16(out, static_cast<int>((value >> 16) & 0xFFFF));
}

// An .ico file: its directory, then each size as a PNG image (which Windows
// takes in icon files since Vista, and Wine too).
int WriteIco(const QString& file, const std::vector<int>& sizes) {
    std::vector<QByteArray> images;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!AppIconImage(size).save(&buffer, "PNG")) {
            std::fprintf(stderr, "cannot draw the icon at %d pixels\n", size);
            return 1;
        }
        images.push_back(png);
    }
    QByteArray out;
    PutU16(out, 0);  // reserved
    PutU16(out, 1);  // an icon, not a cursor
    PutU16(out, static_cast<int>(images.size()));
    qsizetype offset = 6 + 16 * static_cast<qsizetype>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append('\0');  // no palette
        out.append('\0');  // reserved
        PutU16(out, 1);    // planes
        PutU16(out, 32);   // bits per pixel
        PutU32(out, images[i].size());
        PutU32(out, offset);
        offset += images[i].size();
    }
    for (const QByteArray& image : images) {
        out.append(image);
    }
    QFile ico(file);
    if (!ico.open(QIODevice::WriteOnly) || ico.write(out) != out.size() || !ico.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<int> sizes;
    if (argc >= 4 && std::strcmp(argv[1], "--source") == 0) {
        if (!ParseSizes(3, argc, argv, sizes)) {
            return 2;
        }
        return WriteSource(QString::fromLocal8Bit(argv[2]), sizes);
    }
    if (argc >= 4 && std::strcmp(argv[1], "--ico") == 0) {
        for (int i = 3; i < argc; ++i) {
            const int size = std::atoi(argv[i]);
            if (size <= 0 || size > 256) {
                std::fprintf(stderr, "not a Windows icon size (1 to 256): %s\n", argv[i]);
                return 2;
            }
            sizes.push_back(size);
        }
        return WriteIco(QString::fromLocal8Bit(argv[2]), sizes);
    }
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: %s <folder> <name> <size>...\n       %s --source <file.cpp> <size>...\n"
            "       %s --ico <file.ico> <size>...\n",
            argv[0], argv[0], argv[0]);
        return 2;
    }
    if (!ParseSizes(3, argc, argv, sizes)) {
        return 2;
    }
    return WritePngs(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), sizes);
}
