// The copier colour profile tool against simulated devices: loads, the adjustment's write-back,
// Save, Update, the messages and the states with their enabling.
#include "core/colour/CopierProfileTool.h"

#include "FakeServices.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace orvane::colour;
using orvane::MessageAnswer;
using orvane::MessageButtons;
using orvane::MessageIcon;
using orvane::fakes::ScriptedPrompter;
using testsupport::ScratchDir;

namespace {

// A device profile whose bytes differ everywhere, with values and a checksum of its own.
std::vector<uint8_t> deviceProfile() {
    std::vector<uint8_t> p(COPIER_PROFILE_SIZE);
    // The i >> 7 term keeps the pattern from repeating every 256 bytes: byte 0 is 3, while byte
    // 256 is 2816 + 2 + 3 = 2821, which is 5 modulo 256. Data shifted or copied from another block
    // therefore shows up in a comparison.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(i * 11 + (i >> 7) + 3);
    CopierProfileImage image(p);
    image.setValues({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000});
    // Sealing comes after setValues, so the checksum is computed for the bytes that are returned.
    SealCopierProfile(image);
    return image.bytes();
}

// The prompter is declared before the tool because members are built in that order and the tool's
// constructor is handed the prompter. An empty address stands for a tool without a device.
struct Tool {
    ScriptedPrompter prompter;
    CopierProfileTool tool;
    explicit Tool(const std::string& ip = {}) : tool(ip, prompter, orvane::strings(), DefaultProfileKey()) {}

    // Runs the adjustment dialog for a colour space and ends it with OK, after `edit`.
    template <class Edit>
    void adjust(int space, Edit edit) {
        std::optional<ColourSpaceAdjustment> adj = tool.selectColourSpace(space);
        // A fatal assertion returns from this helper only. The calling test records the failure
        // and runs on with its next line.
        ASSERT_TRUE(adj);
        edit(*adj);
        // Handing the accepted result back is what makes this an OK. An adjustment that is merely
        // destroyed counts as Cancel and leaves the tool as it was.
        tool.acceptAdjustment(adj->accept());
    }
    // Even without an edit, the OK moves the tool on to the adjusted state, so Save and, with a
    // device, Update become available. Tests use it when only that step matters.
    void adjustUnchanged(int space) {
        adjust(space, [](ColourSpaceAdjustment&) {});
    }
};

// The three ranges are half-open and cover 16, 14 and 1024 bytes: byte 17 is skipped and byte 18
// is compared again. They are the parts an adjustment may rewrite, so a difference at any other
// offset means that the tool damaged device data.
bool sameOutsideTheAreas(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool inArea = (i >= 2 && i < 18) || (i >= 24 && i < 38) || (i >= 64 && i < 1088);
        if (!inArea && a[i] != b[i])
            return false;
    }
    return true;
}

// Waits until the device has kept a table 5, the number under which the tests also place the
// profile to be loaded. If none arrives, the expectation fails and at(5) then throws, so the test
// ends here and does not compare an empty profile.
std::vector<uint8_t> profileSent(mfpsim::Device& d) {
    EXPECT_TRUE(d.waitUntil([](const mfpsim::DeviceState& s) { return s.kept.count(5) > 0; }, 5000));
    return d.state().kept.at(5);
}

// Runs with the system's temporary folder in a scratch folder, to see what stays behind there.
struct TempHome {
    // Built before the constructor body changes TMPDIR, and destroyed after the destructor body
    // has put it back, so the variable does not name this folder once it is gone.
    ScratchDir dir{"profile-tmp"};
    std::string saved;
    // Tells a TMPDIR that was unset from one that was set to an empty string; the first has to be
    // removed again, not restored as empty.
    bool had = false;
    TempHome() {
        if (const char* t = std::getenv("TMPDIR")) {
            had = true;
            // Copied into a string because the pointer from getenv may no longer be valid after
            // setenv.
            saved = t;
        }
        ::setenv("TMPDIR", dir.str().c_str(), 1);
    }
    ~TempHome() {
        if (had)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
};

}  // namespace

