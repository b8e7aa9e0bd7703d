// The copier colour profile tool (dialog 306) and its colour space adjustment (dialog 308)
// against simulated devices: command 32881 from the Tools menu, the enabling of every control
// through the tool's states, a slider moved and the preview redrawn, the lock channel, the arrow
// keys, Reset, the quit question for Esc, Enter and the close box, and Save then Update reaching
// the device.
#include "GuiFixture.h"

#include "core/colour/CopierProfile.h"
#include "core/colour/CopierProfileTool.h"
#include "gui/colour/ColorAdjustToolDlg.h"
#include "gui/colour/ColorSpaceAdjustDlg.h"
#include "gui/colour/PreviewPictureView.h"
#include "mfpsim/Fleet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace guitest;
using namespace orvane;
using namespace orvane::colour;

namespace {

// Finds a control by its number, which the dialogs use as the object name. findChild also filters
// by class, so the right number with the wrong W gives null just like a missing control. Null is
// reported as a failure with the number and still returned, since an ASSERT cannot be used in a
// function that returns a value; the callers dereference the result at once.
template <class W>
W* control(QWidget* dlg, int number) {
    W* w = dlg->findChild<W*>(QString::number(number));
    EXPECT_NE(w, nullptr) << number;
    return w;
}

// QWidget matches a control of whatever class, so the caller needs only the number. isEnabled() is
// also false while a parent, such as a group box, is disabled.
bool enabled(QWidget* dlg, int number) { return control<QWidget>(dlg, number)->isEnabled(); }
QString textOf(QWidget* dlg, int number) { return control<QLabel>(dlg, number)->text(); }

// The controls of dialog 306 that follow the tool's state: 1207, 1211, 1604, 1605/1606 shown,
// 1584, 1206.
struct ToolControls {
    // The order of the fields matters: the tests fill them by position and operator<< prints them
    // in the same order, so {true, true, true, false, false, false} appears as 111000 in a failure
    // message.
    bool fromDevice, colourSpace, preview, labels, save, update;
    bool operator==(const ToolControls& o) const {
        return fromDevice == o.fromDevice && colourSpace == o.colourSpace && preview == o.preview &&
               labels == o.labels && save == o.save && update == o.update;
    }
};
// GoogleTest picks this operator up to print both sides of a failed EXPECT_EQ.
std::ostream& operator<<(std::ostream& os, const ToolControls& c) {
    return os << c.fromDevice << c.colourSpace << c.preview << c.labels << c.save << c.update;
}
// Takes a snapshot of the tool's state, to be compared as one value. The labels count as shown
// when both are; one of them alone gives false. isHidden() tells what the tool set on the label
// itself and doesn't depend on whether the dialog is on the screen yet.
ToolControls controlsOf(QWidget* dlg) {
    return {enabled(dlg, IDC_FROM_DEVICE), enabled(dlg, IDC_COLOR_SPACE),        enabled(dlg, IDC_PREVIEW_GROUP),
            !control<QLabel>(dlg, IDC_ORIGINAL)->isHidden() && !control<QLabel>(dlg, IDC_MODIFIED)->isHidden(),
            enabled(dlg, IDC_SAVE_TO_FILE), enabled(dlg, IDC_UPDATE_DEVICE)};
}

// Fixture for both dialogs. Tests of dialog 306 begin with openWithDevices() and go through
// adjust() to reach dialog 308; tests of dialog 308 alone call open() and build an AdjustWindow.
class ColourTool : public DesktopTest {
protected:
    // Devices in the list, with items.
    void openWithDevices(int count) {
        // The records go into the document before open(), and the items are then added from
        // doc.List(), so the items follow the document's order.
        for (int i = 0; i < count; ++i) {
            mfpsim::Device& d = fleet.add();
            devices.push_back(&d);
            addRecord(d.address(), "Copier " + std::to_string(i + 1));
        }
        open();
        for (const CorvidPtr& r : doc.List())
            view().InsertDeviceItem(r, IMAGE_ONLINE);
    }

