// The firmware update against simulated devices: checks, component order, staging files, upload
// types, pauses, messages, and the identity stamp read through a fake session.
#include "core/firmware/FirmwareUpdate.h"

#include "FakeServices.h"
#include "ScratchDir.h"
#include "ServicePackBuilder.h"
#include "devxfer.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvane::firmware;
using orvane::MessageIcon;
using orvane::fakes::RecordingSleeper;
using orvane::fakes::ScriptedPrompter;
using testsupport::ScratchDir;
using testsupport::ServicePackBuilder;
using Kind = FirmwareUpdateEvent::Kind;

namespace {

// A file that cannot be opened gives an empty vector and no error, so callers notice a failure
// only through the contents.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An image that passes the upload's check of its kind (0: 1 MiB ".axf", 1: 3 MiB ".bin").
std::vector<uint8_t> verifiedImage(const ScratchDir& dir, int kind) {
    // The extension goes with the kind, so the name and the kind passed to AddCheckSum have to be
    // changed together.
    const std::string path = dir.file(kind == 0 ? "image.axf" : "image.bin");
    // Only 5000 bytes are written here. AddCheckSum brings the file to the full size of its kind,
    // and the file is read back after that.
    std::vector<uint8_t> start(5000);
    for (size_t i = 0; i < start.size(); ++i)
        start[i] = static_cast<uint8_t>(i * 3 + kind);
    // The bytes follow a pattern that wraps at 256: for kind 0, byte 100 is 300 - 256 = 44. Adding
    // kind makes the two images differ from their first byte on.
    ServicePackBuilder::writeBytes(path, start);
    char name[260] = {};
    // The copy stops at 259 characters and the array starts zeroed, so name is terminated even
    // when the path fills it.
    std::strncpy(name, path.c_str(), sizeof name - 1);
    const unsigned char extra[4] = {1, 2, 3, 4};
    const unsigned char checkInfo[4] = {0x02, 0x01, 0, 0};
    EXPECT_EQ(AddCheckSum(kind, name, extra, checkInfo, nullptr), 1);
    EXPECT_EQ(VerifyCheckSum(kind, name), 1);
    return readFile(name);
}

// The identity that the fake session hands out. The texts are copied without a terminator, 16 and
// 13 bytes, into an area that starts zeroed. The same three values are looked for later at other
// offsets of the settings image.
orvane::DeviceInfoArea identity() {
    orvane::DeviceInfoArea info{};
    std::memcpy(info.record(0) + 20, "SERIAL-0000-4711", 16);
    std::memcpy(info.record(0) + 180, "SITE-NORTH-03", 13);
    const uint8_t mac[6] = {0x00, 0x80, 0x91, 0xA1, 0xB2, 0xC3};
    std::memcpy(info.record(0) + 298, mac, 6);
    return info;
}

// One run of the update with fake seams, its staging folder in a scratch TMPDIR of its own.
struct UpdateRun {
    ScriptedPrompter prompter;
    RecordingSleeper sleeper;
    std::vector<FirmwareUpdateEvent> events;
    std::vector<std::string> identityReads;
    // Resetting this before a run plays a device whose information cannot be read.
    std::optional<orvane::DeviceInfoArea> identityAnswer = identity();
    ScratchDir temp{"firmware-tmp"};
    ScratchDir files{"firmware-pack"};

