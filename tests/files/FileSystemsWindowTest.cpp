// The file commands where users keep their files: a FAT file system (a USB
// stick, an SD card), and what the section dialogs list.
#include "platform/BitmapFile.h"
#include "section/SectionBuffer.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/GuiTestSupport.h"

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QtTest/QTest>

#include <set>

namespace {

using filetest::FatMount;

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot read)");
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

class FileSystems : public MainWindowTest {};

// FAT refuses owners and permission bits; Save section and Save BMP still
// write a new file and replace an existing one, with no error box.
TEST_F(FileSystems, SavesOntoAFatFileSystem) {
    SKIP_UNLESS_AVAILABLE(FatMount::Unavailable());
    FatMount fat;
    const QString root = QString::fromStdString(fat.path());
    const QString existingSection = root + "/16-04.sec";
    const QString existingPicture = root + "/slot1.bmp";
    Write(existingSection, QByteArray(7000, 'o'));
    Write(existingPicture, QByteArray(100, 'o'));

    ModalDriver driver;
    QImage picture(96, 77, QImage::Format_RGB32);
    picture.fill(qRgb(0x80, 0x80, 0x80));
    const QString source = dir.filePath("in.bmp");
    Write(source, EncodeBitmap24(picture));
    driver.Choose(source);
    Click(Form1->Button7);

    for (const QString& target : {existingSection, root + "/new.sec"}) {
        driver.Choose(target);
        Click(Form1->Button13);
        EXPECT_EQ(Read(target), QByteArray(reinterpret_cast<const char*>(SectionBuffer),
                                           static_cast<qsizetype>(SectionSize)))
            << target.toStdString();
    }
    for (const QString& target : {existingPicture, root + "/new.bmp"}) {
        driver.Choose(target);
        Click(Form1->Button1);
        EXPECT_EQ(ReadBitmapFile(target), picture) << target.toStdString();
    }
    for (const ModalDriver::Box& box : driver.boxes)
        ADD_FAILURE() << "error box: " << box.text.toStdString();
    const QStringList names = QDir(root).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(names.size(), 4) << names.join(QLatin1Char(' ')).toStdString();
}

// Each filter choice of the section dialogs lists exactly its files; "Any
// file" lists every file, names without a dot included.
TEST_F(FileSystems, SectionDialogFiltersListTheirFiles) {
    const QString folder = dir.filePath("listed");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"16-04.sec", "other.sec", "README", "notes.txt"})
        Write(folder + "/" + name, QByteArray("x"));
    const std::set<QString> expected[] = {
        {"16-04.sec"},
        {"16-04.sec", "other.sec"},
        {"16-04.sec", "other.sec", "README", "notes.txt"},
    };

    ModalDriver driver;
    std::vector<std::set<QString>> listed;
    driver.onDialog = [&](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        dialog->setDirectory(folder);
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        const auto names = [&] {
            std::set<QString> result;
            const QModelIndex parent = model->index(folder);
            for (int row = 0; row < model->rowCount(parent); ++row)
                result.insert(model->fileName(model->index(row, 0, parent)));
            return result;
        };
        for (int choice = 0; choice < 3; ++choice) {
            dialog->selectNameFilter(dialog->nameFilters().value(choice));
            // The model reads the folder in the background.
            (void)QTest::qWaitFor([&] { return names() == expected[choice]; }, 5000);
            listed.push_back(names());
        }
    };
    driver.Cancel();
    Click(Form1->Button14);
    driver.Cancel();
    Click(Form1->Button13);
    ASSERT_EQ(listed.size(), 6u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        QStringList shown(listed[i].begin(), listed[i].end());
        EXPECT_EQ(listed[i], expected[i % 3])
            << (i < 3 ? "load" : "save") << " dialog, choice " << i % 3 + 1 << " lists "
            << shown.join(QLatin1Char(' ')).toStdString();
    }
}

}  // namespace
