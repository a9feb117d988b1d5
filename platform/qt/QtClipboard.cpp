// The clipboard over QClipboard and QMimeData, and drops of files over Qt's
// drag and drop events (XDND on X11).
#include "platform/Clipboard.h"
#include "platform/FileDrops.h"
#include "platform/qt/QtNative.h"

#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <stdexcept>
#include <utility>

using namespace qt;

namespace {

// The image types a clipboard lists, PNG and BMP first: they keep every
// pixel as it was.
QStringList ImageTypes(const QMimeData& data) {
    QStringList types;
    for (const char* preferred : {"image/png", "image/bmp"}) {
        if (data.hasFormat(QLatin1String(preferred))) {
            types << QLatin1String(preferred);
        }
    }
    for (const QString& type : data.formats()) {
        if (type.startsWith(QLatin1String("image/")) && !types.contains(type)) {
            types << type;
        }
    }
    return types;
}

// Every file the clipboard lists, a local one by its name, anything else
// (a web address) as given.
std::vector<std::string> Files(const QMimeData& data) {
    std::vector<std::string> files;
    for (const QUrl& url : data.urls()) {
        files.push_back(StdText(url.isLocalFile() ? url.toLocalFile() : url.toString()));
    }
    return files;
}

std::vector<std::uint8_t> Bytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size()};
}

}  // namespace

void CopyPictureToClipboard(const TPixelBuffer& image) {
    auto* data = new QMimeData;
    // Opaque: the picture's alpha is always 0xFF.
    data->setImageData(QtImageView(image, QImage::Format_RGB32).copy());
    QGuiApplication::clipboard()->setMimeData(data);
}

bool ClipboardOffersPicture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) {
        return false;
    }
    return data->hasImage() || !ImageTypes(*data).isEmpty() || data->hasUrls();
}

std::optional<TClipboardPicture> ClipboardPicture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) {
        return std::nullopt;
    }
    // Another program's picture comes as the bytes of an image type; this
    // program's own as the image it put there, which goes the same way as a
    // PNG's bytes.
    const QStringList types = ImageTypes(*data);
    for (const QString& type : types) {
        if (const QByteArray bytes = data->data(type); !bytes.isEmpty()) {
            return TClipboardPicture{Bytes(bytes), {}};
        }
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull()) {
            image.save(&buffer, "PNG");
        }
        return TClipboardPicture{Bytes(png), {}};
    }
    if (!types.isEmpty()) {
        // Image types listed, none with any bytes: an empty picture.
        return TClipboardPicture{};
    }
    if (std::vector<std::string> files = Files(*data); !files.empty()) {
        return TClipboardPicture{{}, std::move(files)};
    }
    return std::nullopt;
}

namespace {

// Watches the form's window for drags of files. It belongs to the window and
// goes with it.
class DropWatcher final : public QObject {
public:
    DropWatcher(TForm& form, std::function<void(const TFileDrop&)> handler)
        : QObject(&QtWidget(form)), form_(form), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (drag->mimeData()->hasUrls()) {
                    drag->acceptProposedAction();
                    return true;
                }
                break;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                if (!drop->mimeData()->hasUrls()) {
                    break;
                }
                TFileDrop files;
                for (const QUrl& url : drop->mimeData()->urls()) {
                    files.fileNames.push_back(
                        StdText(url.isLocalFile() ? url.toLocalFile() : url.toString()));
                }
                const QPoint at = drop->position().toPoint();
                files.x = at.x();
                files.y = at.y();
                drop->acceptProposedAction();
                // After the drop has ended: the drag's source waits for its
                // answer until this event returns.
                QTimer::singleShot(0, this, [this, files = std::move(files)] {
                    form_.RunCommand([this, &files] { handler_(files); });
                });
                return true;
            }
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm& form_;
    std::function<void(const TFileDrop&)> handler_;
};

}  // namespace

void AcceptFileDrops(TForm& form, std::function<void(const TFileDrop&)> handler) {
    QWidget& window = QtWidget(form);
    window.setAcceptDrops(true);
    window.installEventFilter(new DropWatcher(form, std::move(handler)));
}
