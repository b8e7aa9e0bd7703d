// The session window over the runner, against simulated devices: the progress texts, the
// window closing by itself on success, the busy text until the user closes the window, Esc
// while a receive blocks, the retry question and the product check's message.
#include "GuiFixture.h"

#include "core/DeviceProblem.h"
#include "devxfer.h"
#include "gui/session/SessionDlg.h"
#include "mfpsim/Fleet.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace guitest;
using namespace orvane;

namespace {

// Runs the modal session window against simulated devices and checks what a user would have seen:
// the progress texts, the messages asked through the prompter and whether the session completed.
// DoModal() blocks until the window closes, so whatever the user does is arranged before it:
// answers are queued in the prompter, and Esc presses hang on the progressShown signal. The texts
// and the completed count are read from the dialog after DoModal() has returned.
class SessionWindow : public DesktopTest {
protected:
    SessionWindow() { open(); }
    // Esc in the window once a text containing `part` shows (or at once when empty).
    void escWhenShown(gui::CSessionDlg& dlg, const QString& part, int times = 1) {
        // On the heap because the slot below outlives this call. It counts matching texts, so with
        // times = 1 a second matching text sends no further Esc.
        auto* count = new int(0);
        // The key goes out through a zero timer, so it is handled from the event loop and not in
        // the middle of the signal's emission.
        QObject::connect(&dlg, &gui::CSessionDlg::progressShown, &dlg, [&dlg, part, times, count](const QString& t) {
            if (t.contains(part) && (*count)++ < times)
                QTimer::singleShot(0, &dlg, [&dlg] { QTest::keyClick(&dlg, Qt::Key_Escape); });
        });
        QObject::connect(&dlg, &QObject::destroyed, [count] { delete count; });
    }
    mfpsim::Fleet fleet;
};

}  // namespace

TEST_F(SessionWindow, ReadsTheDeviceInformationAndClosesByItself) {
    mfpsim::DeviceState st;
    st.name = "Reception";
    mfpsim::Device& d = fleet.add(st);
    gui::CSessionDlg dlg(ctx, d.address(), 5548, SESSION_OP_GET_DEVICE_INFO, false, frame.get());
    EXPECT_EQ(dlg.objectName(), "171");
    dlg.DoModal();
    EXPECT_EQ(dlg.Context().completed, 1);
    EXPECT_TRUE(dlg.Outcome().completed);
    const QStringList texts = dlg.ShownTexts();
    // Guards the indexing below. The number of texts isn't fixed, so the receive text is looked up
    // as the last one.
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0].toStdString(), "Connecting to  " + d.address());
    EXPECT_EQ(texts[1].toStdString(), "Sending data to  " + d.address());
    EXPECT_EQ(texts.last().toStdString(), "Receiving data from  " + d.address());
    EXPECT_EQ(dlg.findChild<QPlainTextEdit*>("1471")->toPlainText(), texts.last());
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(SessionWindow, AnEmptyAddressClosesAtOnceWithoutAMessage) {
    gui::CSessionDlg dlg(ctx, "", 5548, SESSION_OP_GET_DEVICE_INFO, false);
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_EQ(dlg.Context().completed, 0);
    EXPECT_TRUE(prompter.messages().empty());
    EXPECT_TRUE(dlg.ShownTexts().isEmpty());
}

TEST_F(SessionWindow, NoAnswerToTheProductCheckSaysSoWithTheAddress) {
    const std::string nobody = mfpsim::findFreeLoopbackAddress(7777);
    gui::CSessionDlg dlg(ctx, nobody, 5548, SESSION_OP_GET_ADDRESS_BOOK, true);
    EXPECT_EQ(dlg.DoModal(), 0);
    ASSERT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_CANNOT_CONNECT}));
    EXPECT_EQ(prompter.messages()[0].text, nobody + ": " + strings().text(IDS_CANNOT_CONNECT));
}