    // Writes the pack to a file first, because the update takes a path. Tests that need a damaged
    // or missing file call updateFile directly.
    FirmwareUpdateResult update(const std::string& ip, const ServicePackBuilder& pack) {
        const std::string path = files.file("pack.spf");
        pack.write(path);
        return updateFile(ip, path);
    }
    FirmwareUpdateResult updateFile(const std::string& ip, const std::string& path) {
        const char* before = std::getenv("TMPDIR");
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        // Afterwards before serves only to tell an unset variable from an empty one.
        const std::string saved = before ? before : "";
        ::setenv("TMPDIR", temp.str().c_str(), 1);
        FirmwareUpdateServices services{prompter, sleeper, orvane::strings(),
                                        [this](const std::string& device) {
                                            // Every request for an identity is noted before it is
                                            // answered, so a test can tell a component that needed
                                            // none from one whose answer was missing.
                                            identityReads.push_back(device);
                                            return identityAnswer;
                                        },
                                        [this](const FirmwareUpdateEvent& e) { events.push_back(e); }};
        FirmwareUpdateResult r = UpdateFirmware(ip, path, services);
        // The environment belongs to the whole process, so TMPDIR goes back to its earlier state,
        // unset included, before the next run.
        if (before)
            ::setenv("TMPDIR", saved.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        return r;
    }
    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const auto& e : events)
            out.push_back(e.kind);
        return out;
    }
};

// The upload commands the device saw, in order.
std::vector<int32_t> uploadCommands(const mfpsim::Device& d) {
    // The product query is also among the device's requests, so the verb is what separates it from
    // the uploads.
    std::vector<int32_t> out;
    for (const auto& r : d.state().requests)
        if (r.verb == XFER_UPLOAD)
            out.push_back(r.command);
    return out;
}

// Takes an address from a fleet of its own and stops that fleet, which leaves an address in the
// simulator's range with nothing answering on it.
std::string deadAddress() {
    mfpsim::Fleet scratch;
    std::string ip = scratch.add().address();
    scratch.stop();
    return ip;
}

}  // namespace

// Components given as a number get that many bytes of filler. Components 1 and 6 need verified
// images, because the upload checks those two before it sends them; FirstFailedUploadEndsTheUpdate
// shows what filler does there.
TEST(FirmwareUpdate, AllEightComponentsGoOutInOrderWithTheirTypesAndPauses) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    UpdateRun run;
    ServicePackBuilder pack;
    pack.component(0, 100)
        .component(1, verifiedImage(run.files, 0))
        .component(2, 36864)
        .component(3, 500)
        .component(4, 300)
        .component(5, 200)
        .component(6, verifiedImage(run.files, 1))
        .component(7, 3968);
    // Kept as the reference for what the device should receive, since the pack itself is read and
    // staged by the update.
    const std::vector<uint8_t> packBytes = pack.bytes();
    const FirmwareUpdateResult r = run.update(d.address(), pack);

    EXPECT_EQ(r.outcome, FirmwareUpdateOutcome::Finished);
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.sent, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Types 26, 27, 0, 25, 32, 31, 24, 19 are commands 35, 38, 4, 36, 44, 28, 33, 42.
    EXPECT_EQ(uploadCommands(d), (std::vector<int32_t>{35, 38, 4, 36, 44, 28, 33, 42}));
    // Seven pauses of 7 seconds, one after each of components 0 to 6. Component 7 adds none.
    EXPECT_EQ(run.sleeper.requests(), std::vector<unsigned>(7, 7));
    EXPECT_EQ(run.prompter.messageIds(), std::vector<uint32_t>{61493});
    // One read for the whole pack, made for component 2, the only one that is stamped.
    EXPECT_EQ(run.identityReads, std::vector<std::string>{d.address()});

    const mfpsim::DeviceState s = d.state();
    const ServicePackInfo info = ReadServicePack(packBytes.data(), packBytes.size());
    // Bit 2 is left out because its bytes change on the way; it is compared separately below. The
    // list of commands is indexed by component number, so component 3 is looked up under command
    // 36.
    for (int bit : {0, 1, 3, 4, 5, 6, 7}) {
        const auto from = packBytes.begin() + static_cast<long>(info.offsets[bit]);
        const int32_t command = std::vector<int32_t>{35, 38, 4, 36, 44, 28, 33, 42}[bit];
        EXPECT_EQ(s.kept.at(command), std::vector<uint8_t>(from, from + info.lengths[bit])) << bit;
    }
    // The settings image arrived stamped with the device's identity, the rest as in the pack.
    const std::vector<uint8_t>& settings = s.kept.at(4);
    ASSERT_EQ(settings.size(), 36864u);
    // The serial text of 16 bytes lands at 828 to 843 and the site text of 13 bytes at 33756 to
    // 33768. Fixed ranges are used, so nothing here depends on a terminator.
    EXPECT_EQ(std::string(settings.begin() + 828, settings.begin() + 844), "SERIAL-0000-4711");
    EXPECT_EQ(std::string(settings.begin() + 33756, settings.begin() + 33769), "SITE-NORTH-03");
    // The hardware address starts at byte 6, so byte 7 holds its second value, 0x80.
    EXPECT_EQ(settings[7], 0x80);
    // The same slice of the pack, stamped here with the same identity. Comparing all 36864 bytes
    // shows that the update changed nothing beyond what StampDeviceIdentity changes.
    std::vector<uint8_t> expected(packBytes.begin() + static_cast<long>(info.offsets[2]),
                                  packBytes.begin() + static_cast<long>(info.offsets[2]) + 36864);
    ASSERT_TRUE(StampDeviceIdentity(expected.data(), expected.size(), identity()));
    EXPECT_EQ(settings, expected);

    // Nothing is left of the staging files.
    EXPECT_TRUE(run.temp.entries().empty());
    // The staging name is tmp.bin. It must not turn up in the working directory either, which
    // would mean that TMPDIR was ignored.
    EXPECT_FALSE(std::filesystem::exists("tmp.bin"));
    EXPECT_EQ(run.kinds().front(), Kind::Started);
    EXPECT_EQ(run.kinds().back(), Kind::Finished);
}

