// Writes the program's icon, the one its window shows, as PNG files for the
// hicolor icon theme: <folder>/<size>x<size>/apps/<name>.png for each size;
// or, with --ico, as one Windows icon file holding every size (for the
// Windows build's resources).
// Usage: velmoran-icon <folder> <name> <size>...
//        velmoran-icon --ico <file.ico> <size>...
#include "app/AppIcon.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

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
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s <folder> <name> <size>...\n"
                     "       %s --ico <file.ico> <size>...\n",
                     argv[0], argv[0]);
        return 2;
    }
    if (QString::fromLocal8Bit(argv[1]) == QStringLiteral("--ico")) {
        std::vector<int> sizes;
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
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "not an icon size: %s\n", argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!QDir().mkpath(dir) || !AppIconImage(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
