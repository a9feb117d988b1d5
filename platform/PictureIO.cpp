// Reading and writing a picture's file.
#include "platform/BitmapFile.h"
#include "platform/FileRoutines.h"
#include "platform/Picture.h"
#include "platform/PictureFormats.h"

#include <QFile>

#include <stdexcept>

// Loads a picture from a file whose extension is one the program reads, and saves the picture as a
// 24-bit bitmap that replaces the file's whole contents.
void TPicture::LoadFromFile(const QString& fileName) {
    const QString extension = PictureFileExtension(fileName);
    // An unknown extension throws before the file is opened.
    if (!IsReadablePictureExtension(extension))
        throw std::runtime_error(
            QStringLiteral("Unknown picture file extension (.%1)").arg(extension).toStdString());
    // Read whole before anything is replaced.
    QImage image = ReadBitmapFile(fileName);
    Assign(image);
}

void TPicture::SaveToFile(const QString& fileName) const {
    // The whole file is encoded in memory before it is written.
    const QByteArray bytes = EncodeBitmap24(image_);
    ReplaceFileContents(QFile::encodeName(fileName).toStdString(), bytes.constData(),
                        static_cast<std::size_t>(bytes.size()), FileErrorTexts::Picture);
}