// Components 0 and 7 with nothing between them: the pause follows component 0 once, and the six
// absent components add no pauses of their own.
TEST(FirmwareUpdate, ScannerFirmwareThenAmeWithOnePauseAndTheSuccessMessage) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    UpdateRun run;
    const FirmwareUpdateResult r = run.update(d.address(), ServicePackBuilder().component(0, 700).component(7, 64));
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(uploadCommands(d), (std::vector<int32_t>{35, 42}));
    EXPECT_EQ(run.sleeper.requests(), std::vector<unsigned>{7});
    ASSERT_EQ(run.prompter.messages().size(), 1u);
    EXPECT_EQ(run.prompter.messages()[0].stringId, 61493u);
    EXPECT_EQ(run.prompter.messages()[0].text, "Update was successful");
    EXPECT_EQ(run.prompter.messages()[0].icon, MessageIcon::Information);
    EXPECT_TRUE(run.identityReads.empty());
    // The indexes used below follow this order: 1 is the first Sending, 3 the Pausing and 4 the
    // second Sending.
    EXPECT_EQ(run.kinds(), (std::vector<Kind>{Kind::Started, Kind::Sending, Kind::Sent, Kind::Pausing, Kind::Sending,
                                              Kind::Sent, Kind::Finished}));
    EXPECT_EQ(run.events[0].components, 2);
    EXPECT_EQ(run.events[1].uploadType, 26u);
    EXPECT_EQ(run.events[1].stagingName, "tmp.bin");
    EXPECT_EQ(run.events[1].length, 700u);
    EXPECT_EQ(run.events[3].seconds, 7u);
    EXPECT_EQ(run.events[4].uploadType, 19u);
}

// A pack without components still counts as complete, but no success message appears. In these
// tests that message comes only when component 7 has been sent.
TEST(FirmwareUpdate, FlagsZeroPassesTheChecksAndSendsNothing) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    UpdateRun run;
    const FirmwareUpdateResult r = run.update(d.address(), ServicePackBuilder());
    EXPECT_EQ(r.outcome, FirmwareUpdateOutcome::Finished);
    EXPECT_TRUE(r.complete());
    EXPECT_TRUE(uploadCommands(d).empty());
    EXPECT_TRUE(run.prompter.messages().empty());
    EXPECT_TRUE(run.sleeper.requests().empty());
    ASSERT_EQ(d.state().requests.size(), 1u);  // the product query only
    EXPECT_EQ(d.state().requests[0].command, 31);
}

