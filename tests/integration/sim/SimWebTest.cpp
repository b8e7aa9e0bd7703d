// The devices' web pages: the six pages rendered from each device's state, over HTTP.
#include "mfpsim/Fleet.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// One port does for a whole fleet, because each device listens on its own loopback address.
constexpr uint16_t kWebPort = 8080;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(SimWeb, EveryDeviceServesItsSixPagesFromItsState) {
    mfpsim::FleetOptions options;
    options.webPort = kWebPort;
    mfpsim::Fleet fleet(options);
    mfpsim::DeviceState s;
    s.name = "Front <desk>";
    // A single status number that the pages show as two activities, "copying, printing".
    s.status = 17;
    s.copySettings["Copies"] = "3";
    s.pinRequired = true;
    mfpsim::Device& front = fleet.add(s);
    mfpsim::Device& back = fleet.add();

    httplib::Client client(front.address(), kWebPort);
    const char* pages[] = {"/WEB/menuIndex.htm", "/WEB/abIndex.htm",    "/WEB/pfIndex.htm",
                           "/WEB/phoneIndex.htm", "/WEB/copyIndex.htm", "/pinIndex.htm"};
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        auto r = client.Get(page);
        // A Result is false when no response came at all, so this has to hold before r-> is used.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_TRUE(contains(r->body, "Front &lt;desk&gt;"));  // names are escaped
        EXPECT_TRUE(contains(r->body, front.address()));
        EXPECT_TRUE(contains(r->body, "copying, printing"));
    }
    auto menu = client.Get("/WEB/menuIndex.htm");
    // Starts at 1 because pages[0] is the menu itself, which has to link to the other five.
    for (size_t i = 1; i < std::size(pages); ++i)
        EXPECT_TRUE(contains(menu->body, std::string("<li><a href=\"") + pages[i] + "\"")) << pages[i];
    EXPECT_TRUE(contains(client.Get("/WEB/copyIndex.htm")->body, "<td>Copies</td><td>3</td>"));
    EXPECT_TRUE(contains(client.Get("/pinIndex.htm")->body, "<b>on</b>"));
    EXPECT_EQ(client.Get("/WEB/other.htm")->status, 404);

    // Changing the state after the page was served once shows that pages are rendered on each
    // request and not kept from the time the device was added.
    front.update([](mfpsim::DeviceState& st) { st.pinRequired = false; });
    EXPECT_TRUE(contains(client.Get("/pinIndex.htm")->body, "<b>off</b>"));

    // The second device was added without a state, so it has to show the default name and status
    // and nothing set on the first.
    httplib::Client other(back.address(), kWebPort);
    auto r = other.Get("/WEB/menuIndex.htm");
    ASSERT_TRUE(r);
    EXPECT_TRUE(contains(r->body, "Orvane MFP"));
    EXPECT_TRUE(contains(r->body, "idle"));
}

TEST(SimWeb, TheBooksAndProfilesAreTheDevicesOwn) {
    mfpsim::FleetOptions options;
    options.webPort = kWebPort;
    mfpsim::Fleet fleet(options);
    mfpsim::DeviceState s;
    s.addressEntries.push_back({7, "Ann", 'e', 0, "ann@example.org", "", "Sales"});
    s.addressEntries.push_back({8, "Fax room", 'f', 0, "0301234", "", ""});
    // The members 7 and 8 are the numbers of the two entries above, not their places in the list;
    // the page prints them as "7, 8".
    s.addressGroups.push_back({1, "Team", 'm', {7, 8}, ""});
    s.profiles.push_back({"Scans", 2, 0, "//server/scans", "", "", "", "", ""});
    s.phoneEntries.resize(3);
    // Phone entries are numbered by slot, counted from one: index 2 becomes row 3, and the two
    // empty slots before it are skipped without moving that number.
    s.phoneEntries[2] = {"Head office", "0309876", 2, 1};
    mfpsim::Device& d = fleet.add(s);
    httplib::Client client(d.address(), kWebPort);
    const std::string book = client.Get("/WEB/abIndex.htm")->body;
    EXPECT_TRUE(contains(book, "<td>7</td><td>Ann</td><td>E-mail</td><td>ann@example.org</td><td>Sales</td>"));
    EXPECT_TRUE(contains(book, "<td>Fax</td><td>0301234</td>"));
    EXPECT_TRUE(contains(book, "<td>1</td><td>Team</td><td>7, 8</td>"));
    // The profile itself carries no number here, so the 1 is its place in the list, and its second
    // field, 2, is shown as CIFS.
    EXPECT_TRUE(contains(client.Get("/WEB/pfIndex.htm")->body, "<td>1</td><td>Scans</td><td>CIFS</td><td>//server/scans</td>"));
    const std::string phone = client.Get("/WEB/phoneIndex.htm")->body;
    EXPECT_TRUE(contains(phone, "<td>3</td><td>Head office</td><td>0309876</td>"));
    EXPECT_FALSE(contains(phone, "<td>1</td><td></td>"));  // free rows are not listed
    EXPECT_TRUE(contains(phone, "No group."));

    // Free group slots as a write leaves them (no name, fifty member slots of 0) are no groups.
    d.update([](mfpsim::DeviceState& st) {
        // All twenty slots are made free first and then slot 0 is filled, so the page has one real
        // group to list. A page that also listed the free ones would show an empty row 2 and runs
        // of "0, 0", which the checks below look for.
        st.phoneGroups.assign(20, mfpsim::SimPhoneGroup{"", std::vector<uint16_t>(50, 0), 0});
        st.phoneGroups[0] = mfpsim::SimPhoneGroup{"Sales", {2}, 1};
    });
    const std::string groups = client.Get("/WEB/phoneIndex.htm")->body;
    EXPECT_TRUE(contains(groups, "<td>1</td><td>Sales</td><td>2</td>"));
    EXPECT_FALSE(contains(groups, "<td>2</td><td></td>"));
    EXPECT_FALSE(contains(groups, "0, 0"));
}