    // Chooses a colour space in the tool and runs dialog 308 with `act` inside it.
    void adjust(gui::CColorAdjustToolDlg& tool, int space, std::function<void(gui::CColorSpaceAdjustDlg&)> act) {
        // The tool opens dialog 308 while setCurrentIndex() runs, so `act` is called from inside
        // that call and has to end the dialog with accept, reject, OK or the like. A combo box
        // reports a change of index only, so `space` must differ from the current item; otherwise
        // nothing opens and `ran` stays false, which fails the test.
        bool ran = false;
        auto c = QObject::connect(&tool, &gui::CColorAdjustToolDlg::adjustmentOpened, [&](QDialog* d) {
            ran = true;
            act(*static_cast<gui::CColorSpaceAdjustDlg*>(d));
        });
        control<QComboBox>(&tool, IDC_COLOR_SPACE)->setCurrentIndex(space);
        // The lambda holds references to `ran` and `act`, which end with this call, so it must not
        // stay connected to a tool that lives on.
        QObject::disconnect(c);
        EXPECT_TRUE(ran);
    }

    mfpsim::Fleet fleet;
    // Points to the devices that fleet handed out, in the order they were added: devices[0] is
    // "Copier 1".
    std::vector<mfpsim::Device*> devices;
};

// Dialog 308 on its own, shown.
struct AdjustWindow {
    // The profile's original values are neutral here and `current` holds the values the sliders
    // start from, so a test can open the dialog as if an earlier adjustment had been made. It is
    // shown without exec(), so the test goes on at once and can use the controls directly.
    AdjustWindow(gui::DesktopContext& ctx, int space, const AdjustmentValues& current = kNeutralValues)
        : dlg(ctx, ColourSpaceAdjustment(space, kNeutralValues, current)) {
        dlg.show();
    }
    int position(int row) { return dlg.Slider(row)->value(); }
    bool sliderEnabled(int row) { return dlg.Slider(row)->isEnabled(); }
    // The text beside a slider is its distance from the neutral position 1000: position 900 reads
    // "-100" and 1300 reads "300".
    QString value(int row) { return textOf(&dlg, g_sliderRows[row].valueText); }
    // The first slider taken to `position` with the mouse and let go there.
    void dragFirst(int position) {
        // setValue() gives an exact position whatever the width of the widget, which real mouse
        // movement could not. The release is sent as an event of its own, for code that waits
        // until the slider is let go.
        dlg.Slider(0)->setValue(position);
        QTest::mouseRelease(dlg.Slider(0), Qt::LeftButton);
    }
    gui::CColorSpaceAdjustDlg dlg;
};

}  // namespace

// Opens the tool from the menu once for each selection and checks the state it starts in.
TEST_F(ColourTool, FromDeviceOnlyWithOneDeviceSelectedFromTheToolsMenu) {
    openWithDevices(2);
    struct Case {
        std::vector<int> rows;
        bool fromDevice;
    };
    // Row 0 is not a device; the devices begin at row 1. So {0, 1} holds a single device and still
    // leaves the button disabled: the selection must be exactly one row, and that row a device.
    const Case cases[] = {{{}, false}, {{0}, false}, {{1, 2}, false}, {{0, 1}, false}, {{2}, true}};
    for (const Case& c : cases) {
        view().SelectRows(c.rows);
        QAction* entry = actionOf(topMenu(MENU_TOOLS), ID_TOOLS_COLOUR_PROFILE);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->isEnabled());  // never greyed
        std::string location;
        ToolControls seen{};
        // Has to be set up before trigger(), which does not return until the dialog has closed.
        // What the dialog showed is copied to `seen` and `location`, because it can't be asked
        // afterwards.
        whenModal([&](QWidget* w) {
            EXPECT_EQ(w->objectName(), "306");
            EXPECT_EQ(w->windowTitle(), "Color Adjustment Tool");
            seen = controlsOf(w);
            location = control<QLineEdit>(w, IDC_LOCATION)->text().toStdString();
            EXPECT_EQ(control<QComboBox>(w, IDC_COLOR_SPACE)->currentText(), "----------");
            // The dashes at index 0 and the two colour spaces, which is why the COLOR_SPACE_
            // constants can serve as list indexes in adjust().
            EXPECT_EQ(control<QComboBox>(w, IDC_COLOR_SPACE)->count(), 3);
            // Nothing loaded, so nothing to lose: Esc closes without asking.
            QTest::keyClick(w, Qt::Key_Escape);
        });
        entry->trigger();
        EXPECT_EQ(seen, (ToolControls{c.fromDevice, false, false, false, false, false})) << c.rows.size();
        EXPECT_EQ(location, "");
    }
    EXPECT_TRUE(prompter.messages().empty());
}

