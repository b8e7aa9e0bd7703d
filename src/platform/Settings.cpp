/*
 * Keeps the settings in QSettings behind one mutex and settles which folder the program works in.
 * A key and a value name are joined into one slash-separated path. An override of the installation
 * path lives in memory, and readText() returns it ahead of the stored value.
 * PrepareInstallFolder() takes the override first, then the stored path, then the user's data
 * folder, which it stores for later runs.
 */
#include "platform/Settings.h"

#include "core/devicelist/InstallPath.h"
#include "fileio.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane::platform {

// Qt builds AppDataLocation from these names, so this must run before DefaultDataFolder() is
// asked.
void InitApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Karst"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
}

QtSettingsStore::QtSettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Karst"),
                                             QStringLiteral("Orvane"))) {}

QtSettingsStore::QtSettingsStore(const std::string& iniFile)
    : m_settings(std::make_unique<QSettings>(QString::fromStdString(iniFile), QSettings::IniFormat)) {}

// QSettings separates groups with "/", so key "A\B\" with value "C" becomes "A/B/C". Readers,
// writers and remove() share this mapping; a change here would lose sight of stored values.
QString QtSettingsStore::keyOf(const std::string& key, const std::string& value) {
    QString path = QString::fromStdString(key);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path + QLatin1Char('/') + QString::fromStdString(value);
}

std::optional<uint32_t> QtSettingsStore::readDword(const std::string& key, const std::string& value) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    QVariant v = m_settings->value(keyOf(key, value));
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // Goes through text because INI files give strings back. Base 0 accepts "31" and "0x1F" alike,
    // and reads a leading zero as octal. 4294967296 is refused instead of being cut to 0.
    qulonglong n = v.toString().toULongLong(&ok, 0);
    if (!ok || n > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(n);
}

std::optional<std::string> QtSettingsStore::readText(const std::string& key, const std::string& value) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Compared with the key as passed in, before keyOf() changes its slashes.
    if (m_hasOverride && key == REG_KEY_KARSTMFP && value == REG_VALUE_INSTALL_PATH)
        return m_override;
    QVariant v = m_settings->value(keyOf(key, value));
    if (!v.isValid())
        return std::nullopt;
    return v.toString().toStdString();
}

bool QtSettingsStore::writeDword(const std::string& key, const std::string& value, uint32_t data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->setValue(keyOf(key, value), static_cast<qulonglong>(data));
    // setValue() changes the copy in memory, so true does not yet mean that the value is on disk;
    // sync() tells that.
    return m_settings->status() == QSettings::NoError && m_settings->isWritable();
}

bool QtSettingsStore::writeText(const std::string& key, const std::string& value, const std::string& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->setValue(keyOf(key, value), QString::fromStdString(data));
    return m_settings->status() == QSettings::NoError && m_settings->isWritable();
}

void QtSettingsStore::setInstallPathOverride(const std::string& folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasOverride = true;
    m_override = folder;
}

std::string QtSettingsStore::folder() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return QFileInfo(m_settings->fileName()).absolutePath().toStdString();
}

bool QtSettingsStore::sync() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

void QtSettingsStore::remove(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings->remove(keyOf(key, value));
}

std::string DefaultDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

namespace {

// Creates folder (and the folders above it) when it is missing; the reason when it cannot be
// made or is no folder that can be read.
std::string MakeUsableFolder(const std::string& folder) {
    struct stat st {};
    // Only ENOENT leads to making the folder; other errors, such as a parent that may not be
    // entered, are returned as they are.
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return std::strerror(errno);
        if (const int code = fileio_make_folders(folder.c_str(), 0777))
            return std::strerror(code);
        // The failed call above left st unfilled, and the type check below needs it.
        if (::stat(folder.c_str(), &st) != 0)
            return std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode))
        return "it is a file, not a folder";
    // Read permission lists the folder, execute permission reaches the files in it.
    if (::access(folder.c_str(), R_OK | X_OK) != 0)
        return std::strerror(errno);
    return {};
}

}  // namespace

InstallFolderChoice PrepareInstallFolder(QtSettingsStore& settings, const std::string& overrideFolder) {
    InstallFolderChoice choice;
    if (!overrideFolder.empty()) {
        // Set before the folder is checked, so readText() answers with it even when choice.error
        // is filled. Nothing is written to the settings.
        settings.setInstallPathOverride(overrideFolder);
        choice.folder = overrideFolder;
        choice.error = MakeUsableFolder(overrideFolder);
        return choice;
    }
    choice.folder = GetInstallPath(settings);
    // A stored folder that cannot be used ends here with its error; the default is tried only when
    // no path is found.
    if (!choice.folder.empty()) {
        choice.error = MakeUsableFolder(choice.folder);
        return choice;
    }
    choice.folder = DefaultDataFolder();
    if (choice.folder.empty()) {
        choice.error = "there is no folder for the user's data (HOME is not set)";
        return choice;
    }
    choice.error = MakeUsableFolder(choice.folder);
    // An unusable default is not stored, so the next run chooses afresh.
    if (!choice.usable())
        return choice;
    // Both steps must succeed, as writeText() alone may leave the value in memory. Otherwise the
    // pending value is taken out again and the override carries the same folder through this run.
    if (!settings.writeText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH, choice.folder) || !settings.sync()) {
        settings.remove(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH);
        settings.setInstallPathOverride(choice.folder);
    }
    return choice;
}

}  // namespace orvane::platform