// The product check comes before any upload, so a mismatch leaves the device with no upload and
// the run with no pause. Both cases end in the same outcome; only the second line of the text
// tells them apart.
TEST(FirmwareUpdate, AnotherProductOrNoAnswerIsAProductIdError) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();  // reports 4501
    struct Case {
        std::string ip;
        uint32_t packProduct;
        std::string reported;
    };
    const std::string dead = deadAddress();
    for (const Case& c : {Case{d.address(), 4502, "the device reported product 4501."},
                          Case{dead, 4501, dead + " did not report its product."}}) {
        UpdateRun run;
        const FirmwareUpdateResult r = run.update(c.ip, ServicePackBuilder(c.packProduct).component(0, 10));
        EXPECT_EQ(r.outcome, FirmwareUpdateOutcome::ProductMismatch) << c.ip;
        // Asserted rather than expected, because messages()[0] below would read past the end of an
        // empty list.
        ASSERT_EQ(run.prompter.messages().size(), 1u);
        // The pack's product and the device's answer on a second line.
        EXPECT_EQ(run.prompter.messages()[0].text, "Product ID error!\nThis service pack is for product " +
                                                       std::to_string(c.packProduct) + "; " + c.reported);
        EXPECT_EQ(run.prompter.messages()[0].icon, MessageIcon::None);
        EXPECT_TRUE(run.sleeper.requests().empty());
    }
    EXPECT_TRUE(uploadCommands(d).empty());

    // A pack for product 0 passes the check of a device that does not answer, and then its
    // first upload fails: the transfer library's code is handed on.
    UpdateRun run;
    const FirmwareUpdateResult r = run.update(dead, ServicePackBuilder(0).component(0, 10).component(3, 10));
    EXPECT_EQ(r.outcome, FirmwareUpdateOutcome::UploadFailed);
    // Component 0 fails, so component 3 is never tried. The message belongs to the component that
    // failed: 61600 for 0, 61464 for 1, 61465 for 2 and 61852 for 7 in these tests.
    EXPECT_EQ(r.failedComponent, 0);
    EXPECT_EQ(r.error, XFER_ERR_SOCKET);
    EXPECT_EQ(run.prompter.messageIds(), std::vector<uint32_t>{61600});
    EXPECT_EQ(run.prompter.messages()[0].icon, MessageIcon::Information);
}

// Each pack is damaged in a different way, yet all must give the same outcome and message, and not
// even the product query may reach the device.
TEST(FirmwareUpdate, BadPacksAreFileFormatIncorrectBeforeTheDeviceIsAsked) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    auto changed = ServicePackBuilder().component(0, 100).bytes();
    // One bit is flipped and the pack is not sealed again, so its contents no longer match its
    // seal.
    changed[60] ^= 1;
    auto truncated = ServicePackBuilder().component(0, 100).component(7, 100).bytes();
    truncated.resize(truncated.size() - 1);
    // The last byte of component 7 is gone, and sealing after the cut makes the seal fit the
    // shorter pack. What is left to refuse is an announced length of 100 with only 99 bytes
    // present.
    ServicePackBuilder::seal(truncated);
    // Announces one byte more than the staging buffer holds, while the component's data stays at
    // 100 bytes.
    const auto oversized =
        ServicePackBuilder().component(0, 100).announce(0, FIRMWARE_STAGING_BUFFER_SIZE + 1).bytes();
    // The last two are an empty file and a file of one byte, both too short to hold a header.
    for (const auto& bytes : {changed, truncated, oversized, std::vector<uint8_t>{}, std::vector<uint8_t>{0}}) {
        UpdateRun run;
        const std::string path = run.files.file("bad.spf");
        ServicePackBuilder::writeBytes(path, bytes);
        const FirmwareUpdateResult r = run.updateFile(d.address(), path);
        EXPECT_EQ(r.outcome, FirmwareUpdateOutcome::FormatIncorrect) << bytes.size();
        ASSERT_EQ(run.prompter.messages().size(), 1u);
        EXPECT_EQ(run.prompter.messages()[0].stringId, 61504u);
        EXPECT_EQ(run.prompter.messages()[0].icon, MessageIcon::Error);
    }
    EXPECT_TRUE(d.state().requests.empty());
}

