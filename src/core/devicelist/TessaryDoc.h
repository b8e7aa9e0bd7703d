// The single document: the ordered list of device records, owned for the whole run, loaded
// from "CrvdDevLst.nx" at start and written back at exit. The order is the display order
// and numbers the dynamic import commands.
//
// The list is changed on the user-interface thread only. Other threads (the refresh askers)
// take Snapshot(), a copy of the list made under the document's lock; the records it holds
// stay alive as long as the copy does.
#pragma once

#include "core/devicelist/Corvid.h"
#include "core/devicelist/DeviceListFile.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {

struct DocumentLoad {
    enum Status {
        NoFile,          // nothing at the path: an empty list, nothing to report
        Loaded,          // the file's records
        WrongSignature,  // not a device list: an empty list, nothing to report; replaced at exit
        Failed,          // the failed-open message (message) is to be shown; an empty list
    };
    Status status = NoFile;
    std::string path;
    std::string reason;  // with Failed
};

struct DocumentSave {
    bool ok = true;
    std::string path;
    std::string error;  // with !ok: the failed-save message is to be shown
};

class CTessaryDoc {
public:
    uint32_t m_dwSignature = DEVICE_LIST_SIGNATURE;

    // The path of the device list in an installation folder ("." when the folder is empty).
    static std::string DeviceListPath(const std::string& installFolder);

    // Empties the list, then loads the file of the folder if one exists.
    DocumentLoad OnNewDocument(const std::string& installFolder);
    // Writes the whole list (through a temporary file), then empties the list.
    DocumentSave OnCloseDocument(const std::string& installFolder);
    // Writes the whole list and keeps it.
    DocumentSave Save(const std::string& installFolder) const;
    // Removes every record, head first.
    void DeleteContents();

    // The list itself: user-interface thread only.
    const std::vector<CorvidPtr>& List() const { return m_deviceList; }
    size_t Count() const { return m_deviceList.size(); }
    void Append(CorvidPtr record);
    // Removes the record from the list; false when it is not in it.
    bool Remove(const CCorvid* record);
    // The first record whose address equals ip exactly.
    CorvidPtr FindRecordByIP(const std::string& ip) const;
    // 0-based position of a record in the list, or -1.
    int PositionOf(const CCorvid* record) const;
    bool Contains(const CCorvid* record) const { return PositionOf(record) >= 0; }

    // A copy of the list for any thread.
    std::vector<CorvidPtr> Snapshot() const;

private:
    mutable std::mutex m_mutex;  // held while the list changes and while a copy is taken
    std::vector<CorvidPtr> m_deviceList;
};

}  // namespace orvane
