// The clipboard and drops of the Qt backend on a real X server (Xvfb), with
// other programs at the other end: xclip reads the picture the program
// copied and leaves pictures, text and files for it to paste; a drag source
// of the tests' own drops files on a form over XDND.
#include "platform/Application.h"
#include "platform/Clipboard.h"
#include "platform/Controls.h"
#include "platform/FileDrops.h"
#include "platform/PictureReader.h"
#include "platform/qt/QtNative.h"
#include "tests/support/TempFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs a program to its end while the event loop serves the clipboard it
// may ask this program for; its standard output.
QByteArray RunServing(const QString& program, const QStringList& arguments,
                      const QByteArray& input = {}) {
    // While xclip runs, this program may own the clipboard and must answer xclip's requests from
    // its own event loop, so it waits by processing events rather than blocking.
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty()) {
        process.write(input);
    }
    // Closing the write channel, even with no input, gives the program end of file on standard
    // input.
    process.closeWriteChannel();
    QElapsedTimer timer;
    timer.start();
    // Events are processed 20 ms at a time, for 10 seconds at most.
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A program still running after 10 seconds is killed and recorded as a failure; whatever it
    // wrote is still returned.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end";
    }
    return process.readAllStandardOutput();
}

// xclip owning the clipboard with the data of one type until it is ended.
class XclipOwner {
public:
    // -i reads the data from standard input, and -quiet keeps xclip in the foreground, so it keeps
    // the clipboard until this process kills it.
    XclipOwner(const QString& type, const QByteArray& data) {
        process_.start(
            QStringLiteral("xclip"),
            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type,
             QStringLiteral("-quiet"), QStringLiteral("-i")});
        process_.write(data);
        process_.closeWriteChannel();
        // It owns the clipboard once it has read its input.
        QElapsedTimer timer;
        timer.start();
        // A fixed half-second of event processing; whether xclip has taken the clipboard by then
        // is not checked.
        while (timer.elapsed() < 500) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    // Killing xclip gives up the clipboard, so each scope in the tests starts with the last owner
    // gone.
    ~XclipOwner() {
        process_.kill();
        process_.waitForFinished();
    }
    // Not copyable, as each owner ends its own xclip process.
    XclipOwner(const XclipOwner&) = delete;
    XclipOwner& operator=(const XclipOwner&) = delete;

private:
    QProcess process_;
};

// 96 x 77 in the four greys, in bands and columns.
TPixelBuffer GreyPicture() {
    // Four opaque greys: black, 0x808080, 0xC0C0C0 and white.
    const std::uint32_t greys[] = {0xFF000000u, 0xFF808080u, 0xFFC0C0C0u, 0xFFFFFFFFu};
    TPixelBuffer image(96, 77, 0);
    for (int y = 0; y < 77; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Columns are 3 pixels wide and bands 5 rows high, offset diagonally; e.g. x = 7, y =
            // 12 gives (2 + 2) % 4 = 0, which is black.
            image.At(x, y) = greys[(x / 3 + y / 5) % 4];
        }
    }
    return image;
}

QByteArray PngOf(const TPixelBuffer& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes the image as PNG into the byte array in memory.
    qt::QtImageView(image).save(&buffer, "PNG");
    return bytes;
}

TEST(X11Clipboard, ACopiedPictureReachesOtherProgramsPixelForPixel) {
    const TPixelBuffer picture = GreyPicture();
    CopyPictureToClipboard(picture);
    // xclip asks this program for the target list and then for each format, while RunServing lets
    // it answer.
    const QByteArray targets =
        RunServing(QStringLiteral("xclip"),
                   {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                    QStringLiteral("TARGETS"), QStringLiteral("-o")});
    // PNG has to appear among the targets; BMP is only required to be delivered when asked for.
    EXPECT_TRUE(targets.contains("image/png")) << targets.toStdString();
    for (const char* type : {"image/png", "image/bmp"}) {
        SCOPED_TRACE(type);
        const QByteArray bytes =
            RunServing(QStringLiteral("xclip"),
                       {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                        QStringLiteral("-t"), QLatin1String(type), QStringLiteral("-o")});
        const QImage image = QImage::fromData(bytes);
        ASSERT_FALSE(image.isNull()) << bytes.size() << " bytes";
        ASSERT_EQ(image.size(), QSize(96, 77));
        const TPixelBuffer pixels = qt::PixelsFromQtImage(image);
        for (int y = 0; y < 77; ++y) {
            for (int x = 0; x < 96; ++x) {
                // The OR sets alpha to 0xFF, so any alpha the decoded image carries is ignored;
                // every pixel of the source picture is opaque.
                ASSERT_EQ(pixels.At(x, y) | 0xFF000000u, picture.At(x, y)) << x << "," << y;
            }
        }
    }
}

