/*
 * Reads the registered installation folder and builds paths under it. Both path helpers replace an
 * empty folder with ".", so without a registration files are looked for in the current directory.
 */
#include "core/devicelist/InstallPath.h"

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

}  // namespace orvane
