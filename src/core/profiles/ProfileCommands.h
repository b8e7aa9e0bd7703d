// Scan-to profiles on a device: read with operation 6, written with operation 7, and the
// export, the import from a file and the copy from another device beneath the profile window.
#pragma once

#include "core/session/BookServices.h"
#include "core/session/DeviceWrites.h"
#include "core/addressbook/ImportCounters.h"
#include "core/profiles/Profiles.h"

#include <string>
#include <vector>

namespace orvane {

constexpr uint32_t MSG_GET_PROFILES_FAILED = 61740;  // "Get Profiles failed"

// Operation 6: the device's profiles, in its order. No message of its own when the run does
// not complete (the session reports why). Records that did not come whole fail the read with
// 61740 and the reason on a second line, unless `incomplete` is given (a caller that only shows
// them): then what came, true, and the reason there (empty: whole).
bool ReadProfiles(const std::string& ip, std::vector<Profile>& profiles, const BookServices& services,
                  std::string* incomplete = nullptr);

struct PutProfilesResult {
    bool interrupted = false;   // an interrupt came before the write: nothing was sent
    bool backupFailed = false;  // the backup could not be saved: nothing was sent
    bool sent = false;
    WriteEnd end = WriteEnd::NotWritten;
    std::string backup;
    bool completed() const { return end == WriteEnd::Written; }
};

// Operation 7 with the profiles in the order given, as one write (RunGuardedWrite): with
// asRead the backup is saved under backupOperation first, and a write whose answer did not
// come puts asRead back, so the device surely holds one of the two.
PutProfilesResult PutProfiles(const std::string& ip, const std::vector<Profile>& profiles, const BookServices& services,
                              const std::vector<Profile>* asRead = nullptr, const char* backupOperation = nullptr);

// ReadProfiles, the question before replacing a file (61563), the file (61544, error icon).
// A device without profiles gives a file of 0 bytes.
// The profiles that were read are left in exported when given.
ExportOutcome ExportProfiles(const std::string& ip, const std::string& path, const BookServices& services,
                            std::vector<Profile>* exported = nullptr,
                             std::string* incomplete = nullptr);
// The same with the file chosen once the profiles have been read (nothing chosen: Cancelled).
ExportOutcome ExportProfiles(const std::string& ip, const FilePathChooser& choosePath, const BookServices& services,
                            std::vector<Profile>* exported = nullptr,
                             std::string* incomplete = nullptr);

// How the profile window's OK ended.
struct ProfileImportResult {
    ProfileWritePlan plan;
    bool sent = false;          // operation 7 was run
    bool completed = false;     // and completed
    bool backupFailed = false;  // the backup before the write could not be saved: nothing sent
    WriteEnd end = WriteEnd::NotWritten;  // what the device holds after the write
};

// The dry run in words, as orvanectl prints it and the profile window shows it under its list:
// what would be written, or why nothing would be.
std::string DescribeProfilePlan(const ProfileWritePlan& plan);

// The profile window's work, from a file or from another device.
class ProfileImport {
public:
    ProfileImport(std::string targetIp, const BookServices& services);

    // Reads the target's profiles; false when that does not complete (the window closes as
    // cancelled: nothing is written).
    bool openTarget();
    enum class Load {
        Loaded,
        CannotOpen,       // 61503 with the path (information icon): the window closes
        FormatIncorrect,  // 61504 (error icon): the list stays empty, only Cancel is of use
    };
    // The source from a file.
    Load loadFile(const std::string& path);
    // The source from another device: when its read does not complete the list stays empty
    // (false).
    bool loadDevice(const std::string& sourceIp);

    const std::vector<Profile>& source() const { return m_source; }
    const std::vector<Profile>& target() const { return m_target; }
    // The dry run of commit().
    ProfileWritePlan plan(const std::vector<size_t>& selected) const;
    // The target's profiles with the chosen ones: 61584 for a name twice, 61585 for more than
    // 40 (warning icons; nothing written), else sorted and written with operation 7.
    ProfileImportResult commit(const std::vector<size_t>& selected);
    // The profiles chosen at commit(), in list order.
    const std::vector<Profile>& selectedProfiles() const { return m_selected; }

private:
    std::vector<Profile> chosen(const std::vector<size_t>& selected) const;

    std::string m_targetIp;
    BookServices m_services;
    std::vector<Profile> m_source, m_target, m_selected;
    bool m_fromDevice = false;  // the source was another device (the backup's operation name)
};

// After the profile window of a copy from another device closed with OK: the chosen profiles
// join the run-wide list; when it then holds more than 40, 61585 (warning icon) and no page is
// opened. True when the target's scan-to page is to be opened.
bool AfterProfileCopy(const std::vector<Profile>& chosen, DeviceImportCounters& counters, const BookServices& services);

}  // namespace orvane
