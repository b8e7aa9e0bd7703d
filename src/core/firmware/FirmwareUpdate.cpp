#include "core/firmware/FirmwareUpdate.h"

#include "core/session/DeviceWrites.h"
#include "core/IPAddress.h"
#include "core/DeviceProblem.h"

#include "core/PrivateTempFolder.h"
#include "core/session/SessionContext.h"
#include "core/session/SessionRunner.h"
#include "devxfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace orvane::firmware {

namespace {

constexpr unsigned kPauseSeconds = 7;
constexpr uint32_t kBusyText = 61562;  // the session's busy text, when it is shown as a message

// Settings-image places of the stamp (first settings record; the second follows at +32,768).
constexpr size_t kHeaderSum = 0;
// Both sum ranges include their last byte and begin just after their own four-byte sum field, so a
// stored sum never counts itself. The MAC at 6 lies in the header range, the identities at 828 and
// 988 in the record range.
constexpr size_t kHeaderSumFirst = 4;
constexpr size_t kHeaderSumLast = 99;
constexpr size_t kMac = 6;
constexpr size_t kRecordSum = 808;
constexpr size_t kRecordSumFirst = 812;
constexpr size_t kRecordSumLast = 1039;
constexpr size_t kFirstIdentity = 828;
constexpr size_t kSecondIdentity = 988;

// The longest range used here, 812 to 1039, has 228 bytes and so reaches at most 58,140, far from
// overflowing.
uint32_t sumBytes(const uint8_t* image, size_t first, size_t last) {
    uint32_t sum = 0;
    for (size_t i = first; i <= last; ++i)
        sum += image[i];
    return sum;
}

// Writes the high byte first whatever the byte order of the host: 300 becomes 00 00 01 2C.
void putBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

class Update {
public:
    Update(const std::string& ip, FirmwareUpdateServices& services) : m_ip(ip), m_s(services) {}

    FirmwareUpdateResult run(const std::string& packPath) {
        std::string error;
        std::unique_ptr<FILE, int (*)(FILE*)> pack(OpenRegularFile(packPath, &error), std::fclose);
        if (!pack)
            return fileError(packPath, error);
        std::optional<ServicePackInfo> info = ReadServicePackFrom(pack.get(), &error);
        if (!info)
            return fileError(packPath, error);
        m_r.pack = *info;
        if (!info->usable()) {
            m_r.detail = info->checkOk ? DescribeLayout(*info) : std::string();
            return end(FirmwareUpdateOutcome::FormatIncorrect, IDS_FILE_FORMAT_INCORRECT, MessageIcon::Error);
        }
        // A text that is no strict address is never handed to the transfer library (it would read
        // "1.2.3" as another device's address): no product answers there.
        if (!IsIPText(m_ip) || !GetProductID(m_ip.c_str(), &m_r.deviceProductId))
            m_r.deviceProductId = 0;
        if (static_cast<uint32_t>(m_r.deviceProductId) != info->productId) {
            // Which product the pack is for, and what the device said, under the message.
            const std::string packProduct = std::to_string(info->productId);
            const std::string detail =
                m_r.deviceProductId
                    ? FillText(m_s.strings.text(IDS_PACK_FOR_OTHER_PRODUCT),
                               {packProduct, std::to_string(m_r.deviceProductId)})
                    : FillText(m_s.strings.text(IDS_PRODUCT_NOT_REPORTED), {packProduct, m_ip});
            m_s.prompter.message(0, std::string(TEXT_PRODUCT_ID_ERROR) + "\n" + detail, MessageIcon::None,
                                 MessageButtons::Ok);
            m_r.outcome = FirmwareUpdateOutcome::ProductMismatch;
            return m_r;
        }

        std::optional<PrivateTempFolder> staging = PrivateTempFolder::create(&error);
        if (!staging) {
            m_r.detail = error;
            m_s.prompter.message(0, error, MessageIcon::Error, MessageButtons::Ok);
            m_r.outcome = FirmwareUpdateOutcome::NoStaging;
            return m_r;
        }
        std::vector<uint8_t> buffer(FIRMWARE_STAGING_BUFFER_SIZE);
        // The components are one write: once the first has gone, an interrupt waits for the last.
        DeviceWriteScope scope(m_ip, "firmware");
        if (!scope.begun()) {
            m_r.outcome = FirmwareUpdateOutcome::Interrupted;
            return m_r;
        }
        m_scope = &scope;
        for (const FirmwareComponent& c : g_firmwareComponents)
            if (info->present(c.bit))
                scope.noteSection(sectionName(c), WriteSection::NotSent);
        notify(FirmwareUpdateEvent::Kind::Started, nullptr, 0, 0, presentComponents(*info));
        m_r.outcome = FirmwareUpdateOutcome::Finished;
        for (const FirmwareComponent& c : g_firmwareComponents) {
            if (!info->present(c.bit))
                continue;
            if (!sendComponent(c, pack.get(), *staging, buffer))
                break;
        }
        notify(FirmwareUpdateEvent::Kind::Finished);
        m_scope = nullptr;
        return m_r;
    }

private:
    static std::string sectionName(const FirmwareComponent& c) { return "component " + std::to_string(c.bit); }

