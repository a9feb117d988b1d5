// Plays the user inside the real program. Preloaded into it (LD_PRELOAD), it
// waits until the main window is up, clicks its buttons, answers its file
// dialogs and message boxes as a script says, writes down what it saw and
// closes the window, which ends the program. Without a script it does nothing.
//
// The script is the file VELMORAN_TEST_DRIVER_SCRIPT, one step a line:
//   click <button text>[ <n>]   the n-th button from the top with that text (default 1)
//   choose <file name>          the answer to the next file dialog
//   cancel                      the next file dialog is cancelled
//   pause <ms>                  lets the program run its own events for a while
//                               (what it does at its start) before the next step
//   close in <ms>               closes the main window that much later, as its
//                               close box does, whatever runs then; the next
//                               step follows at once
//   captions                    from now on writes down every caption the main
//                               window shows
//   wait for <path>             waits until the file is there
// What it saw goes to VELMORAN_TEST_DRIVER_LOG, one line each, fields split by tabs:
//   window <caption of the main window>
//   dialog <title> <folder shown> <file selected>
//   box <caption> <icon: none, critical, other> <text>
//   caption <caption of the main window>   (after "captions")
//   closing                     (when "close in" closes the window)
//   done | failed <why>
#include "tests/support/qt/QtModalAnswers.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <optional>

namespace {

class Driver : public QObject {
public:
    // Belongs to the application object, which deletes it at the end.
    Driver(const QString& script, const QString& log)
        : QObject(QCoreApplication::instance()), log_(log) {
        QFile file(script);
        if (file.open(QIODevice::ReadOnly)) {
            steps_ = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        log_.open(QIODevice::WriteOnly | QIODevice::Truncate);
        connect(&poll_, &QTimer::timeout, this, &Driver::Poll);
        poll_.start(10);
        // A program that never gets to its end is a failure, not a hang:
        // after a minute, or VELMORAN_TEST_DRIVER_TIMEOUT_MS.
        const int limitMs = qEnvironmentVariableIntValue("VELMORAN_TEST_DRIVER_TIMEOUT_MS");
        QTimer::singleShot(limitMs > 0 ? limitMs : 60000, this, [this] {
            Write({QStringLiteral("failed"), QStringLiteral("timed out")});
            QCoreApplication::exit(3);
        });
        QTimer::singleShot(0, this, &Driver::Next);
    }

private:
    void Write(const QStringList& fields) {
        log_.write((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
        log_.flush();
    }

    void Fail(const QString& why) {
        Write({QStringLiteral("failed"), why});
        QCoreApplication::exit(2);
    }

    static QWidget* MainWindow() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && qobject_cast<QDialog*>(w) == nullptr &&
                w->findChild<QPushButton*>() != nullptr) {
                return w;
            }
        }
        return nullptr;
    }

    // Runs the steps up to the next click; the click itself runs from the
    // event loop, and the step after it once the command has returned.
    void Next() {
        QWidget* main = MainWindow();
        if (main == nullptr) {
            QTimer::singleShot(10, this, &Driver::Next);
            return;
        }
        if (!started_) {
            started_ = true;
            Write({QStringLiteral("window"), main->windowTitle()});
        }
        while (!steps_.isEmpty()) {
            const QString step = steps_.takeFirst().trimmed();
            if (step.startsWith(QLatin1String("choose "))) {
                answers_.push_back(DialogAnswer{step.mid(7).toStdString(), 0});
            } else if (step == QLatin1String("cancel")) {
                answers_.push_back(std::nullopt);
            } else if (step.startsWith(QLatin1String("click "))) {
                return ClickStep(*main, step.mid(6));
            } else if (step.startsWith(QLatin1String("close in "))) {
                QPointer<QWidget> window = main;
                QTimer::singleShot(step.mid(9).toInt(), this, [this, window] {
                    Write({QStringLiteral("closing")});
                    if (window) {
                        window->close();
                    }
                });
            } else if (step == QLatin1String("captions")) {
                connect(main, &QWidget::windowTitleChanged, this, [this](const QString& title) {
                    Write({QStringLiteral("caption"), title});
                });
            } else if (step.startsWith(QLatin1String("wait for "))) {
                if (!QFile::exists(step.mid(9))) {
                    steps_.prepend(step);
                    QTimer::singleShot(50, this, &Driver::Next);
                    return;
                }
            } else if (step.startsWith(QLatin1String("pause "))) {
                QTimer::singleShot(step.mid(6).toInt(), this, &Driver::Next);
                return;
            } else {
                return Fail(QStringLiteral("unknown step ") + step);
            }
        }
        Write({QStringLiteral("done")});
        main->close();
    }

    // "<button text>[ <n>]": the n-th button from the top with that text.
    void ClickStep(QWidget& main, QString text) {
        const QString step = text;
        int n = 1;
        const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
        bool isNumber = false;
        const int given = space > 0 ? text.mid(space + 1).toInt(&isNumber) : 0;
        if (isNumber) {
            n = given;
            text.truncate(space);
        }
        QList<QPushButton*> buttons;
        for (QPushButton* b : main.findChildren<QPushButton*>()) {
            if (b->text() == text) {
                buttons << b;
            }
        }
        std::sort(buttons.begin(), buttons.end(),
                  [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        if (n < 1 || n > buttons.size()) {
            return Fail(QStringLiteral("no button ") + step);
        }
        QPushButton* button = buttons.at(n - 1);
        QTimer::singleShot(0, this, [this, button] {
            button->click();
            QTimer::singleShot(0, this, &Driver::Next);
        });
    }

    static QString IconName(BoxIcon icon) {
        switch (icon) {
            case BoxIcon::None:
                return QStringLiteral("none");
            case BoxIcon::Error:
                return QStringLiteral("critical");
            default:
                return QStringLiteral("other");
        }
    }

    static QString Text(const std::string& text) { return QString::fromStdString(text); }

    void Poll() {
        if (QMessageBox* box = ModalBox()) {
            const SeenBox seen = SeeBox(*box);
            Write(
                {QStringLiteral("box"), Text(seen.caption), IconName(seen.icon), Text(seen.text)});
            AnswerBox(*box);
            return;
        }
        if (QFileDialog* dialog = ModalFileDialog()) {
            const SeenDialog seen = SeeDialog(*dialog);
            Write({QStringLiteral("dialog"), Text(seen.title), Text(seen.folder),
                   Text(seen.selectedFile)});
            if (answers_.empty()) {
                return Fail(QStringLiteral("a file dialog the script does not answer"));
            }
            const std::optional<DialogAnswer> answer = answers_.front();
            answers_.pop_front();
            const std::string failure = AnswerDialog(*dialog, answer);
            if (!failure.empty()) {
                return Fail(Text(failure));
            }
        }
    }

    QFile log_;
    QStringList steps_;
    std::deque<std::optional<DialogAnswer>> answers_;
    QTimer poll_;
    bool started_ = false;
};

// Runs as the application object is made: the driver itself is made once the
// event loop runs, when the program's window exists.
void StartDriver() {
    const QString script = qEnvironmentVariable("VELMORAN_TEST_DRIVER_SCRIPT");
    const QString log = qEnvironmentVariable("VELMORAN_TEST_DRIVER_LOG");
    if (script.isEmpty() || log.isEmpty()) {
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [script, log] { new Driver(script, log); },
        Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
