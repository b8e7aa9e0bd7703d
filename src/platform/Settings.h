// The settings store of the desktop program and the command-line program: the registry keys
// of this system ("SOFTWARE\Karst\KarstMFP\PRICONFIG\LISTVIEWSTATUS") become nested groups of
// one per-user QSettings file in the native format ($XDG_CONFIG_HOME/Karst/Orvane.conf), so the
// two programs share one device list and one LDAP configuration whichever of them runs first.
#pragma once

#include "core/Services.h"

#include <QSettings>

#include <memory>
#include <mutex>
#include <string>

namespace orvane::platform {

// Sets the organisation and application names that QSettings and QStandardPaths use. Both
// programs call it first thing; it needs no application object.
void InitApplicationIdentity();

class QtSettingsStore : public SettingsStore {
public:
    // The per-user store of this system.
    QtSettingsStore();
    // A store in the given INI file (tests).
    explicit QtSettingsStore(const std::string& iniFile);

    std::optional<uint32_t> readDword(const std::string& key, const std::string& value) const override;
    std::optional<std::string> readText(const std::string& key, const std::string& value) const override;
    bool writeDword(const std::string& key, const std::string& value, uint32_t data) override;
    bool writeText(const std::string& key, const std::string& value, const std::string& data) override;

    // For one run: InstallPath reads as this folder, and nothing is registered.
    void setInstallPathOverride(const std::string& folder);
    bool hasInstallPathOverride() const { return m_hasOverride; }

    // The folder that holds the settings file (also the home of the per-user secret key).
    std::string folder() const;
    // Writes pending changes to the file and reads what other programs wrote meanwhile; false
    // when the file cannot be written.
    bool sync() override;
    // Drops a value (from the file at the next sync).
    void remove(const std::string& key, const std::string& value);

private:
    static QString keyOf(const std::string& key, const std::string& value);

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    bool m_hasOverride = false;
    std::string m_override;
};

// The user's data folder for this system (QStandardPaths::AppDataLocation).
std::string DefaultDataFolder();

struct InstallFolderChoice {
    std::string folder;  // the folder of this run (the one that failed, with an error)
    std::string error;   // why it cannot be used; empty when it can
    bool usable() const { return error.empty(); }
};

// The installation folder of this run, registering it as an installer would: with an
// override, the override (nothing registered); else the registered InstallPath; when none is
// registered, the user's data folder, registered once it exists. The folder is created when it
// is missing and must be a folder that can be read. There is no fall-back: a folder that
// cannot be made or used (a file in the way, no permission) gives its error, and nothing is
// registered. A registration that cannot be written still holds the folder for this run.
InstallFolderChoice PrepareInstallFolder(QtSettingsStore& settings, const std::string& overrideFolder = {});

}  // namespace orvane::platform