TEST_F(SessionWindow, ARefusedConnectionAsksWhetherToRetry) {
    mfpsim::FleetOptions elsewhere;
    elsewhere.managementPort = 5549;  // the product check answers; nothing listens on 5548
    mfpsim::Fleet other(elsewhere);
    mfpsim::Device& d = other.add();
    // Yes makes the window connect a second time, which is refused again; No then ends it. That is
    // why the same question is expected twice.
    prompter.queueAnswer(MessageAnswer::Yes);
    prompter.queueAnswer(MessageAnswer::No);
    gui::CSessionDlg dlg(ctx, d.address(), 5548, SESSION_OP_GET_DEVICE_INFO, false);
    dlg.DoModal();
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_CONNECT_FAILED, IDS_CONNECT_FAILED}));
    EXPECT_EQ(prompter.messages()[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(dlg.Context().completed, 0);
}

TEST_F(SessionWindow, ARefusalLeavesTheBusyTextUntilTheUserClosesTheWindow) {
    mfpsim::Device& d = fleet.add();
    d.update([](mfpsim::DeviceState& s) { s.sessionFaults.refuseStep = 1; });
    gui::CSessionDlg dlg(ctx, d.address(), 5548, SESSION_OP_GET_ADDRESS_BOOK, false);
    bool stillOpen = false;
    QObject::connect(&dlg, &gui::CSessionDlg::progressShown, &dlg, [&](const QString& t) {
        // The 200 ms give a window that closes by itself time to do so; stillOpen then tells
        // whether it waited. The Esc is needed too, or DoModal() would not return.
        if (t == "The MFP is busy. Please try later.")
            QTimer::singleShot(200, &dlg, [&] {
                stillOpen = dlg.isVisible();
                QTest::keyClick(&dlg, Qt::Key_Escape);
            });
    });
    dlg.DoModal();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dlg.Context().completed, 0);
    EXPECT_EQ(dlg.ShownTexts().last(), "The MFP is busy. Please try later.");
}

TEST_F(SessionWindow, EscWhileAReceiveBlocksCancelsItThenASecondEscCloses) {
    mfpsim::Device& d = fleet.add();
    d.update([](mfpsim::DeviceState& s) { s.sessionFaults.stall = true; });
    gui::CSessionDlg dlg(ctx, d.address(), 5548, SESSION_OP_GET_DEVICE_INFO, false);
    // A chain of two: the first Esc cancels the blocked receive, that brings the busy text, and
    // this text triggers the Esc that closes the window. Each call has its own count.
    escWhenShown(dlg, "Receiving");
    escWhenShown(dlg, "busy");
    dlg.DoModal();
    QStringList texts = dlg.ShownTexts();
    EXPECT_TRUE(texts.filter("Canceling Connection...").size() == 1) << texts.join("|").toStdString();
    EXPECT_EQ(texts.last(), "The MFP is busy. Please try later.");
    EXPECT_EQ(dlg.Context().completed, 0);
}

// The window's replies are bounded by the transfer library's reply wait (shortened here): a
// device that stops answering ends in the busy text with the reason under it, and the window
// stays until the user closes it.
TEST_F(SessionWindow, ADeviceThatStopsAnsweringShowsTheBusyTextWithTheReason) {
    mfpsim::Device& d = fleet.add();
    d.update([](mfpsim::DeviceState& s) { s.sessionFaults.stall = true; });
    SetReplyTimeout(300);
    gui::CSessionDlg dlg(ctx, d.address(), 5548, SESSION_OP_GET_DEVICE_INFO, false);
    escWhenShown(dlg, "busy");
    dlg.DoModal();
    SetReplyTimeout(0);
    EXPECT_EQ(dlg.Context().completed, 0);
    EXPECT_EQ(dlg.Outcome().failure, SessionFailure::NoReply);
    EXPECT_EQ(dlg.ShownTexts().last().toStdString(),
              "The MFP is busy. Please try later.\nThe device at " + d.address() +
                  " stopped answering (no whole reply in 0.3 s)");
}

// The product check off the window's thread brings its outcome back: a device whose transfer
// port takes the query and says nothing is named as one that stopped answering.
TEST_F(SessionWindow, AProductCheckThatStopsAnsweringSaysSo) {
    mfpsim::Device& d = fleet.add();
    d.update([](mfpsim::DeviceState& s) { s.faults.stall = true; });
    SetReplyTimeout(200);
    gui::CSessionDlg dlg(ctx, d.address(), 5548, SESSION_OP_GET_DEVICE_INFO, false);
    EXPECT_EQ(dlg.DoModal(), 0);
    SetReplyTimeout(0);
    ASSERT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_STOPPED_ANSWERING}));
    EXPECT_EQ(prompter.messages()[0].text,
              "The device at " + d.address() + " stopped answering (no whole reply in 0.2 s)");
}