// Follows one profile all the way: read from the device, red changed in dialog 308, saved to a
// file, read back from there, and sent to the device. Each step needs the state that the one
// before it left.
TEST_F(ColourTool, LoadAdjustSaveThenUpdateReachTheDevice) {
    openWithDevices(1);
    mfpsim::Device& d = *devices[0];
    gui::CColorAdjustToolDlg tool(ctx, d.address(), frame.get());
    tool.show();

    QTest::mouseClick(control<QPushButton>(&tool, IDC_FROM_DEVICE), Qt::LeftButton);
    EXPECT_EQ(control<QLineEdit>(&tool, IDC_LOCATION)->text().toStdString(), d.address());
    // After a load there is a profile to adjust but no adjustment yet, so the labels, Save and
    // Update are still off.
    EXPECT_EQ(controlsOf(&tool), (ToolControls{true, true, true, false, false, false}));
    EXPECT_FALSE(tool.ModifiedView()->Drawn());

    adjust(tool, COLOR_SPACE_RGB, [&](gui::CColorSpaceAdjustDlg& adj) {
        EXPECT_EQ(adj.objectName(), "308");
        QSlider* red = adj.Slider(0);
        EXPECT_EQ(red->objectName(), "1578");
        // The range is even about the neutral 1000: 1000 - 667 = 333 and 1000 + 667 = 1667.
        EXPECT_EQ(red->minimum(), 333);
        EXPECT_EQ(red->maximum(), 1667);
        EXPECT_EQ(red->tickInterval(), 50);
        EXPECT_EQ(red->value(), 1000);
        // Both pictures are kept as values before the slider moves, so the later comparisons are
        // with the old state and not with the redrawn one.
        const QImage original = adj.OriginalView()->Image();
        const QImage before = adj.ModifiedView()->Image();
        // With neutral values the adjustment changes no pixel, so the two pictures start out
        // equal.
        EXPECT_EQ(before, original);
        red->setValue(1300);  // the slider's movement, as a drag reports it
        EXPECT_EQ(textOf(&adj, 1678), "300");
        EXPECT_NE(adj.ModifiedView()->Image(), before);
        EXPECT_EQ(adj.OriginalView()->Image(), original);
        // Drawn unscaled: the widget shows the picture pixel for pixel.
        EXPECT_EQ(adj.ModifiedView()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                  gui::PreviewImage(adj.Adjustment().modifiedPicture()));
        // OK hands the values to the tool and ends the dialog; without it adjust() would not
        // return.
        QTest::mouseClick(control<QPushButton>(&adj, IDOK), Qt::LeftButton);
    });
    // An accepted adjustment switches on the labels, Save and Update together.
    EXPECT_EQ(controlsOf(&tool), (ToolControls{true, true, true, true, true, true}));
    EXPECT_TRUE(tool.ModifiedView()->Drawn());
    EXPECT_EQ(tool.ModifiedView()->Image(), gui::PreviewImage(tool.Tool().modifiedPicture()));
    EXPECT_NE(tool.ModifiedView()->Image(), tool.OriginalView()->Image());
    EXPECT_EQ(tool.Tool().currentValues()[ADJ_RED], 1300);

    const std::string saved = dir.file("adjusted.bin");
    // The answer must be queued before the click, because the file dialog is asked for and
    // answered while the click is handled.
    prompter.queueFile(saved);
    QTest::mouseClick(control<QPushButton>(&tool, IDC_SAVE_TO_FILE), Qt::LeftButton);
    const ProfileFile file = ReadCopierProfileFile(saved, DefaultProfileKey());
    // Stops the test here if the file can't be read back, as the image is used below and again for
    // the comparison with the device.
    ASSERT_EQ(file.status, ProfileFileStatus::Ok);
    EXPECT_EQ(file.image.values()[ADJ_RED], 1300);
    EXPECT_EQ(prompter.fileChoices().back().filter, "Copier Profile(*.bin)|*.bin");
    EXPECT_TRUE(prompter.fileChoices().back().save);

    QTest::mouseClick(control<QPushButton>(&tool, IDC_UPDATE_DEVICE), Qt::LeftButton);
    // The whole list is compared, so this also shows that loading, adjusting and saving brought up
    // no message.
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{61493});
    // The device took the saved profile, its checksum included, unencoded.
    EXPECT_EQ(d.state().kept.at(5), file.image.bytes());

    // Saved and sent: the tool closes without asking.
    QTest::keyClick(&tool, Qt::Key_Escape);
    EXPECT_FALSE(tool.isVisible());
    // The list is the same as before Esc, so no quit question was added to it.
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{61493});
}