    // False when the update ends here.
    bool sendComponent(const FirmwareComponent& c, FILE* pack, const PrivateTempFolder& staging,
                       std::vector<uint8_t>& buffer) {
        const uint32_t length = m_r.pack.lengths[c.bit];
        errno = 0;
        if (std::fseek(pack, static_cast<long>(m_r.pack.offsets[c.bit]), SEEK_SET) != 0 ||
            std::fread(buffer.data(), 1, length, pack) != length)
            return failed(c, XFER_ERR_FILE, std::strerror(errno ? errno : EIO));

        bool send = true;
        if (c.bit == FIRMWARE_SETTINGS_COMPONENT) {
            notify(FirmwareUpdateEvent::Kind::ReadingIdentity, &c, length);
            const std::optional<DeviceInfoArea> identity =
                m_s.readDeviceInfo ? m_s.readDeviceInfo(m_ip) : readIdentityThroughSession(c);
            if (identity) {
                StampDeviceIdentity(buffer.data(), buffer.size(), *identity);
            } else {
                // The session has already told the user what went wrong; this component is left out.
                send = false;
                m_r.skipped.push_back(c.bit);
                notify(FirmwareUpdateEvent::Kind::IdentityMissing, &c, length);
            }
        }
        if (send) {
            notify(FirmwareUpdateEvent::Kind::Sending, &c, length);
            const std::string path = staging.file(c.stagingName);
            std::string error;
            if (!WriteWholeFile(path, buffer.data(), length, &error))
                return failed(c, XFER_ERR_FILE, error);
            int code = 0;
            m_scope->noteSection(sectionName(c), WriteSection::Unanswered);
            const int ok = UpLoad(m_ip.c_str(), c.uploadType, path.c_str(), &code);
            // A device that could not be reached or stopped answering is named as such.
            const std::string why = ok ? std::string() : DeviceProblemReason(m_ip, NoteTransferOutcome(), m_s.strings);
            ::unlink(path.c_str());
            if (!ok) {
                const bool answered = code != XFER_ERR_SOCKET && code != XFER_ERR_TIMEOUT;
                m_scope->noteSection(sectionName(c), answered ? WriteSection::Refused : WriteSection::Unanswered);
                return failed(c, code, why);
            }
            m_scope->noteSection(sectionName(c), WriteSection::Acknowledged);
            m_r.sent.push_back(c.bit);
            notify(FirmwareUpdateEvent::Kind::Sent, &c, length);
        }
        if (c.bit == FIRMWARE_LAST_COMPONENT) {
            if (send)
                m_s.prompter.message(IDS_UPDATE_SUCCESSFUL, m_s.strings.text(IDS_UPDATE_SUCCESSFUL),
                                     MessageIcon::Information, MessageButtons::Ok);
        } else {
            notify(FirmwareUpdateEvent::Kind::Pausing, &c, 0, kPauseSeconds);
            m_s.sleeper.sleepSeconds(kPauseSeconds);
        }
        return true;
    }

    // Operation 0 on this thread, not quiet: the product check and its message, the retry
    // question, the exchange; its progress goes to the observer as this component's Session events.
    std::optional<DeviceInfoArea> readIdentityThroughSession(const FirmwareComponent& c) {
        class Lines : public ProgressSink {
        public:
            Lines(Update& update, const FirmwareComponent& c) : m_update(update), m_c(c) {}
            void post(const ProgressEvent& event) override {
                const std::string text = SessionProgressText(event, m_update.m_s.strings);
                if (event.stage == ProgressStage::Busy)
                    busy = text;
                m_update.notify(FirmwareUpdateEvent::Kind::Session, &m_c, 0, 0, 0, text);
            }
            std::string busy;  // the busy text the session ended in, if it did

        private:
            Update& m_update;
            const FirmwareComponent& m_c;
        };
        auto session = std::make_unique<SessionContext>();
        session->deviceAddress = m_ip;
        session->port = SESSION_PORT;
        session->operation = SESSION_OP_GET_DEVICE_INFO;
        Lines lines(*this, c);
        SessionServices services;
        services.prompter = &m_s.prompter;
        services.sleeper = &m_s.sleeper;
        services.strings = &m_s.strings;
        services.progress = &lines;
        services.checkDevice = m_s.checkDevice;
        if (RunSession(*session, services).completed)
            return session->deviceInfo;
        if (m_s.showSessionBusy && !lines.busy.empty())
            m_s.prompter.message(kBusyText, lines.busy, MessageIcon::None, MessageButtons::Ok);
        return std::nullopt;
    }

    bool failed(const FirmwareComponent& c, int code, const std::string& detail) {
        m_r.outcome = FirmwareUpdateOutcome::UploadFailed;
        m_r.failedComponent = c.bit;
        m_r.error = code;
        m_r.detail = detail;
        const std::string text = m_s.strings.text(c.failureMessage);
        m_s.prompter.message(c.failureMessage, detail.empty() ? text : text + "\n" + detail, MessageIcon::Information,
                             MessageButtons::Ok);
        return false;
    }

