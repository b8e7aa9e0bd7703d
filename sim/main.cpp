// mfpsim: a fleet of simulated devices on loopback addresses, for the demo and for
// black-box tests. One line per request served goes to stdout.
#include "mfpsim/DiscoveryPort.h"
#include "mfpsim/Fleet.h"

#include "Net.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sstream>
#include <unistd.h>

namespace {

// Held by printLine, the one way lines reach stdout. The fleet, the discovery port and main all
// print through it.
std::mutex g_outMutex;

// Handed to the fleet and the discovery port as their log callback. The lock covers text, newline
// and flush together, so two requests served at the same moment cannot mix their lines.
void printLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_outMutex);
    std::cout << line << std::endl;  // flushed: the demo and the tests read it as it comes
}

// Devices of `--devices N`: distinct names and MACs, and a few different states so that a
// device table looks alive.
std::vector<mfpsim::DeviceState> generatedDevices(int count, uint32_t base) {
    struct Look {
        int32_t status;
        const char* text;
    };
    static const Look looks[] = {
        {0, "Ready"}, {1, "Copying"}, {16, "Printing"}, {32, "Scanning"}, {2, "Sending e-mail"},
    };
    std::vector<mfpsim::DeviceState> states;
    for (int i = 1; i <= count; ++i) {
        // Device i takes address base + i - 1, so the first one sits on the base itself. The
        // caller has already checked that the last one does not wrap past 255.255.255.255.
        mfpsim::DeviceState s;
        s.address = mfpsim::net::formatIPv4(base + static_cast<uint32_t>(i - 1));
        s.name = "MFP-" + std::to_string(i);
        char mac[32];
        // The last two bytes carry i, with its high part added to 0x44, so MACs stay distinct
        // beyond 255 devices: 1 gives 001122334401, 256 gives 001122334500, and 1000, the most
        // --devices accepts, gives 0011223347E8.
        std::snprintf(mac, sizeof mac, "00112233%02X%02X", 0x44 + (i >> 8), i & 0xFF);
        s.mac = mac;
        char serial[32];
        std::snprintf(serial, sizeof serial, "SN%08d", 41000000 + i);
        s.identity1 = serial;
        s.identity2 = "REV-A";
        // The looks repeat every five devices: device 1 is Ready, 5 is sending e-mail, 6 is Ready
        // again.
        const Look& look = looks[(i - 1) % (sizeof looks / sizeof looks[0])];
        s.status = look.status;
        s.statusText = look.text;
        states.push_back(std::move(s));
    }
    return states;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The exception ends up in main's handler, which prints its text and exits with 1.
    if (!in)
        throw std::runtime_error("mfpsim: cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file of one kept upload, written whole under a temporary name and renamed, so that a
// reader never sees half of it.
void writeKeptUpload(const std::string& folder, const std::string& address, int32_t command,
                     const std::vector<uint8_t>& data) {
    // File system errors land in ec instead of being thrown. If the folder cannot be made, opening
    // the part file below fails and the function returns without touching an earlier upload.
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(folder) / address;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path target = dir / (std::to_string(command) + ".bin");
    // Kept in the target's own folder, because a rename replaces a file in one step only within
    // one file system.
    const std::filesystem::path part = dir / (std::to_string(command) + ".bin.part");
    {
        // The inner block closes the stream, and so flushes it, before the rename below gives the
        // file its final name.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out)
            return;
    }
    std::filesystem::rename(part, target, ec);
}

// Whether this user may bind a UDP port below 1024 (tried on 127.0.0.1; another program
// holding it there does not count).
bool udpPortOpen(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno != EACCES;
    ::close(fd);
    return open;
}

// Names just the first and the last address, as in "mfpsim: 3 devices on 127.0.1.1..127.0.1.3".
// Devices from a config file need not fill the range between them.
std::string summary(const std::vector<mfpsim::Device*>& devices) {
    std::string line = "mfpsim: " + std::to_string(devices.size()) + (devices.size() == 1 ? " device" : " devices");
    if (!devices.empty())
        line += " on " + devices.front()->address();
    if (devices.size() > 1)
        line += ".." + devices.back()->address();
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"mfpsim: simulated multi-function devices on loopback addresses"};
    int count = 0;
    std::string base = "127.0.1.1";
    std::string configPath;
    int port = 7777;
    int managementPort = 5548;
    std::string keepFolder;
    auto* devicesOption =
        app.add_option("--devices", count, "Start N devices with generated names")->check(CLI::Range(1, 1000));
    auto* baseOption = app.add_option("--base", base, "Address of the first device (default 127.0.1.1)");
    auto* configOption = app.add_option("--config", configPath, "Start the devices a JSON file describes");
    app.add_option("--port", port, "Transfer port (default 7777)")->check(CLI::Range(1, 65535));
    std::string l2;
    app.add_option("--l2", l2, "Answer LAN discovery frames on this network interface (needs CAP_NET_RAW)");
    app.add_option("--management-port", managementPort, "Management port (default 5548)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--keep-uploads", keepFolder,
                   "Write what each device keeps of its uploads to DIR/ADDRESS/COMMAND.bin")
        ->check(CLI::ExistingDirectory);
    int webPort = 80;
    auto* webOption = app.add_option("--web-port", webPort, "Port of the devices' web pages (default 80; 0: none)")
                          ->check(CLI::Range(0, 65535));
    int snmpPort = 161;
    auto* snmpOption = app.add_option("--snmp-port", snmpPort, "UDP port on which the devices answer SNMP (default 161; 0: none)")
                           ->check(CLI::Range(0, 65535));
    configOption->excludes(devicesOption);
    baseOption->excludes(configOption);
    try {
        app.parse(argc, argv);
        if (!devicesOption->count() && !configOption->count())
            throw CLI::ValidationError("mfpsim", "give --devices N or --config FILE");
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }

    // Signals are taken by sigwait below only: no thread of the fleet may be interrupted by them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        std::vector<mfpsim::DeviceState> states;
        if (configOption->count()) {
            std::string folder = std::filesystem::path(configPath).parent_path().string();
            states = mfpsim::readFleetConfig(readWholeFile(configPath), folder);
        } else {
            uint32_t first = 0;
            if (!mfpsim::net::parseIPv4(base, first))
                throw std::runtime_error("mfpsim: --base is not an IPv4 address: " + base);
            if (first > UINT32_MAX - static_cast<uint32_t>(count - 1))
                throw std::runtime_error("mfpsim: " + std::to_string(count) + " devices do not fit above " + base);
            states = generatedDevices(count, first);
        }

        // Port 80 takes privileges this user may lack: without an explicit --web-port the
        // devices then serve no pages, and say so.
        if (!webOption->count() && webPort == 80) {
            uint32_t loopback = 0;
            mfpsim::net::parseIPv4("127.0.0.1", loopback);
            mfpsim::net::BindResult probe = mfpsim::net::listenOn(loopback, 80, false);
            if (probe.fd >= 0)
                ::close(probe.fd);
            else if (probe.error == EACCES) {
                std::cerr << "mfpsim: port 80 needs privileges: no web pages (give --web-port 8080 for them)"
                          << std::endl;
                webPort = 0;
            }
        }

        // The same for SNMP's port 161.
        if (!snmpOption->count() && snmpPort == 161 && !udpPortOpen(161)) {
            std::cerr << "mfpsim: port 161 needs privileges: no SNMP (give --snmp-port 16161 for it)" << std::endl;
            snmpPort = 0;
        }

        mfpsim::FleetOptions options;
        options.transferPort = static_cast<uint16_t>(port);
        options.managementPort = static_cast<uint16_t>(managementPort);
        options.webPort = static_cast<uint16_t>(webPort);
        options.snmpPort = static_cast<uint16_t>(snmpPort);
        // Port 161 by default: an address where another agent holds it gets no SNMP, and a note.
        if (!snmpOption->count())
            options.snmpUnavailable = [](const std::string&, const std::string& reason) {
                std::cerr << reason << " (give --snmp-port to make this an error)" << std::endl;
            };
        options.log = printLine;
        if (!keepFolder.empty())
            options.kept = [keepFolder](const std::string& address, int32_t command, const std::vector<uint8_t>& data) {
                writeKeptUpload(keepFolder, address, command, data);
            };
        mfpsim::Fleet fleet(options);
        for (mfpsim::DeviceState& s : states)
            fleet.add(std::move(s));
        std::unique_ptr<mfpsim::DiscoveryPort> discovery;
        if (!l2.empty())
            discovery = std::make_unique<mfpsim::DiscoveryPort>(fleet, l2, printLine);
        std::string ready = summary(fleet.devices());
        if (discovery)
            ready += ", discovery on " + l2;
        printLine(ready);

        int received = 0;
        while (sigwait(&signals, &received) != 0) {
        }
        if (discovery)
            discovery->stop();
        fleet.stop();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