// A pack that cannot be opened is kept apart from one with bad contents: the outcome is FileError
// and the text is the system's own. No simulated device is started, as the update ends without
// one.
TEST(FirmwareUpdate, PackThatCannotBeOpenedShowsTheSystemsText) {
    UpdateRun run;
    const std::string path = run.files.file("missing.spf");
    const FirmwareUpdateResult r = run.updateFile("127.0.0.1", path);
    EXPECT_EQ(r.outcome, FirmwareUpdateOutcome::FileError);
    ASSERT_EQ(run.prompter.messages().size(), 1u);
    EXPECT_EQ(run.prompter.messages()[0].text, path + ": No such file or directory");
    EXPECT_EQ(run.prompter.messages()[0].icon, MessageIcon::Error);
}

// 36000 bytes are enough for the stamp, whose last text ends at 33769, so the identity is read and
// written first. The size is refused only by the upload, which wants 36864 here.
TEST(FirmwareUpdate, ShortSettingsImageIsStampedThenRefusedByItsType) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    UpdateRun run;
    const FirmwareUpdateResult r = run.update(d.address(), ServicePackBuilder().component(2, 36000).component(3, 10));
    EXPECT_EQ(run.identityReads.size(), 1u);
    EXPECT_EQ(r.outcome, FirmwareUpdateOutcome::UploadFailed);
    EXPECT_EQ(r.failedComponent, 2);
    EXPECT_EQ(r.error, XFER_ERR_FILE);
    EXPECT_EQ(run.prompter.messageIds(), std::vector<uint32_t>{61465});
    EXPECT_EQ(run.prompter.messages()[0].text, "Update Firmware failed");
    EXPECT_TRUE(uploadCommands(d).empty());  // refused before connecting; component 3 never goes
    EXPECT_TRUE(run.sleeper.requests().empty());
    EXPECT_TRUE(run.temp.entries().empty());
}

// A skipped component does not stop the update or change the outcome, so a caller has to ask
// complete() or look at skipped to learn that something was left out.
TEST(FirmwareUpdate, MissingDeviceInformationLeavesComponentTwoOutSilently) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    UpdateRun run;
    run.identityAnswer.reset();
    const FirmwareUpdateResult r = run.update(d.address(), ServicePackBuilder().component(2, 36864).component(3, 10));
    EXPECT_EQ(r.outcome, FirmwareUpdateOutcome::Finished);
    EXPECT_FALSE(r.complete());
    EXPECT_EQ(r.skipped, std::vector<int>{2});
    EXPECT_EQ(r.sent, std::vector<int>{3});
    EXPECT_EQ(uploadCommands(d), std::vector<int32_t>{36});
    // The pause follows component 2 even though it was skipped, and another follows component 3
    // although nothing comes after it.
    EXPECT_EQ(run.sleeper.requests(), (std::vector<unsigned>{7, 7}));
    EXPECT_TRUE(run.prompter.messages().empty());
}