    FirmwareUpdateResult fileError(const std::string& path, const std::string& text) {
        m_r.detail = text;
        m_s.prompter.message(0, path + ": " + text, MessageIcon::Error, MessageButtons::Ok);
        m_r.outcome = FirmwareUpdateOutcome::FileError;
        return m_r;
    }

    FirmwareUpdateResult end(FirmwareUpdateOutcome outcome, uint32_t id, MessageIcon icon) {
        m_s.prompter.message(id, m_s.strings.text(id), icon, MessageButtons::Ok);
        m_r.outcome = outcome;
        return m_r;
    }

    static int presentComponents(const ServicePackInfo& info) {
        int n = 0;
        for (int bit = 0; bit < SERVICE_PACK_COMPONENTS; ++bit)
            n += info.present(bit) ? 1 : 0;
        return n;
    }

    void notify(FirmwareUpdateEvent::Kind kind, const FirmwareComponent* c = nullptr, uint32_t length = 0,
                unsigned seconds = 0, int components = 0, const std::string& text = {}) {
        if (!m_s.observer)
            return;
        FirmwareUpdateEvent e;
        e.kind = kind;
        if (c) {
            e.component = c->bit;
            e.uploadType = c->uploadType;
            e.stagingName = c->stagingName;
        }
        e.length = length;
        e.seconds = seconds;
        e.components = components;
        e.text = text;
        m_s.observer(e);
    }

    const std::string m_ip;
    FirmwareUpdateServices& m_s;
    FirmwareUpdateResult m_r;
    DeviceWriteScope* m_scope = nullptr;  // the update's write while its components go
};

}  // namespace

// A null or too small image is refused before any byte changes. Otherwise the identity from the
// first device record goes into both settings records, while the MAC and the header sum go into
// the first alone.
bool StampDeviceIdentity(uint8_t* image, size_t size, const DeviceInfoArea& info) {
    if (!image || size < STAMP_IMAGE_MIN_SIZE)
        return false;
    const uint8_t* record = info.record(0);
    const uint8_t* first = record + DeviceInfoRecord::kIdentity1;
    const uint8_t* second = record + DeviceInfoRecord::kIdentity2;
    std::memcpy(image + STAMP_SECOND_COPY + kFirstIdentity, first, STAMP_IDENTITY_LENGTH);
    std::memcpy(image + STAMP_SECOND_COPY + kSecondIdentity, second, STAMP_IDENTITY_LENGTH);
    std::memcpy(image + kMac, record + DeviceInfoRecord::kMac, DeviceInfoRecord::kMacWidth);
    // Must follow the copy of the MAC, which is part of the summed bytes.
    putBE32(image + kHeaderSum, sumBytes(image, kHeaderSumFirst, kHeaderSumLast));
    std::memcpy(image + kFirstIdentity, first, STAMP_IDENTITY_LENGTH);
    std::memcpy(image + kSecondIdentity, second, STAMP_IDENTITY_LENGTH);
    // Taken after both identities are in place, since they lie in the range. The sum of the first
    // record is stored in both, which relies on the two holding the same bytes from 812 to 1039.
    const uint32_t recordSum = sumBytes(image, kRecordSumFirst, kRecordSumLast);
    putBE32(image + kRecordSum, recordSum);
    putBE32(image + STAMP_SECOND_COPY + kRecordSum, recordSum);
    return true;
}

std::string FirmwareProgressText(const FirmwareUpdateEvent& e) {
    using Kind = FirmwareUpdateEvent::Kind;
    if (e.component < 0 || e.component >= SERVICE_PACK_COMPONENTS) {
        if (e.kind == Kind::Pausing)
            return "Waiting " + std::to_string(e.seconds) + " seconds before the next component...";
        return {};
    }
    const std::string component =
        "component " + std::to_string(e.component) + ", " + g_firmwareComponents[e.component].description;
    switch (e.kind) {
    case Kind::Sending: return "Sending " + component + " (" + std::to_string(e.length) + " bytes)...";
    case Kind::ReadingIdentity: return "Reading the device information for " + component + "...";
    case Kind::Session: return e.text;
    case Kind::IdentityMissing: return "Left out " + component + ": the device information could not be read";
    case Kind::Sent: return "Sent " + component;
    case Kind::Pausing:
        return "Sent " + component + "; waiting " + std::to_string(e.seconds) + " seconds before the next component...";
    case Kind::Started:
    case Kind::Finished: break;
    }
    return {};
}

std::optional<std::string> ChooseServicePack(Prompter& prompter, const StringTable& strings) {
    FileChoice choice;
    choice.title = strings.text(IDS_SELECT_FIRMWARE_FILE);
    // The part before the bar is the label the user reads, the part after it the pattern that
    // files must match.
    choice.filter = strings.text(IDS_SERVICE_PACK_FILTER) + "|*.spf";
    return prompter.chooseFile(choice);
}

FirmwareUpdateResult UpdateFirmware(const std::string& ip, const std::string& packPath,
                                    FirmwareUpdateServices& services) {
    // A new object for each call keeps the results of separate updates apart.
    return Update(ip, services).run(packPath);
}

}  // namespace orvane::firmware
