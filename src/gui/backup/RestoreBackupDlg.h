// The restore window (dialog 331, command 32960 "Restore from Backup..."): a device of the list,
// its backups newest first with what each holds, and Restore, which writes the selected one
// back to the device as it was (RestoreBackup, behind the session windows; the copier profile
// off the user-interface thread), after a backup of what the device holds now.
#pragma once

#include "core/backup/DeviceBackups.h"
#include "gui/app/DesktopContext.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace orvane::gui {

// A device the window offers: its name (may be empty) and address.
struct RestoreDevice {
    std::string name;
    std::string ip;
};

class CRestoreBackupDlg : public QDialog {
    Q_OBJECT
public:
    // devices: the list's devices in its order; deviceIP: the one selected, preselected (empty:
    // the first).
    CRestoreBackupDlg(DesktopContext& context, std::vector<RestoreDevice> devices, const std::string& deviceIP,
                      QWidget* parent = nullptr);

    std::string DeviceIP() const;
    // The backups listed now, in the list's order.
    const std::vector<BackupInfo>& Backups() const { return m_backups; }
    QComboBox* DeviceChooser() const { return m_device; }
    QTreeWidget* List() const { return m_list; }
    QLabel* DetailText() const { return m_detail; }
    QPushButton* RestoreButton() const { return m_restore; }
    QPushButton* OpenFolderButton() const { return m_openFolder; }

    // Lists the chosen device's backups again (the selection is lost).
    void Reload();

private:
    void OnSelectionChanged();
    void OnRestore();
    void OnOpenFolder();
    const BackupInfo* Selected() const;
    std::string DeviceFolder() const;

    DesktopContext& m_ctx;
    std::vector<RestoreDevice> m_devices;
    std::vector<BackupInfo> m_backups;
    QComboBox* m_device;
    QTreeWidget* m_list;
    QLabel* m_detail;
    QPushButton* m_restore;
    QPushButton* m_openFolder;
};

// "Address book", "Phone book", "Scan-to profiles", "Copier colour profile".
const char* BackupKindTitle(BackupKind kind);
// "the address book" ... as a sentence names it.
const char* BackupKindPhrase(BackupKind kind);
// What wrote the device, as the list shows it ("Import from a file", "Restore" ...).
std::string BackupOperationTitle(const std::string& operation);
// The line under the list for a backup.
std::string BackupDetailText(const BackupInfo& backup);

// Command 32960: the window over the document's devices, the selected one preselected.
void OnRestoreBackup(DesktopContext& context, std::vector<RestoreDevice> devices, const std::string& deviceIP,
                     QWidget* parent);

}  // namespace orvane::gui
