// The Folder Manager's commands against simulated devices: Export to a profile-record file,
// Import > File with the profile window in file mode, and Import > MFP with it in device mode:
// the source loaded once the window shows, OK's rule, the text under the list, the duplicate
// and limit messages, what the device holds, the run's list of copied profiles and the page.
#include "BookFixture.h"

#include <QStatusBar>

#include "core/profiles/Profiles.h"
#include "gui/profiles/ProfileFileDlg.h"

#include <QHeaderView>

#include <filesystem>
#include <fstream>

using namespace guitest;
using namespace orvane;

namespace {

std::vector<std::string> names(const std::vector<mfpsim::SimProfile>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps)
        out.push_back(p.name);
    return out;
}

class ProfileCommands : public BookTest {
protected:
    // A profile-record file of the given names (protocols 0, 1, 2, 3 in turn).
    std::string profileFile(const std::string& file, const std::vector<std::string>& profileNames) {
        std::vector<Profile> ps;
        for (size_t i = 0; i < profileNames.size(); ++i) {
            Profile p;
            p.name = profileNames[i];
            p.protocol = uint32_t(i % 4);
            p.url = "ftp://files/" + profileNames[i];
            ps.push_back(p);
        }
        EXPECT_TRUE(WriteProfileFile(ps, dir.file(file)).ok());
        return dir.file(file);
    }
    static mfpsim::DeviceState withProfiles(const std::string& stem, int n) {
        mfpsim::DeviceState s;
        for (int i = 0; i < n; ++i)
            s.profiles.push_back(simProfile(stem + std::to_string(10 + i)));
        return s;
    }
};

}  // namespace

TEST_F(ProfileCommands, ExportWritesEveryRecordAndAsksBeforeReplacing) {
    device(withProfiles("Scan", 3));
    openWithItems();
    selectDevice(0);
    prompter.queueFile(dir.file("p.pr"));
    run(ID_PROFILES_EXPORT);
    EXPECT_EQ(std::filesystem::file_size(dir.file("p.pr")), 3 * 440u);
    EXPECT_EQ(frame->PaneText().toStdString(), "Exported 3 profiles to " + dir.file("p.pr"));
    frame->statusBar()->clearMessage();
    const FileChoice choice = prompter.fileChoices().front();
    EXPECT_TRUE(choice.save);
    EXPECT_EQ(choice.filter, "(*.pr)|*.pr");
    EXPECT_EQ(choice.defaultExtension, "pr");
    EXPECT_EQ(choice.initialName, "*.pr");
    // The export asks itself before it replaces a file: the dialog does not ask as well.
    EXPECT_FALSE(choice.confirmOverwrite);
    prompter.queueFile(dir.file("p.pr"));
    prompter.queueAnswer(MessageAnswer::No);
    run(ID_PROFILES_EXPORT);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61563}));
    EXPECT_TRUE(frame->PaneText().isEmpty());  // nothing written, nothing said
    run(ID_PROFILES_EXPORT);  // cancelled: nothing
    EXPECT_EQ(prompter.fileChoices().size(), 3u);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"p.pr"}));
    EXPECT_TRUE(pages.empty());
}

// 38 profiles on the device and a file of 5: two selected make 40 and are written; three
// would make 41, as the text under the list says before OK.
TEST_F(ProfileCommands, ImportFromAFileAddsTheSelectedUpToForty) {
    mfpsim::Device& d = device(withProfiles("Dev", 38));
    const std::string file = profileFile("five.pr", {"b-one", "A-two", "c-three", "d-four", "e-five"});
    openWithItems();
    selectDevice(0);
    prompter.queueFile(file);
    WindowScript script;
    script.then(IDD_PROFILE_FILE, rows(5), [&](QWidget* w) {
        gui::CBookImportDlg* dlg = importWindow(w);
        EXPECT_EQ(w->windowTitle(), "File");
        EXPECT_EQ(dlg->NameLabel()->text(), "File Name:");
        EXPECT_EQ(dlg->NameText()->text(), "five.pr");  // without its folder
        QTreeWidget* list = dlg->List();
        EXPECT_EQ(list->objectName(), "1194");
        EXPECT_EQ(list->headerItem()->text(0), "Profile Name");
        EXPECT_EQ(list->headerItem()->text(1), "Protocol");
        EXPECT_EQ(list->headerItem()->text(2), "Target URL");
        EXPECT_GE(list->header()->sectionSize(2), 200);  // the last column takes the rest of the list
        EXPECT_EQ(list->header()->sectionSize(0) + list->header()->sectionSize(1) + list->header()->sectionSize(2),
                  list->viewport()->width());
        EXPECT_EQ(list->topLevelItem(1)->text(1), "HTTP");
        EXPECT_EQ(list->topLevelItem(2)->text(1), "CIFS");
        EXPECT_EQ(list->topLevelItem(3)->text(1), "");  // protocol index 3
        EXPECT_EQ(list->topLevelItem(0)->text(2), "ftp://files/b-one");
        EXPECT_FALSE(dlg->OkButton()->isEnabled());
        selectRows(w, {0, 1, 3});
        EXPECT_EQ(planText(w), "Nothing would be written: 41 profiles are more than 40.");
        selectRows(w, {0, 1});
        EXPECT_EQ(planText(w), "Would write 40 profiles (38 of the device, 2 added).");
        EXPECT_TRUE(dlg->OkButton()->isEnabled());
        ok(w);
    });
    run(ID_PROFILES_IMPORT_FILE, script);
    std::vector<std::string> after = names(d.state().profiles);
    ASSERT_EQ(after.size(), 40u);
    EXPECT_EQ(after[0], "A-two");  // sorted by name, letter case aside
    EXPECT_EQ(after[1], "b-one");
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/pfIndex.htm"}));
    EXPECT_TRUE(prompter.messages().empty());

    // The same file again: b-one is there now (61584), and the limit is reached (61585 for
    // a fresh name); nothing is written either time, and the page opens all the same.
    for (int row : {0, 2}) {
        prompter.queueFile(file);
        WindowScript again;
        again.then(IDD_PROFILE_FILE, rows(5), [row](QWidget* w) {
            selectRows(w, {row});
            ok(w);
        });
        run(ID_PROFILES_IMPORT_FILE, again);
    }
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61584, 61585}));
    EXPECT_EQ(prompter.messages()[0].text, "Profile Name \"b-one\" already exists, please rename it.");
    EXPECT_EQ(names(d.state().profiles), after);
    EXPECT_EQ(pages.size(), 3u);
}

