// Adding the found devices after the search closed with OK.
#include "FakeServices.h"
#include "core/discovery/AddFoundDevices.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvane;

namespace {

struct Record {
    std::string name, ip, mac;
};

class ListDouble : public FoundDeviceTarget {
public:
    std::vector<Record> records;
    std::vector<std::pair<std::string, size_t>> menus;

    bool isListed(const std::string& ip) const override {
        for (const Record& r : records)
            if (r.ip == ip)
                return true;
        return false;
    }
    size_t appendDevice(const std::string& name, const std::string& ip, const std::string& mac) override {
        records.push_back({name, ip, mac});
        return records.size();
    }
    void appendDeviceMenus(const std::string& label, size_t k) override { menus.emplace_back(label, k); }
};

DeviceInfoQuery answering(std::map<std::string, Record> devices, std::vector<std::string>* asked) {
    return [devices, asked](const std::string& ip, std::string& name, std::string& mac) {
        asked->push_back(ip);
        auto it = devices.find(ip);
        if (it == devices.end())
            return false;
        name = it->second.name;
        mac = it->second.mac;
        return true;
    };
}

}  // namespace

TEST(AddFoundDevices, AListedDeviceIsSkippedAndTheOtherNumberedByItsPosition) {
    ListDouble list;
    list.records = {{"Desk", "10.0.0.5", "AA"}, {"Hall", "10.0.0.6", "BB"}};
    fakes::ScriptedPrompter prompter;
    std::vector<std::string> asked;
    auto added = AddFoundDevices({"10.0.0.6", "10.0.0.7"}, list, prompter,
                                 answering({{"10.0.0.7", {"Copier", "", "001122334455"}}}, &asked));
    EXPECT_EQ(asked, std::vector<std::string>{"10.0.0.7"}) << "a listed device is not asked";
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].position, 3u);
    ASSERT_EQ(list.records.size(), 3u);
    EXPECT_EQ(list.records[2].name, "Copier");
    EXPECT_EQ(list.records[2].mac, "001122334455");
    EXPECT_EQ(list.menus, (std::vector<std::pair<std::string, size_t>>{{"10.0.0.7", 3}}));
    EXPECT_TRUE(prompter.messages().empty());
}

TEST(AddFoundDevices, ADeviceThatDoesNotAnswerEndsTheAdds) {
    ListDouble list;
    fakes::ScriptedPrompter prompter;
    std::vector<std::string> asked;
    auto added = AddFoundDevices({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, list, prompter,
                                 answering({{"10.0.0.1", {"One", "", "m1"}}, {"10.0.0.3", {"Three", "", "m3"}}}, &asked));
    EXPECT_EQ(asked, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.menus, (std::vector<std::pair<std::string, size_t>>{{"10.0.0.1", 1}}));
    ASSERT_EQ(prompter.messageIds(), std::vector<uint32_t>{61470});
    EXPECT_EQ(prompter.messages()[0].text, "Failed to connect to device\nPlease confirm IP address");
}

TEST(AddFoundDevices, TheNameStaysAsTheDeviceSentIt) {
    ListDouble list;
    fakes::ScriptedPrompter prompter;
    std::vector<std::string> asked;
    // 61858 is the text the status list substitutes; the adds keep the name as sent.
    std::string special = strings().text(61858);
    ASSERT_FALSE(special.empty());
    AddFoundDevices({"10.0.0.1"}, list, prompter, answering({{"10.0.0.1", {special, "", "m"}}}, &asked));
    ASSERT_EQ(list.records.size(), 1u);
    EXPECT_EQ(list.records[0].name, special);
}
