// What only the Qt backend can show: the window's flags and fixed size, the
// buttons' Qt settings, the radio group's items as Qt widgets, the fonts, and
// how Qt's file dialog lists the files of each filter choice.
#include "platform/qt/QtNative.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include <set>

namespace {

// Form1, dir, Click and ProcessEvents used below come from ScriptedWindowTest.
class QtWindow : public ScriptedWindowTest {};

TEST_F(QtWindow, FixedSizeWithoutMaximiseOrScrollBars) {
    // Events are processed so that Qt has applied the show before the size and flags are read.
    Form1->ShowFirstTime();
    ProcessEvents();
    QWidget& window = qt::QtWidget(*Form1);
    EXPECT_EQ(window.size(), QSize(280, 300));
    // A minimum and a maximum equal to the size are what hold the window to 280 x 300.
    EXPECT_EQ(window.minimumSize(), QSize(280, 300));
    EXPECT_EQ(window.maximumSize(), QSize(280, 300));
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(window.windowTitle().toStdString(), Form1->Caption());
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Velmoran");
}

TEST_F(QtWindow, ButtonsAreNeverDefaultAndHaveNoHints) {
    // Goes through every control in tab order and skips those that are not TButton.
    for (TWinControl* control : Form1->TabOrder()) {
        auto* button = dynamic_cast<TButton*>(control);
        if (button == nullptr) {
            continue;
        }
        SCOPED_TRACE(button->Caption());
        const QPushButton& widget = qt::QtWidget(*button);
        EXPECT_EQ(widget.text().toStdString(), button->Caption());
        // Neither default nor auto-default, so Qt gives no button a default-button role.
        EXPECT_FALSE(widget.isDefault());
        EXPECT_FALSE(widget.autoDefault());
        EXPECT_TRUE(widget.toolTip().isEmpty());
        EXPECT_EQ(widget.font().pixelSize(), 11);
    }
}

TEST_F(QtWindow, RadioGroupItemsAreRadioButtonsWithOneChecked) {
    const auto items = qt::QtWidget(*Form1->RadioGroup1).findChildren<QRadioButton*>();
    // The children are compared by position with Item(i), so the order findChildren returns has to
    // match the group's item order.
    ASSERT_EQ(items.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i]->text().toStdString(), Form1->RadioGroup1->Item(i));
        EXPECT_EQ(items[i]->isChecked(), i == 3) << i;
    }
    // Choosing an item by the mouse is what ItemIndex reports.
    QTest::mouseClick(items[1], Qt::LeftButton);
    EXPECT_EQ(Form1->RadioGroup1->ItemIndex(), 1);
}

TEST_F(QtWindow, ControlFontIsMsSansSerifWhereInstalled) {
    const QFont font = qt::QtFont(DefaultControlFont());
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_FALSE(font.bold());
    // The family is checked only where the font file exists at this path; elsewhere only the pixel
    // size and the weight are checked.
    if (QFileInfo::exists(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"))) {
        EXPECT_EQ(QFontInfo(font).family().toStdString(), "MS Sans Serif");
    }
}

// Each filter choice of the section dialogs lists exactly its files; "Any
// file" ("*.*") lists every file, names without a dot included.
TEST_F(QtWindow, SectionDialogFiltersListTheirFiles) {
    const QString folder = QString::fromStdString(dir / "listed");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each file holds one byte; one name has no dot, which only the third choice is expected to
    // list.
    for (const char* name : {"16-04.sec", "other.sec", "README", "notes.txt"}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The expected listing of filter choices 0, 1 and 2, in the order of the dialog's
    // nameFilters().
    const std::set<QString> expected[] = {
        {"16-04.sec"},
        {"16-04.sec", "other.sec"},
        {"16-04.sec", "other.sec", "README", "notes.txt"},
    };

    std::vector<std::set<QString>> listed;
    // Click blocks while the modal file dialog runs its own event loop, so this timer, firing in
    // that loop, is what gets to inspect the dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Polling is stopped while a dialog is handled, so the waits below cannot run this
        // callback again.
        poll.stop();
        dialog->setDirectory(folder);
        // When no model is found the loop records nothing, and the size check after the clicks
        // fails.
        auto* model = dialog->findChild<QFileSystemModel*>();
        const auto names = [&] {
            std::set<QString> result;
            // The folder's index in the model is the parent whose rows are the listed files.
            const QModelIndex parent = model->index(folder);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                result.insert(model->fileName(model->index(row, 0, parent)));
            }
            return result;
        };
        for (int choice = 0; model != nullptr && choice < 3; ++choice) {
            dialog->selectNameFilter(dialog->nameFilters().value(choice));
            // The model reads the folder in the background.
            (void)QTest::qWaitFor([&] { return names() == expected[choice]; }, 5000);
            listed.push_back(names());
        }
        // Rejecting the dialog lets Click return; polling starts again for the next button's
        // dialog.
        dialog->reject();
        poll.start(5);
    });
    poll.start(5);
    // The first click's dialog gives listed[0..2] and is reported as "load"; the second gives
    // listed[3..5] and is reported as "save".
    Click(*Form1->Button14);
    Click(*Form1->Button13);
    // Six listings: two dialogs with three filter choices each.
    ASSERT_EQ(listed.size(), 6u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        QStringList shown(listed[i].begin(), listed[i].end());
        // i % 3 maps each listing back to its filter choice.
        EXPECT_EQ(listed[i], expected[i % 3])
            << (i < 3 ? "load" : "save") << " dialog, choice " << i % 3 + 1 << " lists "
            << shown.join(QLatin1Char(' ')).toStdString();
    }
}

}  // namespace
