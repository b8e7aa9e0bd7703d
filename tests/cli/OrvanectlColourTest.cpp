// orvanectl colour as a user runs it: profiles downloaded, read, adjusted, previewed and sent
// back to simulated devices.
#include "RunProgram.h"
#include "ScratchHome.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using testrun::run;

namespace {

const std::string kCtl = ORVANECTL_PATH;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    const std::string text = testrun::slurp(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

class OrvanectlColour : public testsupport::ScratchHomeTest {
protected:
    std::string file(const std::string& name) const { return m_home.file(name); }
    nlohmann::json info(const std::string& path) {
        auto r = run(kCtl, {"--json", "colour", "info", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }
};

}  // namespace

TEST_F(OrvanectlColour, DownloadInfoAndUploadToAnotherDevice) {
    mfpsim::Fleet fleet;
    mfpsim::Device& a = fleet.add();
    mfpsim::Device& b = fleet.add();
    auto down = run(kCtl, {"colour", "download", a.address(), file("p.bin")});
    ASSERT_EQ(down.exitCode, 0) << down.err;
    // Saved encoded: the file is not the device's bytes.
    EXPECT_EQ(std::filesystem::file_size(file("p.bin")), 131072u);
    EXPECT_NE(bytesOf(file("p.bin")), mfpsim::defaultColourProfile());

    const auto doc = info(file("p.bin"));
    EXPECT_EQ(doc["values"], nlohmann::json::array({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));
    EXPECT_EQ(doc["matrixCode"], "8000000080000000802000200002");  // the simulator's own identity code
    EXPECT_EQ(doc["checksumOk"], true);
    auto text = run(kCtl, {"colour", "info", file("p.bin")});
    EXPECT_TRUE(contains(text.out, "saturation:  1000 (0)")) << text.out;
    EXPECT_TRUE(contains(text.out, "matrix code: 80 00 00 00 80 00 00 00 80 20 00 20 00 02")) << text.out;

    auto up = run(kCtl, {"colour", "upload", b.address(), file("p.bin")});
    ASSERT_EQ(up.exitCode, 0) << up.err;
    EXPECT_TRUE(contains(up.err, "Update was successful"));
    EXPECT_EQ(b.state().kept.at(5), mfpsim::defaultColourProfile());  // sent unencoded, as it came
}

TEST_F(OrvanectlColour, AdjustSetsTheValuesOfItsSpaceAndSavesAProfile) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    ASSERT_EQ(run(kCtl, {"colour", "download", d.address(), file("p.bin")}).exitCode, 0);

    auto rgb = run(kCtl, {"--json", "colour", "adjust", file("p.bin"), "--space", "rgb", "--saturation", "667",
                          "--red", "-667", "--green", "-667", "--blue", "-667", "--out", file("rgb.bin")});
    ASSERT_EQ(rgb.exitCode, 0) << rgb.err;
    auto doc = info(file("rgb.bin"));
    EXPECT_EQ(doc["values"], nlohmann::json::array({333, 333, 333, 1000, 1000, 1000, 1000, 1667}));
    // Diagonal 11,382 (mantissa 0xB2, n = 2), the others -2,277 (0x8E, negative).
    EXPECT_EQ(doc["matrixCode"], "B28E8E8EB28E8E8EB21BBB1BBB01");
    EXPECT_EQ(doc["checksumOk"], true);

    // The CMYK values of an RGB-adjusted file; the RGB ones stay.
    auto cmyk = run(kCtl, {"colour", "adjust", file("rgb.bin"), "--space", "cmyk", "--black", "-100", "--out",
                           file("both.bin")});
    ASSERT_EQ(cmyk.exitCode, 0) << cmyk.err;
    doc = info(file("both.bin"));
    EXPECT_EQ(doc["values"], nlohmann::json::array({333, 333, 333, 1000, 1000, 1000, 900, 1667}));
    EXPECT_EQ(doc["matrixCode"], "B28E8E8EB28E8E8EB21BBB1BBB01");

    auto sent = run(kCtl, {"colour", "upload", d.address(), file("both.bin")});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const std::vector<uint8_t> kept = d.state().kept.at(5);
    EXPECT_EQ(kept[14], 900 & 0xFF);  // black, little-endian at offset 14
    EXPECT_EQ(kept[15], 900 >> 8);
}

TEST_F(OrvanectlColour, ValuesOfTheOtherSpaceOrOutOfRangeAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"colour", "adjust", "p.bin", "--space", "rgb", "--cyan", "10", "--out", "q.bin"},
        {"colour", "adjust", "p.bin", "--space", "cmyk", "--saturation", "10", "--out", "q.bin"},
        {"colour", "adjust", "p.bin", "--red", "10", "--out", "q.bin"},  // no --space
        {"colour", "adjust", "p.bin", "--space", "lab", "--out", "q.bin"},
        {"colour", "adjust", "p.bin", "--space", "rgb", "--red", "668", "--out", "q.bin"},
        {"colour", "preview", "p.bin", "--red", "10", "--black", "10", "--out", "q.png"},
        {"colour", "preview", "p.bin"},
    };
    for (const auto& args : cases) {
        auto r = run(kCtl, args);
        EXPECT_EQ(r.exitCode, 2) << args[4];
        EXPECT_FALSE(std::filesystem::exists("q.bin"));
    }
}

TEST_F(OrvanectlColour, PreviewWritesAPngOfBothPictures) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    ASSERT_EQ(run(kCtl, {"colour", "download", d.address(), file("p.bin")}).exitCode, 0);
    auto r = run(kCtl, {"colour", "preview", file("p.bin"), "--cyan", "300", "--out", file("cyan.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<uint8_t> png = bytesOf(file("cyan.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // IHDR: 210 x 103 (two pictures of 100 x 103 and a gap of 10).
    EXPECT_EQ(std::vector<uint8_t>(png.begin() + 16, png.begin() + 24),
              (std::vector<uint8_t>{0, 0, 0, 210, 0, 0, 0, 103}));

    ASSERT_EQ(run(kCtl, {"colour", "preview", file("p.bin"), "--out", file("plain.png")}).exitCode, 0);
    EXPECT_NE(bytesOf(file("plain.png")), png);
    auto bad = run(kCtl, {"colour", "preview", file("p.bin"), "--out", file("no/such/folder.png")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_FALSE(bad.err.empty());
}

TEST_F(OrvanectlColour, BrokenFilesAreFileFormatIncorrect) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    ASSERT_EQ(run(kCtl, {"colour", "download", d.address(), file("p.bin")}).exitCode, 0);
    std::vector<uint8_t> bytes = bytesOf(file("p.bin"));
    bytes[131071] ^= 1;  // the last encoded byte: the checksum's low byte
    {
        std::ofstream out(file("bad.bin"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto js = run(kCtl, {"--json", "colour", "info", file("bad.bin")});
    EXPECT_EQ(js.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(js.out)["checksumOk"], false);
    EXPECT_TRUE(contains(js.err, "File format incorrect")) << js.err;

    auto up = run(kCtl, {"colour", "upload", d.address(), file("bad.bin")});
    EXPECT_EQ(up.exitCode, 1);
    EXPECT_TRUE(contains(up.err, "File format incorrect")) << up.err;
    EXPECT_EQ(d.state().kept.count(5), 0u);

    auto missing = run(kCtl, {"colour", "adjust", file("none.bin"), "--space", "rgb", "--out", file("q.bin")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.err, "Error opening file: " + file("none.bin") + " (No such file or directory)"))
        << missing.err;
}

TEST_F(OrvanectlColour, DownloadFromADeviceThatIsGone) {
    std::string dead;
    {
        mfpsim::Fleet scratch;
        dead = scratch.add().address();
    }
    auto r = run(kCtl, {"colour", "download", dead, file("p.bin")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "Load copier profile from device failed")) << r.err;
    EXPECT_TRUE(contains(r.err, "error 11")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(file("p.bin")));
}

TEST_F(OrvanectlColour, TheFileKeyIsASetting) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    addSettings("[SOFTWARE]\nKarst\\KarstMFP\\COLORTOOL\\ProfileKey=Zq9\n"
                "Karst\\KarstMFP\\COLORTOOL\\ProfileKeyModulus=65521\n");
    ASSERT_EQ(run(kCtl, {"colour", "download", d.address(), file("own.bin")}).exitCode, 0);
    EXPECT_EQ(info(file("own.bin"))["checksumOk"], true);

    // Another installation, with the built-in key, cannot read it.
    std::filesystem::remove(configHome() + "/Karst/Orvane.conf");
    auto other = run(kCtl, {"--json", "colour", "info", file("own.bin")});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(other.out)["checksumOk"], false);
}
