#include "core/devicelist/TessaryDoc.h"

#include "core/AtomicFile.h"
#include "core/devicelist/InstallPath.h"
#include "core/devicelist/OfflineChoices.h"
#include "core/devicelist/StandardPrinters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orvane {

namespace {

// The desktop's write at exit waits this long for a command that changes the list meanwhile;
// then it writes all the same (the file is replaced whole either way).
constexpr unsigned kCloseLockWaitMs = 10000;

std::string leadingBytes(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", static_cast<unsigned char>(bytes[i]));
        out += hex;
    }
    return out;
}

// Without the user's key nothing new can be sealed; what was read sealed is kept as it was.
class NoSealer : public SecretSealer {
public:
    std::optional<std::string> seal(const SecretText&, std::string* error) override {
        if (error)
            *error = "no key to seal it with";
        return std::nullopt;
    }
    std::optional<SecretText> open(const std::string&) override { return std::nullopt; }
    size_t sealedLength(size_t n) const override { return n; }
};

}  // namespace

std::string CTessaryDoc::DeviceListPath(const std::string& installFolder) {
    return InstallFile(installFolder, DEVICE_LIST_FILE_NAME);
}

std::string CTessaryDoc::StandardPrintersPath(const std::string& installFolder) {
    return InstallFile(installFolder, STANDARD_PRINTERS_FILE_NAME);
}

DocumentLoad CTessaryDoc::OnNewDocument(const std::string& installFolder, SettingsStore* choices) {
    DocumentLoad load = LoadDeviceList(installFolder, choices);
    // The standard printers join the list at their places, whatever became of the list itself.
    load.standardPath = StandardPrintersPath(installFolder);
    m_bStandardLoadFailed = false;
    StandardPrintersRead standard = ReadStandardPrintersFile(load.standardPath, m_sealer);
    if (!standard.ok) {
        m_bStandardLoadFailed = true;
        load.standardReason = standard.error;
        return load;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const StandardPrinterEntry& e : standard.printers) {
        if (std::any_of(m_deviceList.begin(), m_deviceList.end(),
                        [&](const CorvidPtr& r) { return r->GetIPAddress() == e.ip; }))
            continue;  // the address is one of the system's own devices: that one stays
        const size_t at = std::min(e.position, m_deviceList.size());
        m_deviceList.insert(m_deviceList.begin() + static_cast<long>(at), StandardPrinterRecord(e));
    }
    return load;
}

DocumentLoad CTessaryDoc::LoadDeviceList(const std::string& installFolder, SettingsStore* choices) {
    DeleteContents();
    m_bLoadFailed = false;
    DocumentLoad load;
    load.path = DeviceListPath(installFolder);
    struct stat st {};
    const bool found = ::stat(load.path.c_str(), &st) == 0;
    if (!found && errno == ENOENT) {
        load.status = DocumentLoad::NoFile;
        return load;
    }
    // Whatever cannot be read is kept as it is: a list written over it would lose its devices.
    m_bLoadFailed = true;
    load.status = DocumentLoad::Failed;
    if (!found || ::access(load.path.c_str(), R_OK) != 0) {
        load.reason = std::strerror(errno);
        return load;
    }
    if (!S_ISREG(st.st_mode)) {
        // A folder or a pipe in its place: never opened (a pipe would hold the read up).
        load.reason = S_ISDIR(st.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
        return load;
    }
    std::string bytes;
    if (!ReadWholeFile(load.path, bytes, nullptr, &load.reason))
        return load;
    DeviceListReadResult read =
        ReadDeviceListFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    switch (read.status) {
    case DeviceListReadResult::WrongSignature:
        m_dwSignature = DEVICE_LIST_SIGNATURE;
        load.reason = "it is not a device list (it begins with " + leadingBytes(bytes) + ", not 62 00 63 00)";
        return load;
    case DeviceListReadResult::Unreadable: load.reason = read.reason; return load;
    case DeviceListReadResult::Read:
        break;
    }
    m_bLoadFailed = false;
    // A pass state belongs to the run that wrote it: a record saved while a pass had claimed
    // it would otherwise be passed over by the first refresh of this run.
    for (const CorvidPtr& r : read.records)
        r->m_nPollState = POLL_STATE_WAITING;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceList = std::move(read.records);
    }
    if (choices)
        ApplyOfflineChoices(m_deviceList, ReadOfflineChoices(*choices));
    load.status = DocumentLoad::Loaded;
    return load;
}