TEST(CopierProfileTool, ProfileSentBackUnchangedOutsideTheThreeAreas) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState initial;
    initial.tables[5] = deviceProfile();
    mfpsim::Device& d = fleet.add(initial);
    TempHome temp;
    Tool t(d.address());
    ASSERT_TRUE(t.tool.onLoadFromDevice());
    EXPECT_EQ(t.tool.location(), d.address());
    // Update is open only after an accepted adjustment, so one is made here even though no value
    // is to change.
    t.adjustUnchanged(COLOR_SPACE_RGB);
    ASSERT_TRUE(t.tool.onUpdateDevice());
    EXPECT_EQ(t.prompter.messageIds(), std::vector<uint32_t>{61493});
    EXPECT_FALSE(t.tool.unsaved());

    const std::vector<uint8_t> sent = profileSent(d);
    // The generator has no random input, so a second call gives exactly the bytes that the device
    // was set up with.
    const std::vector<uint8_t> original = deviceProfile();
    EXPECT_TRUE(sameOutsideTheAreas(sent, original));
    // The last two bytes are the device's own (Update does not recompute them).
    EXPECT_EQ(sent[131070], original[131070]);
    EXPECT_EQ(sent[131071], original[131071]);
    // The areas hold what the adjustment computed for the neutral values.
    const CopierProfileImage image(sent);
    EXPECT_EQ(image.values(), kNeutralValues);
    EXPECT_EQ(image.curves()[0], BuildToneCurve(1000));
    const ColorMatrixCode identity = {0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0x27, 0x77, 0x27, 0x77, 0x02};
    EXPECT_EQ(image.matrixCode(), identity);
    EXPECT_TRUE(temp.dir.entries().empty());  // PPtmp.bin and its folder are gone
}

TEST(CopierProfileTool, UpdateAfterSaveCarriesTheSavedChecksum) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    ScratchDir files;
    Tool t(d.address());
    ASSERT_TRUE(t.tool.onLoadFromDevice());
    t.adjust(COLOR_SPACE_CMYK, [](ColourSpaceAdjustment& a) {
        a.sliderMoved(0, 1300);
        a.sliderReleased(0);
    });
    // Queued before the call, since the scripted prompter answers the file question from its queue
    // while onSaveToFile runs.
    t.prompter.queueFile(files.file("saved.bin"));
    ASSERT_TRUE(t.tool.onSaveToFile());
    EXPECT_FALSE(t.tool.unsaved());
    ASSERT_EQ(t.prompter.fileChoices().size(), 1u);
    EXPECT_TRUE(t.prompter.fileChoices()[0].save);
    EXPECT_EQ(t.prompter.fileChoices()[0].filter, "Copier Profile(*.bin)|*.bin");
    EXPECT_EQ(t.prompter.fileChoices()[0].defaultExtension, "bin");
    ASSERT_TRUE(t.tool.onUpdateDevice());

    const CopierProfileImage sent(profileSent(d));
    EXPECT_EQ(sent.values()[ADJ_CYAN], 1300);
    // Save has sealed the working image, and Update sends those bytes as they are. That is why the
    // checksum holds here, whereas an Update without a Save carries the two bytes that came from
    // the device.
    EXPECT_TRUE(CopierProfileChecksumHolds(sent));
    const ProfileFile saved = ReadCopierProfileFile(files.file("saved.bin"), DefaultProfileKey());
    ASSERT_EQ(saved.status, ProfileFileStatus::Ok);
    // File and device must receive the same image, which also shows that nothing was changed
    // between Save and Update.
    EXPECT_EQ(saved.image, sent);

    // The device now serves what it was sent.
    Tool again(d.address());
    ASSERT_TRUE(again.tool.onLoadFromDevice());
    EXPECT_EQ(again.tool.loadedValues()[ADJ_CYAN], 1300);
}

TEST(CopierProfileTool, SavedFileLoadsBackWithTheSameValues) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    ScratchDir files;
    Tool t(d.address());
    ASSERT_TRUE(t.tool.onLoadFromDevice());
    t.adjust(COLOR_SPACE_RGB, [](ColourSpaceAdjustment& a) {
        a.sliderMoved(0, 1200);
        a.sliderMoved(3, 1500);
    });
    // Taken before the save, so the comparison below is with what the user had set and not with
    // something the save might have altered.
    const AdjustmentValues adjusted = t.tool.currentValues();
    ASSERT_TRUE(t.tool.saveToFile(files.file("p.bin")));

    Tool other;  // no device
    ASSERT_TRUE(other.tool.loadFile(files.file("p.bin")));
    // The adjusted values travel inside the file, so after a load they are both the loaded and the
    // current values, with no new adjustment needed.
    EXPECT_EQ(other.tool.loadedValues(), adjusted);
    EXPECT_EQ(other.tool.currentValues(), adjusted);
    EXPECT_EQ(other.tool.location(), files.file("p.bin"));
    EXPECT_TRUE(CopierProfileChecksumHolds(other.tool.workData()));
    EXPECT_EQ(other.tool.matrixCode(), t.tool.matrixCode());
}

