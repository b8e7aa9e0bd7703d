/*
 * Keeps the device list as one vector behind a mutex and moves it to and from its file. Loading
 * empties the list, decodes the file into separate records and puts them in place only once all
 * were read. Saving works from a Snapshot, so no disk write happens under the lock. Lookups by
 * address or pointer take no lock, because they belong to the one thread that changes the list.
 */
#include "core/devicelist/TessaryDoc.h"

#include "core/AtomicFile.h"
#include "core/devicelist/InstallPath.h"

#include <sys/stat.h>

#include <algorithm>

namespace orvane {

std::string CTessaryDoc::DeviceListPath(const std::string& installFolder) {
    return InstallFile(installFolder, DEVICE_LIST_FILE_NAME);
}

DocumentLoad CTessaryDoc::OnNewDocument(const std::string& installFolder) {
    DeleteContents();
    DocumentLoad load;
    load.path = DeviceListPath(installFolder);
    struct stat st {};
    // Asked first so that a path with nothing there ends as NoFile, while a file that exists but
    // cannot be read ends as Failed with a reason to show.
    if (::stat(load.path.c_str(), &st) != 0) {
        load.status = DocumentLoad::NoFile;
        return load;
    }
    std::string bytes;
    if (!ReadWholeFile(load.path, bytes, nullptr, &load.reason)) {
        load.status = DocumentLoad::Failed;
        return load;
    }
    DeviceListReadResult read =
        ReadDeviceListFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    switch (read.status) {
    case DeviceListReadResult::WrongSignature:
        // Save hands this value to the writer, so the file that replaces the foreign one gets the
        // device list signature.
        m_dwSignature = DEVICE_LIST_SIGNATURE;
        load.status = DocumentLoad::WrongSignature;
        return load;
    case DeviceListReadResult::Unreadable:
        load.status = DocumentLoad::Failed;
        load.reason = read.reason;
        return load;
    case DeviceListReadResult::Read:
        break;
    }
    // A pass state belongs to the run that wrote it: a record saved while a pass had claimed
    // it would otherwise be passed over by the first refresh of this run.
    for (const CorvidPtr& r : read.records)
        r->m_nPollState = POLL_STATE_WAITING;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceList = std::move(read.records);
    }
    load.status = DocumentLoad::Loaded;
    return load;
}

DocumentSave CTessaryDoc::Save(const std::string& installFolder) const {
    DocumentSave save;
    save.path = DeviceListPath(installFolder);
    const std::vector<uint8_t> bytes = WriteDeviceListFile(m_dwSignature, Snapshot());
    save.ok = WriteFileAtomically(save.path, std::string(bytes.begin(), bytes.end()), &save.error);
    return save;
}

DocumentSave CTessaryDoc::OnCloseDocument(const std::string& installFolder) {
    DocumentSave save = Save(installFolder);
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
