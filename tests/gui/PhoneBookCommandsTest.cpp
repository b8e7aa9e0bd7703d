// The Phone Book Manager's commands against simulated devices: Export with its filters,
// Import > File (the page opens after a write, a cancelled file choice and a file that cannot
// be opened, not after a failed read) and Import > MFP with the names kept apart.
#include "BookFixture.h"

#include <algorithm>
#include <fstream>

using namespace guitest;
using namespace orvane;

namespace {

size_t lines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

class PhoneBookCommands : public BookTest {
protected:
    static mfpsim::DeviceState withPhones(std::vector<mfpsim::SimPhoneEntry> entries) {
        mfpsim::DeviceState s;
        s.phoneEntries = std::move(entries);
        return s;
    }
};

}  // namespace

TEST_F(PhoneBookCommands, ExportWritesTheWholeBookWithTheFiltersExtension) {
    mfpsim::DeviceState s = withPhones({simPhone("Smith", "123", 0)});
    s.phoneGroups = {mfpsim::SimPhoneGroup{"Sales", {0}, 1}};
    device(s);
    openWithItems();
    selectDevice(0);
    prompter.queueFile(dir.file("phones.csv"), 0);
    run(ID_PHONE_EXPORT);
    const std::string text = readFile(dir.file("phones.csv"));
    EXPECT_EQ(text.rfind("Name,PhoneNo,NewID,NewCount,PhoneCount,ID,ID Set\r\nSmith,123,0,0,,1,\r\n", 0), 0u);
    EXPECT_EQ(lines(text), 1u + 200 + 10 + 20);
    EXPECT_NE(text.find("Sales,,,,1,211,0-\r\n"), std::string::npos);
    prompter.queueFile(dir.file("phones"), 1);
    run(ID_PHONE_EXPORT);
    EXPECT_EQ(readFile(dir.file("phones.txt")), text);
    EXPECT_EQ(prompter.fileChoices()[0].filter, "csv|*.csv|txt|*.txt");
    EXPECT_TRUE(prompter.messages().empty());
    EXPECT_TRUE(pages.empty());
}

TEST_F(PhoneBookCommands, ImportFromAFileWritesTheThreeTablesAndOpensThePage) {
    mfpsim::Device& from = device(withPhones({simPhone("Jones", "456", 0)}));
    mfpsim::Device& d = device(withPhones({simPhone("Smith", "123", 0)}));
    openWithItems();
    selectDevice(0);
    prompter.queueFile(dir.file("jones"));
    run(ID_PHONE_EXPORT);
    selectDevice(1);
    prompter.queueFile(dir.file("jones.csv"));
    run(ID_PHONE_IMPORT_FILE);
    const mfpsim::DeviceState after = d.state();
    ASSERT_GE(after.phoneEntries.size(), 2u);
    EXPECT_EQ(after.phoneEntries[0].name, "Smith");
    EXPECT_EQ(after.phoneEntries[1].name, "Jones");
    EXPECT_EQ(from.state().phoneEntries[0].name, "Jones");
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/phoneIndex.htm"}));
    // Each of the three writes is followed by its 2 s.
    const std::vector<unsigned> p = sleeper.requests();
    EXPECT_EQ(std::count(p.begin(), p.end(), 2u), 3);
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(PhoneBookCommands, ACancelledChoiceOrAMissingFileOpensThePageAndAFailedReadDoesNot) {
    mfpsim::Device& d = device(withPhones({simPhone("Smith", "123", 0)}));
    silentDevice();
    openWithItems();
    selectDevice(0);
    run(ID_PHONE_IMPORT_FILE);  // the file dialog cancelled
    prompter.queueFile(dir.file("none.csv"));
    run(ID_PHONE_IMPORT_FILE);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61503}));
    EXPECT_EQ(prompter.messages()[0].text, "Error opening file: " + dir.file("none.csv"));
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/phoneIndex.htm", d.address() + "/WEB/phoneIndex.htm"}));
    // Only the reads reached the device.
    EXPECT_EQ(d.state().sessions.size(), 4u);
    selectDevice(1);
    prompter.queueFile(dir.file("none.csv"));
    run(ID_PHONE_IMPORT_FILE);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61503, 61588, 133}));
    EXPECT_EQ(prompter.unusedFiles(), 1u);  // no file was asked for
    EXPECT_EQ(pages.size(), 2u);
}

TEST_F(PhoneBookCommands, ACopyFromAnotherDeviceKeepsTheNamesApart) {
    mfpsim::Device& source = device(withPhones({simPhone("Smith", "999", 0), simPhone("Brown", "777", 1)}));
    mfpsim::Device& target = device(withPhones({simPhone("Smith", "123", 0)}));
    openWithItems();
    selectDevice(1);
    run(DeviceImportCommand(DeviceImport::PhoneBook, 1));
    const mfpsim::DeviceState after = target.state();
    ASSERT_GE(after.phoneEntries.size(), 3u);
    EXPECT_EQ(after.phoneEntries[1].name, "Smith_1");
    EXPECT_EQ(after.phoneEntries[1].number, "999");
    EXPECT_EQ(after.phoneEntries[2].name, "Brown");
    EXPECT_EQ(source.state().phoneEntries[0].name, "Smith");
    EXPECT_EQ(pages, (std::vector<std::string>{target.address() + "/WEB/phoneIndex.htm"}));

    // The other device cannot be read: 133, nothing written, no page.
    silentDevice();
    run(DeviceImportCommand(DeviceImport::PhoneBook, 3));
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61588, 133}));
    EXPECT_EQ(target.state().phoneEntries.size(), after.phoneEntries.size());
    EXPECT_EQ(pages.size(), 1u);
}