TEST_F(ProfileCommands, AFileOfAnotherSizeLeavesTheListEmptyAndAMissingOneClosesTheWindow) {
    mfpsim::Device& d = device(withProfiles("Dev", 1));
    { std::ofstream(dir.file("bad.pr"), std::ios::binary) << std::string(881, 'x'); }
    openWithItems();
    selectDevice(0);
    prompter.queueFile(dir.file("bad.pr"));
    WindowScript script;
    bool stayed = false;
    script.then(IDD_PROFILE_FILE, [&](QWidget*) { return prompter.shown(61504); },
                [&](QWidget* w) {
                    stayed = w->isVisible() && importWindow(w)->List()->topLevelItemCount() == 0;
                    selectAll(w);
                    EXPECT_FALSE(importWindow(w)->OkButton()->isEnabled());
                    cancel(w);
                });
    run(ID_PROFILES_IMPORT_FILE, script);
    EXPECT_TRUE(stayed);
    prompter.queueFile(dir.file("none.pr"));
    run(ID_PROFILES_IMPORT_FILE);
    run(ID_PROFILES_IMPORT_FILE);  // the file dialog cancelled: no page
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61504, 61503}));
    EXPECT_EQ(prompter.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(prompter.messages()[1].text, "Error opening file: " + dir.file("none.pr"));
    EXPECT_EQ(prompter.messages()[1].icon, MessageIcon::Information);
    EXPECT_EQ(prompter.fileChoices()[0].filter, "Profile Records(*.pr)|*.pr");
    EXPECT_EQ(names(d.state().profiles), (std::vector<std::string>{"Dev10"}));
    // The window was cancelled, or closed for the missing file: the page opens after both.
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/pfIndex.htm", d.address() + "/WEB/pfIndex.htm"}));
}

TEST_F(ProfileCommands, ATargetThatCannotBeReadShowsNoWindowAndOpensThePage) {
    const std::string gone = silentDevice();
    openWithItems();
    selectDevice(0);
    prompter.queueFile(profileFile("one.pr", {"One"}));
    run(ID_PROFILES_IMPORT_FILE);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61588}));
    EXPECT_EQ(pages, (std::vector<std::string>{gone + "/WEB/pfIndex.htm"}));
}

// The window in device mode; copies of more than 40 profiles in one run of the program end
// with 61585 and no page, although the target was written.
TEST_F(ProfileCommands, CopiesFromOtherDevicesCountTheRunsProfiles) {
    mfpsim::DeviceState first = withProfiles("First", 25);
    first.name = "Lobby";
    mfpsim::Device& a = device(first);
    mfpsim::Device& b = device(withProfiles("Second", 20));
    mfpsim::Device& t1 = device();
    mfpsim::Device& t2 = device();
    openWithItems();
    selectDevice(2);
    WindowScript script;
    script.then(IDD_PROFILE_FILE, rows(25), [&](QWidget* w) {
        gui::CBookImportDlg* dlg = importWindow(w);
        EXPECT_EQ(w->windowTitle(), "Orvane");
        EXPECT_EQ(dlg->NameLabel()->text(), "Device Name:");
        EXPECT_EQ(dlg->NameText()->text().toStdString(), "Lobby(" + a.address() + ")");
        EXPECT_EQ(static_cast<gui::CProfileFileDlg*>(dlg)->m_bFromDevice, 1);
        selectAll(w);
        EXPECT_EQ(planText(w), "Would write 25 profiles (0 of the device, 25 added).");
        ok(w);
    });
    run(DeviceImportCommand(DeviceImport::Profiles, 1), script);
    EXPECT_EQ(t1.state().profiles.size(), 25u);
    EXPECT_EQ(frame->ImportCounters().m_importedProfiles.size(), 25u);
    EXPECT_EQ(pages, (std::vector<std::string>{t1.address() + "/WEB/pfIndex.htm"}));

    selectDevice(3);
    WindowScript second;
    second.then(IDD_PROFILE_FILE, rows(20), [](QWidget* w) {
        selectAll(w);
        ok(w);
    });
    run(DeviceImportCommand(DeviceImport::Profiles, 2), second);
    EXPECT_EQ(t2.state().profiles.size(), 20u);
    EXPECT_EQ(frame->ImportCounters().m_importedProfiles.size(), 45u);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61585}));
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(b.state().profiles.size(), 20u);

    // A cancelled copy adds nothing to the run's list and opens the page.
    WindowScript cancelled;
    cancelled.then(IDD_PROFILE_FILE, rows(20), [](QWidget* w) { cancel(w); });
    run(DeviceImportCommand(DeviceImport::Profiles, 2), cancelled);
    EXPECT_EQ(frame->ImportCounters().m_importedProfiles.size(), 45u);
    EXPECT_EQ(pages.size(), 2u);
}
