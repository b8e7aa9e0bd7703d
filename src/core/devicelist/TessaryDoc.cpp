#include "core/devicelist/TessaryDoc.h"

#include "core/AtomicFile.h"
#include "core/devicelist/InstallPath.h"
#include "core/devicelist/OfflineChoices.h"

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

}  // namespace

std::string CTessaryDoc::DeviceListPath(const std::string& installFolder) {
    return InstallFile(installFolder, DEVICE_LIST_FILE_NAME);
}

DocumentLoad CTessaryDoc::OnNewDocument(const std::string& installFolder, SettingsStore* choices) {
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
    const std::vector<uint8_t> bytes = WriteDeviceListFile(m_dwSignature, records);
    save.ok = WriteFileAtomically(save.path, std::string(bytes.begin(), bytes.end()), &save.error);
    if (save.ok && choices && !WriteOfflineChoices(*choices, records)) {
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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceList.push_back(std::move(record));
}

bool CTessaryDoc::Remove(const CCorvid* record) {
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
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceList;
}

}  // namespace orvane
