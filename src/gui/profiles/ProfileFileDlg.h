// The profile window (dialog 206): the profiles of a file (file mode) or of another device
// (device mode) in list 1194, loaded on the idle message once the window shows; on OK the
// target's profiles with the selected ones are written back to the target.
#pragma once

#include "core/profiles/ProfileCommands.h"
#include "gui/addressbook/BookImportDlg.h"

namespace orvane::gui {

class CProfileFileDlg : public CBookImportDlg {
    Q_OBJECT
public:
    // source: the file's path (file mode, m_bFromDevice 0) or the other device's address
    // (device mode, 1); shownName: the file's name without its folder, or the other device's
    // "%s(%s)".
    CProfileFileDlg(ProfileImport& import, int fromDevice, const std::string& source, const std::string& shownName,
                    QWidget* parent = nullptr);
    // Reads the target's profiles first: when that does not complete the window does not
    // show and the result is Rejected (nothing is written).
    int DoModal();

    // The profiles selected at OK, in list order.
    size_t GetSelectedCount() const { return m_import.selectedProfiles().size(); }
    const std::vector<Profile>& GetSelectedProfiles() const { return m_import.selectedProfiles(); }

    const int m_bFromDevice;

protected:
    std::vector<std::string> DescribeWrite(const std::vector<size_t>& selected) const override;
    void Write(const std::vector<size_t>& selected) override;
    void LoadSource() override;

private:
    void FillList();

    ProfileImport& m_import;
    std::string m_source;
};

}  // namespace orvane::gui
