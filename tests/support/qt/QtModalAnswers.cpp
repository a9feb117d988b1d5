/*
 * Turns the Qt message box or file dialog on top into the driver's SeenBox and SeenDialog records
 * and answers it as a user would. ModalBox and ModalFileDialog find the visible modal widget of
 * the matching type; a caller that polls passes it to SeeBox or SeeDialog, records it, and closes
 * it with AnswerBox or AnswerDialog. Filter choices are compared and reported by description only,
 * their trailing pattern list stripped.
 */
#include "tests/support/qt/QtModalAnswers.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

std::string Text(const QString& text) {
    return text.toStdString();
}

// With their patterns hidden, the dialog lists the choices by description:
// "Sections (*.sec)" is shown as "Sections".
std::string Description(const QString& filter) {
    // The whole filter must end in one parenthesised group with no nested parentheses: "Images
    // (*.png *.bmp)" gives "Images"; a filter without such a group is returned unchanged.
    static const QRegularExpression patterns(QStringLiteral("^(.*) \\([^()]*\\)$"));
    const QRegularExpressionMatch match = patterns.match(filter);
    return Text(match.hasMatch() ? match.captured(1) : filter);
}

BoxIcon IconOf(QMessageBox::Icon icon) {
    switch (icon) {
        case QMessageBox::NoIcon:
            return BoxIcon::None;
        case QMessageBox::Critical:
            return BoxIcon::Error;
        // Every other icon, a warning or question one included, counts as Other.
        default:
            return BoxIcon::Other;
    }
}

}  // namespace

SeenBox SeeBox(const QMessageBox& box) {
    SeenBox seen;
    seen.caption = Text(box.windowTitle());
    seen.text = Text(box.text());
    seen.icon = IconOf(box.icon());
    return seen;
}

void AnswerBox(QMessageBox& box) {
    box.done(QMessageBox::Ok);
}

SeenDialog SeeDialog(const QFileDialog& dialog) {
    SeenDialog seen;
    seen.title = Text(dialog.windowTitle());
    for (const QString& filter : dialog.nameFilters()) {
        seen.filters.push_back(Description(filter));
    }
    // With the patterns hidden, the dialog may name the choice by its text
    // without them.
    const QString selected = dialog.selectedNameFilter();
    seen.selectedFilter = Text(selected);
    for (const QString& filter : dialog.nameFilters()) {
        // The selection may be reported with or without its patterns, so both are matched; if no
        // filter matches, the raw text set above stays.
        if (selected == filter || Text(selected) == Description(filter)) {
            seen.selectedFilter = Description(filter);
        }
    }
    seen.defaultExt = Text(dialog.defaultSuffix());
    seen.hasPreview = dialog.findChild<QWidget*>(QStringLiteral("previewImage")) != nullptr;
    seen.confirmOverwrite = dialog.acceptMode() == QFileDialog::AcceptSave &&
                            !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    seen.acceptsSave = dialog.acceptMode() == QFileDialog::AcceptSave;
    seen.folder = Text(dialog.directory().absolutePath());
    // Equal minimum and maximum sizes mean the dialog's size is fixed.
    seen.resizable = dialog.minimumSize() != dialog.maximumSize();
    // value(0) gives an empty string when nothing is selected.
    seen.selectedFile = Text(dialog.selectedFiles().value(0));
    return seen;
}

std::string AnswerDialog(QFileDialog& dialog, const std::optional<DialogAnswer>& answer) {
    if (!answer) {
        dialog.reject();
        return std::string();
    }
    if (answer->filterChoice > 0) {
        // filterChoice is 1-based; a number past the list yields an empty filter name from
        // value().
        dialog.selectNameFilter(dialog.nameFilters().value(answer->filterChoice - 1));
    }
    const QString name = QString::fromStdString(answer->fileName);
    dialog.selectFile(name);
    // selectFile leaves the name field alone while it has the focus.
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        edit->setText(name);
    }
    static_cast<QDialog&>(dialog).accept();
    // A dialog still up after accept refused the name; it is rejected so it does not stay open,
    // and the returned text says which name failed.
    if (dialog.isVisible()) {
        dialog.reject();
        return "the file dialog did not accept " + answer->fileName;
    }
    return std::string();
}

QMessageBox* ModalBox() {
    QWidget* modal = QApplication::activeModalWidget();
    // qobject_cast yields null when the top modal widget is of another type, so this and
    // ModalFileDialog never both return the same widget.
    return modal != nullptr && modal->isVisible() ? qobject_cast<QMessageBox*>(modal) : nullptr;
}

QFileDialog* ModalFileDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->isVisible() ? qobject_cast<QFileDialog*>(modal) : nullptr;
}