TEST(CopierProfileTool, StatesAndWhatTheyEnable) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    ScratchDir files;
    Tool t(d.address());
    EXPECT_EQ(t.tool.state(), ToolState::NothingLoaded);
    EXPECT_TRUE(t.tool.fromDeviceEnabled());
    EXPECT_FALSE(t.tool.colourSpaceEnabled());
    EXPECT_FALSE(t.tool.previewGroupEnabled());
    EXPECT_FALSE(t.tool.saveEnabled());
    EXPECT_FALSE(t.tool.updateEnabled());
    // Before a load there is nothing to adjust, so the selection yields an empty optional instead
    // of a dialog.
    EXPECT_FALSE(t.tool.selectColourSpace(COLOR_SPACE_RGB));
    EXPECT_EQ(t.tool.originalPicture(), SamplePicture());

    ASSERT_TRUE(t.tool.onLoadFromDevice());
    EXPECT_EQ(t.tool.state(), ToolState::Loaded);
    EXPECT_TRUE(t.tool.colourSpaceEnabled());
    EXPECT_TRUE(t.tool.previewGroupEnabled());
    EXPECT_FALSE(t.tool.previewLabelsVisible());
    EXPECT_FALSE(t.tool.saveEnabled());
    EXPECT_FALSE(t.tool.updateEnabled());
    EXPECT_FALSE(t.tool.selectColourSpace(0));  // the dashes open nothing

    // Cancel: the adjustment is dropped and nothing changes.
    ASSERT_TRUE(t.tool.selectColourSpace(COLOR_SPACE_CMYK));
    // The returned adjustment was destroyed without being accepted, so the state stays Loaded. The
    // chosen colour space is still remembered, as the next check shows.
    EXPECT_EQ(t.tool.state(), ToolState::Loaded);
    EXPECT_EQ(t.tool.colourSpaceSelection(), COLOR_SPACE_CMYK);

    t.adjust(COLOR_SPACE_RGB, [](ColourSpaceAdjustment& a) { a.sliderMoved(1, 900); });
    EXPECT_EQ(t.tool.state(), ToolState::Adjusted);
    EXPECT_TRUE(t.tool.previewLabelsVisible());
    EXPECT_TRUE(t.tool.showPreview());
    EXPECT_TRUE(t.tool.saveEnabled());
    EXPECT_TRUE(t.tool.updateEnabled());
    EXPECT_TRUE(t.tool.unsaved());
    EXPECT_NE(t.tool.modifiedPicture(), t.tool.originalPicture());

    // A second load returns to loaded without asking, and drops the adjustment.
    ASSERT_TRUE(t.tool.onLoadFromDevice());
    EXPECT_EQ(t.tool.state(), ToolState::Loaded);
    EXPECT_FALSE(t.tool.previewLabelsVisible());
    EXPECT_FALSE(t.tool.saveEnabled());
    EXPECT_FALSE(t.tool.updateEnabled());
    EXPECT_FALSE(t.tool.unsaved());
    EXPECT_EQ(t.tool.currentValues(), kNeutralValues);
    // Covers the whole test: neither the loads, the cancelled dialog nor the discarded adjustment
    // may put up a message.
    EXPECT_TRUE(t.prompter.messages().empty());
}

TEST(CopierProfileTool, WithoutADeviceUpdateIsNeverEnabled) {
    ScratchDir files;
    CopierProfileImage image(deviceProfile());
    // Written with the same key that Tool passes to its CopierProfileTool, otherwise the load
    // below could not be expected to succeed.
    ASSERT_TRUE(WriteCopierProfileFile(files.file("p.bin"), image, DefaultProfileKey()));
    Tool t;
    EXPECT_FALSE(t.tool.fromDeviceEnabled());
    EXPECT_FALSE(t.tool.onLoadFromDevice());
    t.prompter.queueFile(files.file("p.bin"));
    ASSERT_TRUE(t.tool.onLoadFromFile());
    EXPECT_EQ(t.prompter.fileChoices()[0].filter, "Copier Profile(*.bin)|*.bin");
    EXPECT_FALSE(t.prompter.fileChoices()[0].save);
    t.adjustUnchanged(COLOR_SPACE_CMYK);
    // Save needs only an accepted adjustment, while Update needs a device address as well. Calling
    // the handler anyway returns false without a message.
    EXPECT_TRUE(t.tool.saveEnabled());
    EXPECT_FALSE(t.tool.updateEnabled());
    EXPECT_FALSE(t.tool.onUpdateDevice());
    EXPECT_TRUE(t.prompter.messages().empty());
}

