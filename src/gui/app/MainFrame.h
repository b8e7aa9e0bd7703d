// The main window: the menu, the toolbar, the accelerators, the one-pane status bar and the
// device list view in its client area. Commands from the menu, the toolbar and the keys go
// to the view first, then to the frame; the dynamic numbers no window names go to OnCommand.
#pragma once

#include "gui/app/BookHeaders.h"
#include "core/app/MenuModel.h"
#include "core/devicelist/TessaryDoc.h"
#include "gui/app/DesktopContext.h"

#include <QMainWindow>
#include <QPointer>

#include <map>
#include <vector>

class QMenu;
class QToolBar;

namespace orvane::gui {

class CTessaryView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(DesktopContext& context, CTessaryDoc& document);
    ~CMainFrame() override;

    CTessaryView* View() const { return m_view; }
    QToolBar* ToolBar() const { return m_wndToolBar; }
    // A popup of the main menu by its positions ({2, 1, 1, 1} is Tools > Address Book Manager >
    // Import > MFP); nullptr when the path names no popup.
    QMenu* MenuAt(const std::vector<int>& path) const;
    // The menu or toolbar actions of a command.
    QList<QAction*> CommandActions(uint32_t command) const;
    // The accelerator actions (keys of the frame).
    QList<QAction*> Accelerators() const { return m_accelerators; }

    // Runs a command as the menu would: the view, then the frame, then OnCommand. A command
    // whose enable rule says no does nothing, unless it comes from a context menu (their
    // entries are enabled by the menu, not by the rules).
    void ExecuteCommand(uint32_t command, bool fromContextMenu = false);
    // The dynamic commands (the Import > MFP entries, the LDAP servers).
    virtual bool OnCommand(uint32_t command);
    // Enables, greys and checks the commands of the menu and the toolbar by the rules.
    void UpdateCommandUI();

    // The status bar's pane: the hint of an image (WM_SHOW_DEVICE_HINT).
    void OnShowDeviceHint(intptr_t image);
    QString PaneText() const;

    void RestoreWindowPlacement();
    void SaveWindowPlacement();
    // Restores and raises the window (another start asked for it).
    void ActivateFrame();

    // m_nEntryCount, m_nGroupCount and the imported profiles of the imports from other devices
    // and from LDAP, for the whole run.
    DeviceImportCounters& ImportCounters() { return m_importCounters; }

    // The dynamic commands that reached OnCommand, for tests.
    const std::vector<uint32_t>& RoutedCommands() const { return m_routed; }

signals:
    void closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QMenu* BuildPopup(const MenuEntry& popup, QWidget* parent, const std::string& path);
    QAction* CommandAction(uint32_t command, const QString& text, QObject* parent);
    void OnFrameCommand(uint32_t command);
    void OnHelp();
    void OnAbout();

    DesktopContext& m_ctx;
    CTessaryDoc& m_doc;
    CTessaryView* m_view = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    std::map<std::string, QMenu*> m_popups;        // by path of positions ("2.1.1.1")
    std::multimap<uint32_t, QPointer<QAction>> m_actions;  // menu and toolbar actions by command (entries
                                                           // of the MFP submenus may be deleted)
    QList<QAction*> m_accelerators;
    std::vector<uint32_t> m_routed;
    DeviceImportCounters m_importCounters;
    bool m_closed = false;
};

}  // namespace orvane::gui