DocumentSave CTessaryDoc::Save(const std::string& installFolder, SettingsStore* choices) const {
    DocumentSave save;
    save.path = DeviceListPath(installFolder);
    struct stat st {};
    if (m_bLoadFailed && !(::stat(save.path.c_str(), &st) != 0 && errno == ENOENT)) {
        save.ok = false;
        save.refused = true;
        save.error = "it could not be read when the list was loaded, and is left as it is";
        return save;
    }
    const std::vector<CorvidPtr> records = Snapshot();
    std::vector<CorvidPtr> own;
    std::vector<StandardPrinterEntry> standard;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i]->GetKind() == DeviceKind::Mfp)
            own.push_back(records[i]);
        else
            standard.push_back(StandardPrinterOf(*records[i], i));
    }
    const std::vector<uint8_t> bytes = WriteDeviceListFile(m_dwSignature, own);
    save.ok = WriteFileAtomically(save.path, std::string(bytes.begin(), bytes.end()), &save.error);
    if (save.ok && !m_bStandardLoadFailed) {
        const std::string standardPath = StandardPrintersPath(installFolder);
        std::string why;
        NoSealer none;
        if (!WriteStandardPrintersFile(standardPath, standard, m_sealer ? *m_sealer : none, &why)) {
            save.ok = false;
            save.error = why;
        }
    }
    if (save.ok && choices && !WriteOfflineChoices(*choices, own)) {
        save.ok = false;
        save.error = "the devices' off-line choices cannot be written to the settings";
    }
    return save;
}

DocumentSave CTessaryDoc::OnCloseDocument(const std::string& installFolder, SettingsStore* choices) {
    DocumentSave save;
    {
        InstallFolderLock lock(installFolder, kCloseLockWaitMs);
        save = Save(installFolder, choices);
    }
    DeleteContents();
    return save;
}

void CTessaryDoc::DeleteContents() {
    std::vector<CorvidPtr> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        gone.swap(m_deviceList);
    }
    // Head first, outside the lock: a record still used by a pass lives on in its copy.
    for (CorvidPtr& r : gone)
        r.reset();
}

void CTessaryDoc::Append(CorvidPtr record) {
    // Growing the vector can move its storage, which must not happen while another thread copies
    // it in Snapshot.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceList.push_back(std::move(record));
}

bool CTessaryDoc::Remove(const CCorvid* record) {
    // Declared before the lock and therefore destroyed after it: if this is the last reference,
    // the record goes once the mutex is free again.
    CorvidPtr gone;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_deviceList.begin(), m_deviceList.end(),
                           [record](const CorvidPtr& r) { return r.get() == record; });
    if (it == m_deviceList.end())
        return false;
    gone = std::move(*it);
    m_deviceList.erase(it);
    return true;
}

CorvidPtr CTessaryDoc::FindRecordByIP(const std::string& ip) const {
    for (const CorvidPtr& r : m_deviceList)
        if (r->GetIPAddress() == ip)
            return r;
    return nullptr;
}

int CTessaryDoc::PositionOf(const CCorvid* record) const {
    for (size_t i = 0; i < m_deviceList.size(); ++i)
        if (m_deviceList[i].get() == record)
            return static_cast<int>(i);
    return -1;
}

std::vector<CorvidPtr> CTessaryDoc::Snapshot() const {
    // Copies the pointers, not the records: order and membership are fixed for the caller, but
    // later changes to a record show through.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceList;
}

}  // namespace orvane