// For each way of closing, the question is answered first with No, which keeps the tool open with
// its changes, and then with Yes, which closes it.
TEST_F(ColourTool, UnsavedChangesAskBeforeEscEnterOrTheCloseBoxClose) {
    openWithDevices(1);
    struct Case {
        const char* how;
        std::function<void(QDialog&)> close;
    };
    const Case cases[] = {
        {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Enter", [](QDialog& d) {
             // The focus is put on the colour space list, which has no use for Return and lets it
             // go on to the dialog. With a focused button, Return would press that button instead.
             d.findChild<QComboBox*>("1211")->setFocus();
             QTest::keyClick(d.findChild<QComboBox*>("1211"), Qt::Key_Return);
         }},
        {"close box", [](QDialog& d) { d.close(); }},
    };
    for (const Case& c : cases) {
        // A new prompter in each round starts with no messages, so exactly two can be expected
        // below. It is declared before the tool and so outlives it.
        fakes::ScriptedPrompter asked;
        ctx.prompter = &asked;
        gui::CColorAdjustToolDlg tool(ctx, devices[0]->address(), frame.get());
        tool.show();
        QTest::mouseClick(control<QPushButton>(&tool, IDC_FROM_DEVICE), Qt::LeftButton);
        // Accepting is enough to make the profile unsaved, even though no slider was moved.
        adjust(tool, COLOR_SPACE_CMYK, [](gui::CColorSpaceAdjustDlg& adj) { adj.accept(); });
        ASSERT_TRUE(tool.Tool().unsaved());

        asked.queueAnswer(MessageAnswer::No);
        c.close(tool);
        EXPECT_TRUE(tool.isVisible()) << c.how;
        asked.queueAnswer(MessageAnswer::Yes);
        c.close(tool);
        EXPECT_FALSE(tool.isVisible()) << c.how;
        ASSERT_EQ(asked.messages().size(), 2u) << c.how;
        for (const fakes::ShownMessage& m : asked.messages()) {
            EXPECT_EQ(m.stringId, 61604u);
            EXPECT_EQ(m.text, "Do you want to quit without saving the changes?");
            EXPECT_EQ(m.icon, MessageIcon::Question);
            EXPECT_EQ(m.buttons, MessageButtons::YesNo);
        }
    }
    // The prompters of the loop are gone by now; the context must point to the fixture's own again
    // before anything else asks.
    ctx.prompter = &prompter;
}

