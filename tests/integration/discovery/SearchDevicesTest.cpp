// The search dialog's logic over the real module and simulated devices across a veth pair:
// search, address change, search again, and the adds through the transfer port.
#include "DiscoveryLan.h"
#include "FakeServices.h"
#include "ScratchDir.h"
#include "core/discovery/AddFoundDevices.h"
#include "core/discovery/SearchDevices.h"

#include <algorithm>

using namespace orvane;
using testsupport::DevicesSide;
using testsupport::NetnsPair;
using testsupport::device;

namespace {

// Gives a pointer into the vector passed in, or null when no row has that address. It holds only
// while that vector is unchanged, so a caller must not keep it across a search or an address
// change.
const FoundRow* rowWithIP(const std::vector<FoundRow>& rows, const std::string& ip) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const FoundRow& r) { return r.ip == ip; });
    return it == rows.end() ? nullptr : &*it;
}

// Records what AddFoundDevices hands over. appendDevice returns the list's new length, and
// presetting ips makes an address count as already listed.
class ListDouble : public FoundDeviceTarget {
public:
    std::vector<std::string> ips;
    std::vector<std::pair<std::string, size_t>> menus;
    std::vector<std::string> names;
    bool isListed(const std::string& ip) const override { return std::count(ips.begin(), ips.end(), ip) > 0; }
    size_t appendDevice(const std::string& name, const std::string& ip, const std::string&) override {
        names.push_back(name);
        ips.push_back(ip);
        return ips.size();
    }
    void appendDeviceMenus(const std::string& label, size_t k) override { menus.emplace_back(label, k); }
};

}  // namespace

TEST(SearchDevices, SearchChangeSearchAgainAndAdd) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    DevicesSide sim(net);
    sim.add(device("127.0.1.1", "020000000001", "255.0.0.0", "127.0.0.1", 150));
    sim.add(device("127.0.1.2", "020000000002", "255.255.0.0", "127.0.0.254"));
    sim.listen();

    testsupport::ScratchDir install;
    fakes::ScriptedPrompter prompter;
    SearchDevicesModel model(systemWirescan(), prompter, install.str());
    model.setSearchTime(300);
    net.onSearcher([&] {
        ASSERT_TRUE(model.open());
        ASSERT_EQ(model.adapters().size(), 1u);
        EXPECT_EQ(model.preselectedAdapter(), 0);
        ASSERT_TRUE(model.search(0));
    });
    ASSERT_EQ(model.rows().size(), 2u) << "messages: " << prompter.messages().size();
    EXPECT_EQ(ReadAdapterConfig(AdapterConfigPath(install.str()))->id, net.searcherInterface());
    const FoundRow* first = rowWithIP(model.rows(), "127.0.1.1");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (FoundRow{"127.0.1.1", "02 00 00 00 00 01", "127.0.0.1", "255.0.0.0"}));

    // The row's position comes from its address within the model's own storage. It has to be
    // worked out here, because changeAddress below takes the row out of the model and first can no
    // longer be relied on.
    size_t index = static_cast<size_t>(first - model.rows().data());
    NetworkSetting setting = model.networkSettingFor(index);
    setting.ip = *ParseIPText("127.0.3.3");
    ASSERT_TRUE(AcceptNetworkSetting(setting, prompter));
    net.onSearcher([&] { ASSERT_TRUE(model.changeAddress(index, setting)); });
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.messages()[0].text, "Please reboot the device :127.0.3.3");
    ASSERT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows()[0], (FoundRow{"127.0.1.2", "02 00 00 00 00 02", "127.0.0.254", "255.255.0.0"}))
        << "the other row keeps its own mask and gateway";

    // The simulated device moves to its new address some time after the change is accepted, so the
    // checks and the second search wait for it.
    ASSERT_TRUE(sim.port().waitUntilSettled(5000));
    EXPECT_TRUE(sim.answersOn("127.0.3.3"));
    EXPECT_FALSE(sim.answersOn("127.0.1.1"));
    net.onSearcher([&] { ASSERT_TRUE(model.search(-1)); });
    ASSERT_TRUE(rowWithIP(model.rows(), "127.0.3.3")) << "a new search shows it at its new address";

    // Add both rows, of which the second device is listed, and an address where nothing
    // answers: the first is added, the listed one skipped, the silent one ends the adds.
    std::vector<std::string> addresses = model.addressesToAdd({0, 1});
    // The silent address goes last, so the two before it are dealt with before the adds end.
    addresses.push_back("127.0.9.9");
    ListDouble list;
    list.ips = {"127.0.1.2"};
    std::vector<AddedDevice> added;
    net.onDevices([&] { added = AddFoundDevices(addresses, list, prompter); });
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].ip, "127.0.3.3");
    // The name still carries the address the device started with while ip is the new one, so the
    // two fields must not be derived from each other.
    EXPECT_EQ(added[0].name, "MFP 127.0.1.1");
    EXPECT_EQ(added[0].mac, "020000000001");
    // One preset entry plus the one added makes a length of 2, the number that reaches the menus.
    // The listed device gets no menu entry.
    EXPECT_EQ(list.menus, (std::vector<std::pair<std::string, size_t>>{{"127.0.3.3", 2}}));
    EXPECT_EQ(prompter.messageIds().back(), 61470u);
}
