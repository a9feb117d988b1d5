// The file dialogs over Qt's own (not the desktop's) QFileDialog, with a
// preview pane for the picture dialogs.
#include "platform/Dialogs.h"
#include "platform/PictureFormats.h"
#include "platform/qt/QtNative.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QVBoxLayout>

using namespace qt;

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
        const std::optional<TPixelBuffer> pixels =
            QFileInfo(path).isFile() ? LoadPreviewImage(StdText(path)) : std::nullopt;
        if (!pixels || pixels->Empty()) {
            image_->clear();
            size_->clear();
            return;
        }
        const QImage image = QtImageView(*pixels);
        QImage shown = image.copy();
        if (image.width() > 160 || image.height() > 160) {
            shown = image.scaled(160, 160, Qt::KeepAspectRatio, Qt::FastTransformation);
        }
        image_->setPixmap(QPixmap::fromImage(shown));
        size_->setText(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
    }

private:
    QLabel* image_;
    QLabel* size_;
};

// The filter as Qt's name filters, one per choice. Qt reads a choice's
// patterns from the last parentheses of its text, so each pattern goes there;
// the dialog hides that part again. "*.*" means every file, as it does where
// these filter strings come from; to Qt it means names with a dot only, so it
// is handed over as "*".
QStringList NameFilters(const TFileDialog& dialog) {
    QStringList result;
    for (const TFileDialog::Choice& choice : dialog.Choices()) {
        QStringList patterns;
        for (const std::string& pattern : choice.patterns) {
            patterns << (pattern == "*.*" ? QStringLiteral("*") : QtText(pattern));
        }
        result << QStringLiteral("%1 (%2)").arg(QtText(choice.description),
                                                patterns.join(QLatin1Char(' ')));
    }
    return result;
}

}  // namespace

bool TFileDialog::Execute() {
    QFileDialog dialog(&QtWidget(owner_), QtText(title_));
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
    if (!defaultExt_.empty()) {
        dialog.setDefaultSuffix(QtText(defaultExt_));
    }

    const QStringList filters = NameFilters(*this);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = (filterIndex_ >= 1 && filterIndex_ <= static_cast<int>(filters.size()))
                              ? filterIndex_
                              : 1;
        dialog.selectNameFilter(filters.at(index - 1));
    }
    if (!fileName_.empty()) {
        dialog.selectFile(QtText(fileName_));
    }

    if (preview_) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* pane = new PicturePreview(&dialog);
            grid->addWidget(pane, 1, grid->columnCount(), grid->rowCount() - 1, 1);
            QObject::connect(&dialog, &QFileDialog::currentChanged, pane,
                             [pane](const QString& path) { pane->Show(path); });
        }
    }

    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) {
        return false;
    }
    fileName_ = StdText(files.first());
    // With the patterns hidden, the dialog names the choice by its description.
    const QString chosen = dialog.selectedNameFilter();
    const std::vector<Choice> choices = Choices();
    for (int i = 0; i < static_cast<int>(filters.size()); ++i) {
        if (chosen == filters.at(i) ||
            chosen == QtText(choices[static_cast<std::size_t>(i)].description)) {
            filterIndex_ = i + 1;
            break;
        }
    }
    return true;
}
