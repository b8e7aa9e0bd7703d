/*
 * Looks up the installation folder in the settings and guards it with a flock on the directory
 * itself, so no separate lock file is needed. An empty folder name means "." in InstallFolder,
 * InstallFile and the lock alike. The lock's constructor does not throw on failure, so its holder
 * must test locked() before changing anything.
 */
#include "core/devicelist/InstallPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace orvane {

std::string GetInstallPath(const SettingsStore& settings) {
    std::string path = settings.readText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH).value_or(std::string());
    if (path.size() > 256)
        path.resize(256);
    return path;
}

std::string InstallFolder(const SettingsStore& settings) {
    std::string folder = GetInstallPath(settings);
    return folder.empty() ? std::string(".") : folder;
}

std::string InstallFile(const std::string& folder, const std::string& name) {
    return (folder.empty() ? std::string(".") : folder) + "/" + name;
}

InstallFolderLock::InstallFolderLock(const std::string& folder, unsigned waitMs) {
    const std::string path = folder.empty() ? std::string(".") : folder;
    m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = "cannot open the folder " + path + ": " + std::strerror(errno);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // LOCK_NB makes each try return at once, so the deadline and not the kernel bounds the
        // wait.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = "cannot lock the folder " + path + ": " + std::strerror(errno);
            return;
        }
        // Tested after a try, so a waitMs of 0 still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            m_error = "another program has been changing the device list in " + path + " for more than " +
                      std::to_string(waitMs / 1000) + " s";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

InstallFolderLock::~InstallFolderLock() {
    // Closing also releases the flock. After a time-out the descriptor is open without the lock,
    // hence the test on m_fd.
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace orvane