// The tool has unsaved changes here, so if Return reached the dialog as a wish to close, the
// question would come up and be found in messages().
TEST_F(ColourTool, EnterOnAFocusedButtonPressesItWithoutTheQuestion) {
    openWithDevices(1);
    gui::CColorAdjustToolDlg tool(ctx, devices[0]->address(), frame.get());
    tool.show();
    QTest::mouseClick(control<QPushButton>(&tool, IDC_FROM_DEVICE), Qt::LeftButton);
    adjust(tool, COLOR_SPACE_RGB, [](gui::CColorSpaceAdjustDlg& adj) { adj.accept(); });
    QPushButton* fromFile = control<QPushButton>(&tool, IDC_FROM_FILE);
    fromFile->setFocus();
    QTest::keyClick(fromFile, Qt::Key_Return);  // the file dialog, cancelled
    // No file was queued, so the choice counts as cancelled, but the prompter still records that
    // it was asked for. This proves that Return pressed the button.
    EXPECT_EQ(prompter.fileChoices().size(), 1u);
    EXPECT_TRUE(prompter.messages().empty());
    EXPECT_TRUE(tool.isVisible());
}

// A load replaces the profile together with an adjustment that was accepted but not saved, and no
// question comes; the question belongs to closing the tool.
TEST_F(ColourTool, ASecondLoadHidesThePicturesAndDisablesSaveWithoutAsking) {
    openWithDevices(1);
    gui::CColorAdjustToolDlg tool(ctx, devices[0]->address(), frame.get());
    tool.show();
    QTest::mouseClick(control<QPushButton>(&tool, IDC_FROM_DEVICE), Qt::LeftButton);
    adjust(tool, COLOR_SPACE_RGB, [](gui::CColorSpaceAdjustDlg& adj) { adj.accept(); });
    ASSERT_TRUE(tool.ModifiedView()->Drawn());
    QTest::mouseClick(control<QPushButton>(&tool, IDC_FROM_DEVICE), Qt::LeftButton);
    // Exactly the state after a first load: the new profile can be adjusted, but has nothing to
    // save or send yet.
    EXPECT_EQ(controlsOf(&tool), (ToolControls{true, true, true, false, false, false}));
    EXPECT_FALSE(tool.ModifiedView()->Drawn());
    EXPECT_FALSE(tool.OriginalView()->Drawn());
    EXPECT_TRUE(prompter.messages().empty());
}

// Every load starts the colour-space list at its first item: the space chosen before opens
// its adjustment again when it is chosen for the new profile.
TEST_F(ColourTool, EveryLoadResetsTheColourSpaceListSoTheSameSpaceOpensAgain) {
    openWithDevices(1);
    gui::CColorAdjustToolDlg tool(ctx, devices[0]->address(), frame.get());
    tool.show();
    QComboBox* spaces = control<QComboBox>(&tool, IDC_COLOR_SPACE);
    QTest::mouseClick(control<QPushButton>(&tool, IDC_FROM_DEVICE), Qt::LeftButton);
    adjust(tool, COLOR_SPACE_CMYK, [](gui::CColorSpaceAdjustDlg& adj) { adj.reject(); });
    // Rejecting drops the values but leaves the chosen space in the list. Choosing CMYK again at
    // this point would be no change of index and would open nothing.
    EXPECT_EQ(spaces->currentText(), "CMYK");
    QTest::mouseClick(control<QPushButton>(&tool, IDC_FROM_DEVICE), Qt::LeftButton);
    EXPECT_EQ(spaces->currentIndex(), 0);
    EXPECT_EQ(spaces->currentText(), "----------");
    adjust(tool, COLOR_SPACE_CMYK, [](gui::CColorSpaceAdjustDlg& adj) { adj.reject(); });  // opens again
}