TEST(CopierProfileTool, DeviceAddressOnlyForOneSelectedDevice) {
    const std::vector<std::string> items = {"", "10.0.0.1", "10.0.0.2"};  // item 0 is "New Device"
    // The first argument holds selected indices into items. Only a single index that is neither 0
    // nor past the end gives an address; with three items, 7 is out of range and yields an empty
    // string.
    EXPECT_EQ(ColourToolDeviceIP({1}, items), "10.0.0.1");
    EXPECT_EQ(ColourToolDeviceIP({}, items), "");
    EXPECT_EQ(ColourToolDeviceIP({0}, items), "");
    EXPECT_EQ(ColourToolDeviceIP({1, 2}, items), "");
    EXPECT_EQ(ColourToolDeviceIP({7}, items), "");
}

TEST(CopierProfileTool, LoadFailuresLeaveTheStateAsItWas) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    ScratchDir files;
    Tool t(d.address());
    ASSERT_TRUE(t.tool.onLoadFromDevice());
    // Adjusts first, so a failed load that reset the state, the values or the unsaved mark would
    // be noticed at the end.
    t.adjust(COLOR_SPACE_RGB, [](ColourSpaceAdjustment& a) { a.sliderMoved(0, 1400); });
    const AdjustmentValues before = t.tool.currentValues();

    // A file that is no profile.
    std::ofstream(files.file("junk.bin"), std::ios::binary) << std::string(131072, 'j');
    // The junk has the full profile length of 131072 bytes, so it has to be refused for its
    // content and not for its size.
    EXPECT_FALSE(t.tool.loadFile(files.file("junk.bin")));
    // A file that cannot be read: the system's text, with OK and Cancel.
    EXPECT_FALSE(t.tool.loadFile(files.file("none.bin")));
    // The device sends less than a profile, or does not answer.
    d.update([](mfpsim::DeviceState& s) { s.tables[5].resize(1000); });
    EXPECT_FALSE(t.tool.onLoadFromDevice());
    fleet.stop();
    EXPECT_FALSE(t.tool.onLoadFromDevice());
    EXPECT_EQ(t.tool.lastTransferError(), 11);

    const auto shown = t.prompter.messages();
    // One message for each of the four failures, in order. The short answer and the silent device
    // share the same text, and only lastTransferError gives the code of the latest attempt.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].stringId, 61504u);
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(shown[1].text, files.file("none.bin") + ": No such file or directory");
    EXPECT_EQ(shown[1].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(shown[2].stringId, 61605u);
    EXPECT_EQ(shown[3].stringId, 61605u);
    EXPECT_EQ(t.tool.state(), ToolState::Adjusted);
    EXPECT_EQ(t.tool.currentValues(), before);
    EXPECT_TRUE(t.tool.unsaved());
}

TEST(CopierProfileTool, FailedUpdateKeepsTheChangesUnsaved) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    TempHome temp;
    Tool t(d.address());
    ASSERT_TRUE(t.tool.onLoadFromDevice());
    t.adjustUnchanged(COLOR_SPACE_RGB);
    // The fault is set after the load, so only the update meets it. The status 3 comes back
    // unchanged through lastTransferError.
    d.update([](mfpsim::DeviceState& s) { s.faults.finalStatus = 3; });
    EXPECT_FALSE(t.tool.onUpdateDevice());
    ASSERT_EQ(t.prompter.messages().size(), 1u);
    EXPECT_EQ(t.prompter.messages()[0].stringId, 61463u);
    EXPECT_EQ(t.prompter.messages()[0].icon, MessageIcon::Information);
    EXPECT_EQ(t.tool.lastTransferError(), 3);
    EXPECT_TRUE(t.tool.unsaved());
    // The temporary file must be removed on the failure path too, not just after a successful
    // transfer.
    EXPECT_TRUE(temp.dir.entries().empty());
}

TEST(CopierProfileTool, QuitQuestionOnlyWhileUnsaved) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    ScratchDir files;
    Tool t(d.address());
    EXPECT_TRUE(t.tool.mayClose());
    ASSERT_TRUE(t.tool.onLoadFromDevice());
    // A load alone leaves nothing to lose, so closing is allowed without a question.
    EXPECT_TRUE(t.tool.mayClose());
    EXPECT_TRUE(t.prompter.messages().empty());

    t.adjustUnchanged(COLOR_SPACE_RGB);
    t.prompter.queueAnswer(MessageAnswer::No);
    EXPECT_FALSE(t.tool.mayClose());
    t.prompter.queueAnswer(MessageAnswer::Yes);
    EXPECT_TRUE(t.tool.mayClose());
    const auto shown = t.prompter.messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].stringId, 61604u);
    EXPECT_EQ(shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(shown[0].icon, MessageIcon::Question);

    ASSERT_TRUE(t.tool.saveToFile(files.file("p.bin")));
    EXPECT_TRUE(t.tool.mayClose());
    // Still two messages: saving cleared the unsaved mark, so the last mayClose did not ask a
    // third time.
    EXPECT_EQ(t.prompter.messages().size(), 2u);
}
