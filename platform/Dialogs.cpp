#include "platform/Dialogs.h"

#include "platform/PictureFormats.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Shows the picture file selected in a dialog, scaled to fit, with its size.
class PicturePreview : public QWidget {
public:
    explicit PicturePreview(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 0, 0, 0);
        image_ = new QLabel(this);
        image_->setObjectName(QStringLiteral("previewImage"));
        image_->setFixedSize(160, 160);
        image_->setAlignment(Qt::AlignCenter);
        image_->setFrameShape(QFrame::StyledPanel);
        size_ = new QLabel(this);
        size_->setObjectName(QStringLiteral("previewSize"));
        size_->setAlignment(Qt::AlignCenter);
        layout->addWidget(image_);
        layout->addWidget(size_);
        layout->addStretch();
    }

    void Show(const QString& path) {
        const QImage image = QFileInfo(path).isFile() ? LoadPreviewImage(path) : QImage();
        if (image.isNull()) {
            image_->clear();
            size_->clear();
            return;
        }
        QImage shown = image;
        if (image.width() > 160 || image.height() > 160)
            shown = image.scaled(160, 160, Qt::KeepAspectRatio, Qt::FastTransformation);
        image_->setPixmap(QPixmap::fromImage(shown));
        size_->setText(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
    }

private:
    QLabel* image_;
    QLabel* size_;
};

// Qt's file dialogs read the last folder, a history of folders and their
// layout from the QtProject settings when they are made, and write them back
// when they close. This program keeps no state between runs, so those settings
// are pointed at a place where no file can ever be: nothing is read, and the
// writing fails without a word. Within a run Qt still remembers the last
// folder visited, and each dialog its last file name and filter choice.
void KeepNoDialogSettings() {
    static const bool done = [] {
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
            for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        }
        return true;
    }();
    (void)done;
}

}  // namespace

TFileDialog::TFileDialog(QWidget* owner, Kind kind, bool picturePreview)
    : owner_(owner), kind_(kind), preview_(picturePreview) {}

void TFileDialog::SetDefaultExt(const QString& ext) {
    QString e = ext;
    if (e.startsWith(QLatin1Char('*')))
        e.remove(0, 1);
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    defaultExt_ = e;
}

QStringList TFileDialog::NameFilters() const {
    // Qt reads a choice's patterns from the last parentheses of its text, so
    // each pattern goes there; the dialog hides that part again.
    // "*.*" means every file, as it does where these filter strings come
    // from; to Qt it means names with a dot only, so it is handed over as "*".
    QStringList result;
    const QStringList parts = filter_.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'));
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        result << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(QLatin1Char(' ')));
    }
    return result;
}

bool TFileDialog::Execute() {
    KeepNoDialogSettings();
    QFileDialog dialog(owner_, title_);
    dialog.setObjectName(kind_ == Kind::Open ? QStringLiteral("openDialog")
                                             : QStringLiteral("saveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (kind_ == Kind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    if (!defaultExt_.isEmpty())
        dialog.setDefaultSuffix(defaultExt_);

    const QStringList filters = NameFilters();
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = (filterIndex_ >= 1 && filterIndex_ <= static_cast<int>(filters.size()))
                              ? filterIndex_
                              : 1;
        dialog.selectNameFilter(filters.at(index - 1));
    }
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);

    if (preview_) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* pane = new PicturePreview(&dialog);
            grid->addWidget(pane, 1, grid->columnCount(), grid->rowCount() - 1, 1);
            QObject::connect(&dialog, &QFileDialog::currentChanged, pane,
                             [pane](const QString& path) { pane->Show(path); });
        }
    }

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    fileName_ = files.first();
    // With the patterns hidden, the dialog names the choice by its description.
    const QString chosen = dialog.selectedNameFilter();
    const QStringList parts = filter_.split(QLatin1Char('|'));
    for (int i = 0; i < static_cast<int>(filters.size()); ++i) {
        if (chosen == filters.at(i) || chosen == parts.value(2 * i)) {
            filterIndex_ = i + 1;
            break;
        }
    }
    return true;
}

TOpenPictureDialog::TOpenPictureDialog(QWidget* owner) : TFileDialog(owner, Kind::Open, true) {
    SetFilter(GraphicFilter());
}
