// Seeing and answering the message box or file dialog a Qt program shows, as a
// user would: written once for the window tests' ModalDriver and for the
// driver preloaded into the built program (tests/app/qt/ProgramDriver.cpp).
#pragma once

#include "tests/support/WindowDriver.h"

#include <optional>
#include <string>

class QFileDialog;
class QMessageBox;
class QWidget;

// The message box as it is shown; formCaption and callsSoFar are left empty.
SeenBox SeeBox(const QMessageBox& box);
// Closes the box with OK.
void AnswerBox(QMessageBox& box);

// The file dialog as it is shown.
SeenDialog SeeDialog(const QFileDialog& dialog);
// Answers the dialog. Returns an empty string, or why it could not: a dialog
// that would not take the file is cancelled.
std::string AnswerDialog(QFileDialog& dialog, const std::optional<DialogAnswer>& answer);

// The modal box or dialog on top, if it is one of the two and visible.
QMessageBox* ModalBox();
QFileDialog* ModalFileDialog();
