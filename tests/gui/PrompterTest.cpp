// The desktop's Prompter: the message box's icon, buttons and answer, also when a worker
// thread asks (the session's retry question), and the file filters.
#include "GuiFixture.h"

#include "gui/app/QtPrompter.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>

#include <QThread>

#include <thread>

using namespace guitest;
using namespace orvane;

// Drives the prompter's real Qt dialogs with no user present. Message boxes and file dialogs are
// modal, so a test first arms a callback with whenModal and then makes the blocking call; the
// callback inspects the open dialog and answers it, which lets the call return. Values seen inside
// the callback are copied to locals and compared afterwards. The filter conversion needs no dialog
// and is checked on strings alone.
TEST(QtPrompter, ShowsTheIconAndButtonsAskedForAndReturnsTheAnswer) {
    app();
    gui::QtPrompter prompter;
    struct Case {
        MessageIcon icon;
        MessageButtons buttons;
        QMessageBox::Icon qtIcon;
        QMessageBox::StandardButtons qtButtons;
        QMessageBox::StandardButton press;
        MessageAnswer answer;
    };
    // The button pressed differs in each row, so a prompter returning one fixed answer would fail.
    // It must belong to the row's button set, because the callback looks it up in the box and
    // clicks it.
    const Case cases[] = {
        {MessageIcon::Question, MessageButtons::YesNo, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, MessageAnswer::No},
        {MessageIcon::Information, MessageButtons::Ok, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok,
         MessageAnswer::Ok},
        {MessageIcon::Error, MessageButtons::OkCancel, QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Cancel, MessageAnswer::Cancel},
        {MessageIcon::Warning, MessageButtons::YesNoCancel, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, MessageAnswer::Yes},
    };
    for (const Case& c : cases) {
        // No row expects NoIcon, so the icon check fails if the callback never ran.
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons seenButtons;
        QString seenName, seenText, seenTitle;
        int width = 0, titleWidth = 0;
        whenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            width = box->width();
            titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
            seenIcon = box->icon();
            seenButtons = box->standardButtons();
            seenName = box->objectName();
            seenText = box->text();
            seenTitle = box->windowTitle();
            box->button(c.press)->click();
        });
        EXPECT_EQ(prompter.message(61474, "Are you sure?", c.icon, c.buttons), c.answer);
        EXPECT_EQ(seenIcon, c.qtIcon);
        EXPECT_EQ(seenButtons, c.qtButtons);
        EXPECT_EQ(seenName, "61474");
        EXPECT_EQ(seenText, "Are you sure?");
        EXPECT_EQ(seenTitle, "Orvane");
        // A short text in a box whose title bar shows "Orvane" whole, with its buttons.
        EXPECT_GE(width, titleWidth + 200);
    }
}

// The asking thread blocks until it has the answer, while the box is created and clicked on the
// thread that owns qApp.
TEST(QtPrompter, AWorkerThreadsQuestionIsShownByTheWindowThread) {
    app();
    gui::QtPrompter prompter;
    bool onUiThread = false;
    whenModal([&](QWidget* w) {
        onUiThread = QThread::currentThread() == qApp->thread();
        static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click();
    });
    // Starts at an answer other than the expected Yes, so the last check passes only if the worker
    // stored its result.
    MessageAnswer answer = MessageAnswer::Cancel;
    bool done = false;
    std::thread worker([&] {
        answer = prompter.message(61470, "Failed to connect", MessageIcon::Question, MessageButtons::YesNo);
        done = true;
    });
    // Wait before joining: joining first would block the window thread, which has to show the box
    // the worker is waiting on.
    ASSERT_TRUE(waitFor([&] { return done; }));
    worker.join();
    EXPECT_TRUE(onUiThread);
    EXPECT_EQ(answer, MessageAnswer::Yes);
}

TEST(QtPrompter, FileFiltersInQtsForm) {
    // Input alternates description and patterns, split by bars. Patterns move into the parentheses
    // with spaces for semicolons, "*.*" becomes "*", and pairs are joined by ";;".
    EXPECT_EQ(gui::QtPrompter::qtFilter("Text files (*.csv;*.txt)|*.csv;*.txt|All files|*.*").toStdString(),
              "Text files (*.csv *.txt);;All files (*)");
    EXPECT_EQ(gui::QtPrompter::qtFilter("Profile Records(*.pr)|*.pr").toStdString(), "Profile Records (*.pr)");
    EXPECT_EQ(gui::QtPrompter::qtFilter("").toStdString(), "");
    // With nothing before the parenthesis, no leading space is added.
    EXPECT_EQ(gui::QtPrompter::qtFilter("(*.pr)|*.pr").toStdString(), "(*.pr)");
}

// The save dialog tells which filter the name was chosen with (the book exports append its
// extension) and appends a default extension where one is given.
TEST(QtPrompter, ASaveDialogReportsItsFilterAndAddsTheDefaultExtension) {
    app();
    testsupport::ScratchDir dir{"prompter"};
    gui::QtPrompter prompter;
    struct Case {
        FileChoice choice;
        std::string filter, typed, path;
        int selected;
    } cases[2];
    cases[0].choice.save = true;
    cases[0].choice.filter = "csv|*.csv|txt|*.txt";
    cases[0].filter = "txt (*.txt)";
    // The name keeps .csv although the txt filter, zero-based index 1, is chosen: without a
    // default extension the path comes back unchanged.
    cases[0].typed = dir.file("book.csv");
    cases[0].path = dir.file("book.csv");
    cases[0].selected = 1;
    cases[1].choice.save = true;
    cases[1].choice.filter = "(*.pr)|*.pr";
    cases[1].choice.defaultExtension = "pr";
    cases[1].choice.initialName = "*.pr";
    cases[1].filter = "(*.pr)";
    cases[1].typed = dir.file("profiles");
    cases[1].path = dir.file("profiles.pr");
    cases[1].selected = 0;
    for (Case& c : cases) {
        whenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            dlg->selectNameFilter(QString::fromStdString(c.filter));
            dlg->selectFile(QString::fromStdString(c.typed));
            // QFileDialog's accept is protected, so it is invoked by name through the meta-object.
            QMetaObject::invokeMethod(dlg, "accept");
        });
        EXPECT_EQ(prompter.chooseFile(c.choice), c.path);
        // chooseFile writes the index into the choice passed to it, which is why the loop takes
        // each case by non-const reference.
        EXPECT_EQ(c.choice.selectedFilter, c.selected);
    }
}
