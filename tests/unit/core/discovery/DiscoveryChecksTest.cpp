// The Network Setting dialog's checks and the address and MAC texts of the discovery dialogs.
#include "FakeServices.h"
#include "core/discovery/NetworkSetting.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

uint32_t ip(const char* text) { return *ParseIPText(text); }

}  // namespace

TEST(NetworkSettingCheck, AddressGatewayAndSubnet) {
    struct Case {
        const char *address, *mask, *gateway;
        uint32_t message;
    };
    const Case cases[] = {
        {"192.168.1.20", "255.255.255.0", "192.168.1.1", 0},
        {"192.168.1.20", "255.255.255.0", "192.168.2.1", 61455},  // The Gateway IP is not in Subnet!
        {"0.1.2.3", "255.255.255.0", "0.1.2.1", 61543},          // Invalid IP Address
        {"192.168.1.20", "255.255.255.0", "224.0.0.1", 61547},   // Invalid Gateway
        {"1.0.0.1", "255.0.0.0", "1.0.0.2", 0},                  // the edges of 1 to 223
        {"223.1.1.1", "255.0.0.0", "223.9.9.9", 0},
        {"224.1.1.1", "255.0.0.0", "10.0.0.1", 61543},
        {"255.255.255.255", "0.0.0.0", "10.0.0.1", 61543},
        {"10.0.0.5", "255.0.0.0", "0.0.0.0", 61547},              // a blank gateway reads as 0
        {"0.0.0.0", "0.0.0.0", "224.0.0.1", 61543},               // the address is checked first
        {"10.0.0.5", "0.0.0.0", "192.168.9.9", 0},                // the mask itself is not checked
        {"10.0.0.5", "255.255.0.255", "10.0.1.5", 0},
        {"127.0.1.1", "255.0.0.0", "127.0.0.1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckNetworkSetting({ip(c.address), ip(c.mask), ip(c.gateway)}), c.message)
            << c.address << " " << c.mask << " " << c.gateway;
}

TEST(NetworkSettingCheck, AFailureIsShownWithTheInformationIconAndKeepsTheDialogOpen) {
    fakes::ScriptedPrompter prompter;
    EXPECT_FALSE(AcceptNetworkSetting({ip("192.168.1.20"), ip("255.255.255.0"), ip("224.0.0.1")}, prompter));
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.messages()[0].stringId, 61547u);
    EXPECT_EQ(prompter.messages()[0].text, "Invalid Gateway");
    EXPECT_EQ(prompter.messages()[0].icon, MessageIcon::Information);
    EXPECT_TRUE(AcceptNetworkSetting({ip("192.168.1.20"), ip("255.255.255.0"), ip("192.168.1.1")}, prompter));
    EXPECT_EQ(prompter.messages().size(), 1u);
}

TEST(AddressTexts, ParseIPText) {
    EXPECT_EQ(ParseIPText("192.168.1.20"), std::optional<uint32_t>(0xC0A80114));
    EXPECT_EQ(ParseIPText("0.0.0.0"), std::optional<uint32_t>(0));
    EXPECT_EQ(ParseIPText("255.255.255.255"), std::optional<uint32_t>(0xFFFFFFFF));
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.", ".1.2.3", "1..2.3", "256.1.1.1", "1.2.3.1000",
                            "1.2.3.x", " 1.2.3.4", "1.2.3.4 ", "-1.2.3.4", "0001.2.3.4"})
        EXPECT_FALSE(ParseIPText(bad)) << '"' << bad << '"';
    EXPECT_EQ(FormatIPText(0xC0A80114), "192.168.1.20");
}

TEST(AddressTexts, MacTexts) {
    using Mac = std::array<uint8_t, 6>;
    const Mac mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xEF};
    EXPECT_EQ(FormatMacText(mac), "00 1A 2B 3C 4D EF");
    for (const char* text : {"00 1A 2B 3C 4D EF", "00:1a:2b:3c:4d:ef", "00-1A-2B-3C-4D-EF", "001A2B3C4DEF"})
        EXPECT_EQ(ParseMacText(text), std::optional<Mac>(mac)) << text;
    for (const char* bad : {"", "00 1A 2B 3C 4D", "00 1A 2B 3C 4D EF 00", "00:1A-2B:3C:4D:EF", "001A2B3C4DE",
                            "00 1A 2B 3C 4D EG", "001A 2B3C4DEF", "00 1A 2B 3C 4D EF "})
        EXPECT_FALSE(ParseMacText(bad)) << '"' << bad << '"';
}