// Each scope holds one xclip owner, so the clipboard changes hands between cases.
TEST(X11Clipboard, PastesWhatOtherProgramsLeave) {
    filetest::TempFolder dir;
    const TPixelBuffer picture = GreyPicture();
    {
        XclipOwner owner(QStringLiteral("image/png"), PngOf(picture));
        ASSERT_TRUE(ClipboardOffersPicture());
        const std::optional<TClipboardPicture> pasted = ClipboardPicture();
        ASSERT_TRUE(pasted.has_value());
        EXPECT_TRUE(pasted->fileNames.empty());
        // The pasted bytes decode to exactly the grey picture.
        EXPECT_TRUE(DecodePicture(PictureOrigin::Clipboard(), pasted->bytes, 0).pixels == picture);
    }
    {
        // The file is never created: only its name travels through the clipboard.
        const std::string file = dir / "copied picture.png";
        XclipOwner owner(QStringLiteral("text/uri-list"),
                         QUrl::fromLocalFile(QString::fromStdString(file)).toEncoded() + "\r\n");
        ASSERT_TRUE(ClipboardOffersPicture());
        const std::optional<TClipboardPicture> pasted = ClipboardPicture();
        ASSERT_TRUE(pasted.has_value());
        EXPECT_EQ(pasted->fileNames, std::vector<std::string>{file});
    }
    {
        XclipOwner owner(QStringLiteral("UTF8_STRING"), "only words");
        EXPECT_FALSE(ClipboardOffersPicture());
        EXPECT_FALSE(ClipboardPicture().has_value());
    }
    {
        // Bytes that are not a picture are still handed over as they are, since pasting does not
        // decode them here.
        XclipOwner owner(QStringLiteral("image/png"), "not a picture at all");
        ASSERT_TRUE(ClipboardOffersPicture());
        const std::optional<TClipboardPicture> pasted = ClipboardPicture();
        ASSERT_TRUE(pasted.has_value());
        EXPECT_EQ(std::string(pasted->bytes.begin(), pasted->bytes.end()), "not a picture at all");
    }
}

// Files dragged from another program and dropped on the form arrive with
// the point they were dropped at.
TEST(X11Drop, FilesDraggedFromAnotherProgramArrive) {
    filetest::TempFolder dir;
    // One name has a space, so the drag source's URI escaping is exercised.
    const std::string first = dir / "dropped picture.png";
    const std::string second = dir / "16-04.sec";
    auto form = std::make_unique<TForm>();
    form->SetClientSize(280, 300);
    std::vector<TFileDrop> drops;
    AcceptFileDrops(*form, [&drops](const TFileDrop& drop) { drops.push_back(drop); });
    form->ShowFirstTime();
    QApplication::processEvents();
    // The drag source places the drop at root coordinates, so the form point (50, 150) is mapped
    // to the screen; the drop should arrive back at (50, 150) in form coordinates.
    const QPoint target = qt::QtWidget(*form).mapToGlobal(QPoint(50, 150));

    for (const std::vector<std::string>& files :
         {std::vector<std::string>{first}, std::vector<std::string>{first, second}}) {
        SCOPED_TRACE(files.size());
        drops.clear();
        // The window id is passed in decimal; the drag source reads it with strtoul in base 0.
        QStringList arguments{QString::number(qt::QtWidget(*form).winId()),
                              QString::number(target.x()), QString::number(target.y())};
        for (const std::string& file : files) {
            arguments << QString::fromStdString(file);
        }
        QProcess source;
        // The drag source's output goes to this test's own output.
        source.setProcessChannelMode(QProcess::ForwardedChannels);
        source.start(QStringLiteral(VELMORAN_DRAG_SOURCE), arguments);
        QElapsedTimer timer;
        timer.start();
        // Waits until a drop has arrived and the source has ended, at most 15 seconds; the source
        // itself gives up after 10.
        while ((drops.empty() || source.state() != QProcess::NotRunning) &&
               timer.elapsed() < 15000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_EQ(source.state(), QProcess::NotRunning) << "the drag source did not end";
        EXPECT_EQ(source.exitCode(), 0) << "the drop was not taken";
        // drops is cleared before each run, so exactly one drop is expected from each.
        ASSERT_EQ(drops.size(), 1u) << "no drop arrived";
        EXPECT_EQ(drops[0].fileNames, files);
        EXPECT_EQ(drops[0].x, 50);
        EXPECT_EQ(drops[0].y, 150);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The application object exists for every test run below, before gtest reads its own flags
    // from argc and argv.
    TApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
