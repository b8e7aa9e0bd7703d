// What a device keeps of the uploads it takes: firmware components by command, and the colour
// profile, which a later download returns.
#include "ScratchDir.h"
#include "SimTest.h"

#include "devxfer.h"

#include <fstream>
#include <mutex>
#include <tuple>

namespace {

// Uploads data to a device and looks at the places where it can end up: the state's kept map, the
// table that later downloads return, and the fleet's kept callback. The client is given a type and
// the device files the data under a command: type 2 belongs to command 5, type 26 to command 35.
// UpLoad takes a path, so the bytes are first written to a scratch folder. Kept data and served
// tables are separate, and an upload can change the first without the second.
std::string writeFile(const testsupport::ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& data) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    return path;
}

std::vector<uint8_t> downloadProfile(const std::string& ip) {
    std::vector<uint8_t> buffer(131072);
    int received = 0, error = 0;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has to return a vector.
    EXPECT_EQ(DownLoad(ip.c_str(), 2, reinterpret_cast<char*>(buffer.data()), 131072, &received, &error), 1) << error;
    // Cut to the bytes received, so that the callers' comparisons cover the size as well as the
    // content.
    buffer.resize(static_cast<size_t>(received));
    return buffer;
}

}  // namespace

TEST(SimKeptUploads, ProfileUploadReplacesTheDownloadedTable) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    testsupport::ScratchDir dir;
    EXPECT_EQ(downloadProfile(d.address()), mfpsim::defaultColourProfile());

    // The same size as the default profile but other content, so the download below can only match
    // if the table was replaced.
    const std::vector<uint8_t> profile = simtest::pattern(131072, 7);
    int error = -1;
    ASSERT_EQ(UpLoad(d.address().c_str(), 2, writeFile(dir, "p.bin", profile).c_str(), &error), 1) << error;
    // If nothing was kept under the command, at() throws and the test fails here.
    EXPECT_EQ(d.state().kept.at(5), profile);
    EXPECT_EQ(downloadProfile(d.address()), profile);
}

TEST(SimKeptUploads, OnlyUploadsTakenWithStatusZeroAreKept) {
    std::vector<std::tuple<std::string, int32_t, size_t>> heard;
    std::mutex heardMutex;
    mfpsim::FleetOptions options;
    // The callback is called from the device's side while the test goes on, so the list is filled
    // under a lock. List and lock are declared before the fleet and outlive it.
    options.kept = [&](const std::string& address, int32_t command, const std::vector<uint8_t>& data) {
        std::lock_guard<std::mutex> lock(heardMutex);
        heard.emplace_back(address, command, data.size());
    };
    mfpsim::Fleet listening(options);
    mfpsim::Device& d = listening.add();
    testsupport::ScratchDir dir;
    const std::string component = writeFile(dir, "tmp.bin", simtest::pattern(2000, 3));

    int error = 0;
    ASSERT_EQ(UpLoad(d.address().c_str(), 26, component.c_str(), &error), 1) << error;  // command 35
    EXPECT_EQ(d.state().kept.at(35), simtest::pattern(2000, 3));

    // A device that answers with a failure status keeps nothing new, and its profile stays.
    d.update([](mfpsim::DeviceState& s) { s.faults.finalStatus = 7; });
    const std::string other = writeFile(dir, "tmp2.bin", simtest::pattern(100, 4));
    // The client returns 0 and hands the device's final status, 7, back as the error.
    EXPECT_EQ(UpLoad(d.address().c_str(), 26, other.c_str(), &error), 0);
    EXPECT_EQ(error, 7);
    const std::string profile = writeFile(dir, "p.bin", simtest::pattern(131072, 5));
    EXPECT_EQ(UpLoad(d.address().c_str(), 2, profile.c_str(), &error), 0);
    const mfpsim::DeviceState s = d.state();
    EXPECT_EQ(s.kept.at(35), simtest::pattern(2000, 3));
    // The profile had the right size but was answered with 7, so it is neither kept nor served.
    EXPECT_EQ(s.kept.count(5), 0u);
    EXPECT_EQ(s.tables.at(5), mfpsim::defaultColourProfile());

    std::lock_guard<std::mutex> lock(heardMutex);
    // Three uploads were sent, and only the one answered with zero reached the callback.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], std::make_tuple(d.address(), int32_t{35}, size_t{2000}));
}

TEST(SimKeptUploads, ProfileOfAnotherSizeIsNotServed) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    // A raw upload of command 5 with 1000 bytes: kept as it arrived, but not served as the profile.
    const std::vector<uint8_t> data = simtest::pattern(1000, 9);
    // The words are verb 1, command 5 and the length. The device accepts and ends with status 0,
    // so the size alone does not make the upload fail.
    const auto reply = simtest::roundTrip(d.address(), simtest::concat(simtest::words({1, 5, 1000}), data));
    EXPECT_EQ(reply, simtest::words({1, 0}));
    EXPECT_EQ(d.state().kept.at(5), data);
    EXPECT_EQ(downloadProfile(d.address()), mfpsim::defaultColourProfile());
}
