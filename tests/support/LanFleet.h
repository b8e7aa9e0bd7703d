// The simulated LAN of the discovery tests: two devices answering discovery below the IP layer
// (127.0.1.1 "Front", which restarts 200 ms after an address change, and 127.0.1.2 "Back" with
// a mask and gateway of its own), run by the mfpsim program in the devices' namespace of a
// NetnsPair, on its side of the veth pair.
#pragma once

#include "BackgroundProgram.h"
#include "NetnsPair.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace testsupport {

class LanFleet {
public:
    // Writes the fleet's configuration into folder and starts mfpsim (its path given, as each
    // test target defines it); throws when the simulator does not say it answers discovery.
    LanFleet(const NetnsPair& net, const std::string& folder, const std::string& mfpsimPath) {
        const std::string config = folder + "/lan-fleet.json";
        std::ofstream(config) << R"({"devices": [
            {"address": "127.0.1.1", "name": "Front", "mac": "020000000001", "discovery": {"rebootDelayMs": 200}},
            {"address": "127.0.1.2", "name": "Back", "mac": "020000000002",
             "discovery": {"mask": "255.255.0.0", "gateway": "127.0.0.254"}}]})";
        m_sim = std::make_unique<testrun::BackgroundProgram>(
            "ip", std::vector<std::string>{"netns", "exec", net.devicesNamespace(), mfpsimPath, "--config", config,
                                           "--l2", net.devicesInterface()});
        if (m_sim->firstLine().find("discovery on " + net.devicesInterface()) == std::string::npos)
            throw std::runtime_error("mfpsim does not answer discovery on " + net.devicesInterface() + ": " +
                                     m_sim->err());
    }
    testrun::BackgroundProgram& program() { return *m_sim; }

private:
    std::unique_ptr<testrun::BackgroundProgram> m_sim;
};

}  // namespace testsupport
