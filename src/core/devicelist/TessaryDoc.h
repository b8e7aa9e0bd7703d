// The single document: the ordered list of device records, owned for the whole run, loaded
// from "CrvdDevLst.nx" at start and written back at exit. The order is the display order
// and numbers the dynamic import commands.
//
// The list is changed on the user-interface thread only. Other threads (the refresh askers)
// take Snapshot(), a copy of the list made under the document's lock; the records it holds
// stay alive as long as the copy does.
#pragma once

#include "core/Services.h"
#include "core/devicelist/Corvid.h"
#include "core/devicelist/DeviceListFile.h"
#include "core/Secrets.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {

struct DocumentLoad {
    enum Status {
        NoFile,  // nothing at the path: an empty list, nothing to report
        Loaded,  // the file's records
        // A file that cannot be read as a device list (damaged, of another kind, a folder, not
        // readable): an empty list and the failed-open message; the file is never written over.
        Failed,
    };
    Status status = NoFile;
    std::string path;
    std::string reason;  // with Failed
    // The standard printers' file beside it (StandardPrinters.h): a file that cannot be read
    // leaves them out, says why here, and is never written over; the device list loads all the
    // same.
    std::string standardPath;
    std::string standardReason;
};

struct DocumentSave {
    bool ok = true;
    std::string path;
    std::string error;     // with !ok: the failed-save message is to be shown
    bool refused = false;  // with !ok: the file could not be read at the load and is left as it is
};

class CTessaryDoc {
public:
    uint32_t m_dwSignature = DEVICE_LIST_SIGNATURE;

    // The path of the device list in an installation folder ("." when the folder is empty).
    static std::string DeviceListPath(const std::string& installFolder);
    // The path of the standard printers' file beside it.
    static std::string StandardPrintersPath(const std::string& installFolder);

    // The seal of the standard printers' secrets. Without one, their sealed texts are kept as
    // they were read, and none can be added.
    void SetSealer(SecretSealer* sealer) { m_sealer = sealer; }

    // Empties the list, then loads the file of the folder if one exists. With choices, the
    // off-line choices kept there are applied to the records (core/devicelist/OfflineChoices.h).
    DocumentLoad OnNewDocument(const std::string& installFolder, SettingsStore* choices = nullptr);
    // Writes the whole list (through a temporary file) and the choices, with the installation
    // folder locked, then empties the list.
    DocumentSave OnCloseDocument(const std::string& installFolder, SettingsStore* choices = nullptr);
    // Writes the whole list, then (when the file is written) the records' off-line choices,
    // and keeps the list. Nothing is written over a file that the last load could not read,
    // unless that file has gone meanwhile. The system's own devices go to "CrvdDevLst.nx",
    // exactly as it has always held them; the standard printers, each with its place in the
    // list, to the file beside it (removed when there are none).
    DocumentSave Save(const std::string& installFolder, SettingsStore* choices = nullptr) const;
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
    DocumentLoad LoadDeviceList(const std::string& installFolder, SettingsStore* choices);

    mutable std::mutex m_mutex;  // held while the list changes and while a copy is taken
    std::vector<CorvidPtr> m_deviceList;
    bool m_bLoadFailed = false;  // the last load found a file it could not read
    bool m_bStandardLoadFailed = false;  // ... and the standard printers' file
    SecretSealer* m_sealer = nullptr;
};

}  // namespace orvane