// Both forms of dialog 308 are open side by side, which also shows that the labels of one don't
// affect the other.
TEST_F(ColourTool, LabelsAndRowsOfEachColourSpace) {
    open();
    AdjustWindow rgb(ctx, COLOR_SPACE_RGB);
    AdjustWindow cmyk(ctx, COLOR_SPACE_CMYK);
    const char* rgbLabels[] = {"Red:", "Green:", "Blue:", "Saturation:"};
    const char* cmykLabels[] = {"Cyan:", "Magenta:", "Yellow:", "Black:"};
    for (int row = 0; row < SLIDER_ROWS; ++row) {
        EXPECT_EQ(textOf(&rgb.dlg, g_sliderRows[row].label), rgbLabels[row]);
        EXPECT_EQ(textOf(&cmyk.dlg, g_sliderRows[row].label), cmykLabels[row]);
        EXPECT_EQ(rgb.value(row), "0");
    }
    for (AdjustWindow* w : {&rgb, &cmyk}) {
        EXPECT_TRUE(w->dlg.Slider(3)->isVisible());
        EXPECT_EQ(textOf(&w->dlg, IDC_LESS_4), "Less");
        EXPECT_EQ(textOf(&w->dlg, IDC_MORE_4), "More");
        EXPECT_EQ(textOf(&w->dlg, IDC_ORIGINAL_LABEL), "Original:");
        EXPECT_EQ(textOf(&w->dlg, IDC_MODIFIED_LABEL), "Modified:");
        EXPECT_FALSE(control<QCheckBox>(&w->dlg, IDC_LOCK_CHANNEL)->isChecked());
    }
    EXPECT_TRUE(prompter.messages().empty());  // the offscreen display has 32-bit pixels
}

// Takes one window through locking, dragging, the arrow keys, unlocking and Reset in turn; each
// part starts from the positions the last one left.
TEST_F(ColourTool, LockChannelInRgbModeCouplesGreenAndBlueAndLeavesSaturationAlone) {
    open();
    AdjustmentValues current = kNeutralValues;
    // Green and saturation start away from neutral, so that a slider that follows the lock can be
    // told from one that doesn't: green must give up its 900, saturation must keep its 1200.
    current[ADJ_SATURATION] = 1200;
    current[ADJ_GREEN] = 900;
    AdjustWindow w(ctx, COLOR_SPACE_RGB, current);
    EXPECT_EQ(w.position(1), 900);
    EXPECT_EQ(w.value(1), "-100");

    QTest::mouseClick(control<QCheckBox>(&w.dlg, IDC_LOCK_CHANNEL), Qt::LeftButton);
    // The coupled sliders are disabled because the first one now leads them. Saturation is no
    // colour channel, so row 3 stays free.
    EXPECT_FALSE(w.sliderEnabled(1));
    EXPECT_FALSE(w.sliderEnabled(2));
    EXPECT_TRUE(w.sliderEnabled(3));
    EXPECT_EQ(w.position(1), 1000);  // the coupled sliders go to the first one's position
    EXPECT_EQ(w.value(2), "0");

    w.dragFirst(1400);
    for (int row : {0, 1, 2}) {
        EXPECT_EQ(w.position(row), 1400) << row;
        EXPECT_EQ(w.value(row), "400") << row;
    }
    EXPECT_EQ(w.position(3), 1200);
    EXPECT_EQ(w.value(3), "200");

    // The arrow keys move the coupled sliders with the first one.
    w.dlg.Slider(0)->setFocus();
    QTest::keyClick(w.dlg.Slider(0), Qt::Key_Right);
    // One key press is one step: 1400 becomes 1401, and the text of the coupled blue row goes from
    // "400" to "401".
    EXPECT_EQ(w.position(0), 1401);
    EXPECT_EQ(w.position(1), 1401);
    EXPECT_EQ(w.value(2), "401");
    EXPECT_EQ(w.position(3), 1200);

    // Cleared: every slider enabled again, still with the first one.
    QTest::mouseClick(control<QCheckBox>(&w.dlg, IDC_LOCK_CHANNEL), Qt::LeftButton);
    for (int row = 1; row < SLIDER_ROWS; ++row)
        EXPECT_TRUE(w.sliderEnabled(row)) << row;
    // Unlocking does not bring back the positions from before the lock: green's 900 is gone and
    // the rows stay where the first slider took them.
    EXPECT_EQ(w.position(2), 1401);

    // Reset: all to neutral; the lock keeps its state.
    QTest::mouseClick(control<QCheckBox>(&w.dlg, IDC_LOCK_CHANNEL), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(&w.dlg, IDC_RESET), Qt::LeftButton);
    for (int row = 0; row < SLIDER_ROWS; ++row) {
        // Reset goes beyond the coupled rows: saturation returns from 1200 to 1000 as well.
        EXPECT_EQ(w.position(row), 1000);
        EXPECT_EQ(w.value(row), "0");
    }
    EXPECT_TRUE(control<QCheckBox>(&w.dlg, IDC_LOCK_CHANNEL)->isChecked());
    EXPECT_EQ(w.dlg.Adjustment().currentValues(), kNeutralValues);
}

