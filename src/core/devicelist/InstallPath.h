// The installation folder: the folder of the device list, the LDAP server configuration, the
// adapter choice and the help. Registered once (as an installer would) under the machine key;
// every part of the program that needs one of those files asks here.
#pragma once

#include "core/Services.h"

#include <string>

namespace orvane {

// The machine key of this system and the value that names the installation folder.
constexpr const char* REG_KEY_KARSTMFP = "SOFTWARE\\Karst\\KarstMFP";
constexpr const char* REG_VALUE_INSTALL_PATH = "InstallPath";
// The view's settings below the machine key.
constexpr const char* REG_KEY_LISTVIEWSTATUS = "SOFTWARE\\Karst\\KarstMFP\\PRICONFIG\\LISTVIEWSTATUS";

// The registered installation folder, at most 256 characters (what the value's 257-byte buffer
// holds); empty when the key or the value is missing.
std::string GetInstallPath(const SettingsStore& settings);

// The folder files of the installation live in: GetInstallPath, or "." when that is empty.
std::string InstallFolder(const SettingsStore& settings);

// folder + "/" + name, with folder "." when folder is empty.
std::string InstallFile(const std::string& folder, const std::string& name);

// An exclusive lock (flock) on the installation folder for as long as the object lives. The
// programs that change the device list hold it from their read to their write (the desktop
// for its write at exit), so that neither writes the list and its off-line choices in the
// middle of the other's change. The wait for it is bounded: locked() tells whether it came.
class InstallFolderLock {
public:
    InstallFolderLock(const std::string& folder, unsigned waitMs);
    ~InstallFolderLock();
    InstallFolderLock(const InstallFolderLock&) = delete;
    InstallFolderLock& operator=(const InstallFolderLock&) = delete;

    bool locked() const { return m_locked; }
    // Why the lock did not come (with !locked()).
    const std::string& error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_locked = false;
    std::string m_error;
};

}  // namespace orvane