// The components sent before the failure stay listed in sent, the ones after it are not tried, and
// the failing one adds no pause.
TEST(FirmwareUpdate, FirstFailedUploadEndsTheUpdate) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    // Component 1 is no verified image: its check fails before anything is sent.
    UpdateRun run;
    // 1048576 bytes is the 1 MiB that component 1 should have, so the failure comes from the
    // missing checksum and not from the size.
    FirmwareUpdateResult r =
        run.update(d.address(), ServicePackBuilder().component(0, 10).component(1, 1048576).component(3, 10));
    EXPECT_EQ(r.sent, std::vector<int>{0});
    EXPECT_EQ(r.failedComponent, 1);
    EXPECT_EQ(r.error, XFER_ERR_CHECKSUM);
    EXPECT_EQ(run.prompter.messageIds(), std::vector<uint32_t>{61464});
    EXPECT_EQ(uploadCommands(d), std::vector<int32_t>{35});
    EXPECT_EQ(run.sleeper.requests(), std::vector<unsigned>{7});

    // A device that reports a status after the data: that status is the error handed on.
    d.update([](mfpsim::DeviceState& s) { s.faults.finalStatus = 9; });
    UpdateRun second;
    r = second.update(d.address(), ServicePackBuilder().component(7, 10));
    // The data has gone out by the time the status arrives, so an upload counts as sent only once
    // the device's closing status is good.
    EXPECT_EQ(r.error, 9);
    EXPECT_EQ(second.prompter.messageIds(), std::vector<uint32_t>{61852});
}

// With the identity callback left empty, the update opens a management session to the device
// itself. The device's values are set here and must come back out of the uploaded image.
TEST(FirmwareUpdate, SettingsImageIsStampedFromTheManagementSessionByDefault) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState initial;
    initial.identity1 = "SN41000077";
    initial.identity2 = "REV-C";
    initial.mac = "0080A1B2C3D4";
    mfpsim::Device& d = fleet.add(initial);
    ScratchDir files;
    const std::string path = files.file("pack.spf");
    ServicePackBuilder().component(2, 36864).write(path);

    ScriptedPrompter prompter;
    RecordingSleeper sleeper;
    FirmwareUpdateServices services{prompter, sleeper, orvane::strings(), {}, {}};  // the blocking session
    const FirmwareUpdateResult r = UpdateFirmware(d.address(), path, services);
    EXPECT_TRUE(r.complete()) << r.detail;
    // Exactly one session, so the identity is not fetched a second time for the same image.
    EXPECT_EQ(d.state().sessions.size(), 1u);
    const std::vector<uint8_t> settings = d.state().kept.at(4);
    // Read up to the first zero byte, so this also needs the rest of the field after the text to
    // be zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings.data()) + 828), "SN41000077");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings.data()) + 33756), "REV-C");
    // The twelve hexadecimal digits of mac become six bytes at 6 to 11: "0080A1B2C3D4" gives 00 80
    // A1 B2 C3 D4.
    EXPECT_EQ(std::vector<uint8_t>(settings.begin() + 6, settings.begin() + 12),
              (std::vector<uint8_t>{0x00, 0x80, 0xA1, 0xB2, 0xC3, 0xD4}));
    // A lone component 2 is still followed by a pause.
    EXPECT_EQ(sleeper.requests(), std::vector<unsigned>{7});
    EXPECT_TRUE(prompter.messages().empty());

    // A device that refuses the session: the session says so, component 2 is left out and the
    // update goes on.
    d.update([](mfpsim::DeviceState& s) {
        s.sessionFaults.refuseStep = 1;
        // The image from the first run is still stored under command 4. Without clearing it, the
        // count below would be 1 even when component 2 is left out.
        s.kept.clear();
    });
    ServicePackBuilder().component(2, 36864).component(7, 10).write(path);
    ScriptedPrompter second;
    FirmwareUpdateServices again{second, sleeper, orvane::strings(), {}, {}};
    const FirmwareUpdateResult refused = UpdateFirmware(d.address(), path, again);
    EXPECT_EQ(refused.skipped, std::vector<int>{2});
    EXPECT_EQ(refused.sent, std::vector<int>{7});
    EXPECT_EQ(d.state().kept.count(4), 0u);
    // Component 7 was sent, so the success message appears although component 2 was skipped. The
    // skip shows only in the result.
    EXPECT_EQ(second.messageIds(), std::vector<uint32_t>{61493});
}