// In CMYK mode all four rows are colour channels, so unlike in RGB mode the fourth one follows the
// lock too.
TEST_F(ColourTool, LockChannelInCmykModeCouplesAllFourAndTheArrowStopsAtTheEnd) {
    open();
    AdjustmentValues current = kNeutralValues;
    // Cyan starts at the top of the range, so locking must lift the other three from 1000 to 1667.
    current[ADJ_CYAN] = 1667;
    AdjustWindow w(ctx, COLOR_SPACE_CMYK, current);
    QTest::mouseClick(control<QCheckBox>(&w.dlg, IDC_LOCK_CHANNEL), Qt::LeftButton);
    for (int row = 1; row < SLIDER_ROWS; ++row) {
        EXPECT_FALSE(w.sliderEnabled(row)) << row;
        EXPECT_EQ(w.position(row), 1667) << row;
    }
    w.dlg.Slider(0)->setFocus();
    // One step further would be 1668; the slider stops at its maximum and the coupled rows stay
    // there with it.
    QTest::keyClick(w.dlg.Slider(0), Qt::Key_Right);
    EXPECT_EQ(w.position(0), 1667);
    EXPECT_EQ(w.position(3), 1667);
    // A step back from the end works as usual: 1667 becomes 1666, shown as 1666 - 1000 = "666".
    QTest::keyClick(w.dlg.Slider(0), Qt::Key_Left);
    EXPECT_EQ(w.position(0), 1666);
    EXPECT_EQ(w.value(3), "666");
    // The values hold the channels of both colour spaces in one array, so a CMYK adjustment must
    // hand back the RGB ones as it got them.
    const AdjustmentValues v = w.dlg.Adjustment().currentValues();
    EXPECT_EQ(v[ADJ_BLACK], 1666);
    EXPECT_EQ(v[ADJ_RED], 1000);  // the other space's values pass through
}

// Runs the same change twice, closed once by each way, so the difference in the outcome comes from
// the way of closing alone.
TEST_F(ColourTool, TheCloseBoxKeepsTheNewValuesAndEscDropsThem) {
    open();
    for (bool closeBox : {true, false}) {
        AdjustWindow w(ctx, COLOR_SPACE_CMYK);
        w.dlg.Slider(2)->setValue(700);
        if (closeBox)
            w.dlg.close();
        else
            QTest::keyClick(&w.dlg, Qt::Key_Escape);
        EXPECT_FALSE(w.dlg.isVisible());
        // A QDialog by default treats its close box as a rejection, just like Esc. This dialog
        // accepts on the close box, and a change to its close handling must keep that.
        EXPECT_EQ(w.dlg.result(), closeBox ? QDialog::Accepted : QDialog::Rejected);
        if (closeBox) {
            EXPECT_EQ(w.dlg.Result().current[ADJ_YELLOW], 700);
            // The curves go by slider row, so index 2 is yellow, and each is built from the
            // slider's position (700), not from the text shown beside it ("-300").
            EXPECT_EQ(w.dlg.Result().curves[2], BuildToneCurve(700));
        }
    }
}