TEST(SimWeb, NoWebPortServesNoPagesAndStopEndsThem) {
    mfpsim::Fleet quiet;
    mfpsim::Device& d = quiet.add();
    httplib::Client none(d.address(), kWebPort);
    // The request is meant to fail, so a wait of one second bounds the time lost if the connection
    // is not refused at once.
    none.set_connection_timeout(1);
    EXPECT_FALSE(none.Get("/WEB/menuIndex.htm"));

    mfpsim::FleetOptions options;
    options.webPort = kWebPort;
    mfpsim::Fleet fleet(options);
    mfpsim::Device& web = fleet.add();
    httplib::Client client(web.address(), kWebPort);
    // The page has to load once before the stop; otherwise the failure after it could just as well
    // mean that the device never served.
    ASSERT_TRUE(client.Get("/WEB/menuIndex.htm"));
    fleet.stop();
    EXPECT_FALSE(client.Get("/WEB/menuIndex.htm"));
}

TEST(SimWeb, TheFleetDescriptionGivesCopySettingsAndPin) {
    auto states = mfpsim::readFleetConfig(R"({"devices": [{"copySettings": {"Copies": "2"}, "pinRequired": true}]})");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].copySettings, (std::map<std::string, std::string>{{"Copies", "2"}}));
    EXPECT_TRUE(states[0].pinRequired);
    // Types are strict: a setting's value has to be text, so a bare 2 is refused where "2" is
    // taken, and pinRequired has to be a real boolean.
    EXPECT_THROW(mfpsim::readFleetConfig(R"({"devices": [{"copySettings": {"Copies": 2}}]})"), std::runtime_error);
    EXPECT_THROW(mfpsim::readFleetConfig(R"({"devices": [{"pinRequired": "yes"}]})"), std::runtime_error);
}

TEST(SimWeb, AMovedDeviceServesItsPagesAtItsNewAddress) {
    mfpsim::FleetOptions options;
    options.webPort = kWebPort;
    mfpsim::Fleet fleet(options);
    mfpsim::Device& d = fleet.add();
    const std::string before = d.address();
    // Both addresses are held in the test's own strings before the move, so the old one can still
    // be tried afterwards.
    const std::string after = mfpsim::findFreeLoopbackAddress(7777);
    fleet.move(d, after);
    httplib::Client now(after, kWebPort);
    auto r = now.Get("/WEB/menuIndex.htm");
    ASSERT_TRUE(r);
    // The new address in the body shows that the page text follows the move too, and not only the
    // listening socket.
    EXPECT_TRUE(contains(r->body, after));
    httplib::Client old(before, kWebPort);
    old.set_connection_timeout(1);
    EXPECT_FALSE(old.Get("/WEB/menuIndex.htm"));
}

TEST(SimWeb, AHeadThatNeverEndsIsDropped) {
    mfpsim::FleetOptions options;
    options.webPort = kWebPort;
    mfpsim::Fleet fleet(options);
    mfpsim::Device& d = fleet.add();
    httplib::Client client(d.address(), kWebPort);
    // The filler alone makes the request head longer than 20000 bytes. The device then gives no
    // response, not even an error status, which is why the Result itself is checked. The second
    // request shows that dropping one client leaves the server running.
    httplib::Headers huge{{"X-Filler", std::string(20000, 'x')}};
    EXPECT_FALSE(client.Get("/WEB/menuIndex.htm", huge));
    EXPECT_TRUE(client.Get("/WEB/menuIndex.htm"));  // the device serves on
}
