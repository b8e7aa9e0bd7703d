// The device list view: the New Device item and one item per device record, in two
// presentations (large icons, details with four columns), the status refresh, the commands
// on the selected devices with their enable rules, the context menus, and the dynamic
// Import > MFP and LDAP submenus of the main menu.
#pragma once

#include "core/addressbook/ImportCounters.h"
#include "core/devicelist/Refresh.h"
#include "core/devicelist/TessaryDoc.h"
#include "core/devicelist/ViewRules.h"
#include "core/printers/PrinterReports.h"
#include "gui/app/DesktopContext.h"
#include "gui/app/WindowMessage.h"
#include "gui/devicelist/DeviceListModel.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QMenu;
class QStackedWidget;
class QTreeView;

namespace orvane::gui {

class CMainFrame;
class CDirectoryCommands;

class CTessaryView : public QWidget {
    Q_OBJECT
public:
    CTessaryView(DesktopContext& context, CTessaryDoc& document, CMainFrame* frame);
    ~CTessaryView() override;

    // The first update: columns and settings, the dynamic submenus, the New Device item.
    void OnInitialUpdate();
    // Writes the view's settings (when the window closes).
    void OnDestroyView();

    // Commands of the view; false for a command it does not handle.
    bool OnCommand(uint32_t command);
    bool IsCommandEnabled(uint32_t command) const;
    SelectionState Selection() const;
    bool AdminMode() const { return m_bAdminMode != 0; }
    int ViewStyle() const { return m_nViewStyle; }

    int InsertDeviceItem(const CorvidPtr& record, int image);
    int FindItemByIP(const std::string& ip) const;
    CorvidPtr FindRecordByIP(const std::string& ip) const;
    bool IsMultiSelection() const;
    void AppendDeviceMenus(const std::string& label, int k);
    void RebuildDeviceMenus();
    void UpdateDeviceMenuState();
    void RefreshItems(const std::vector<int>& rows);

    // The context menu that a right click at pos (viewport coordinates of the shown
    // presentation) brings up; nullptr when none is shown. The caller owns it.
    QMenu* BuildContextMenu(const QPoint& pos);
    // The handling of a double click at pos (the same coordinates).
    void OnLButtonDblClk(const QPoint& pos);
    // A key pressed in the list (Enter, the context-menu key).
    void OnKeyDown(int key);

    // Start of one timer pass, as when ID_TIMER_REFRESH fires.
    void OnRefreshTimer();

    // ---- for the frame, the tests and the benchmarks ----
    DeviceListModel& Model() { return *m_model; }
    QAbstractItemView* CurrentItemView() const;
    QListView* IconView() const { return m_iconView; }
    QTreeView* DetailsView() const { return m_detailsView; }
    QItemSelectionModel* SelectionModel() const;
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    QTimer& RefreshTimer() { return m_refreshTimer; }
    uint32_t RefreshInterval() const { return m_nRefreshInterval; }
    RefreshWorker& Worker() { return *m_worker; }
    bool StartupPollDone() const { return m_startupDone; }
    bool ExplicitRefreshRunning() const { return m_explicitJobs > 0; }
    std::array<int, 4> ColumnWidths() const;
    QMenu* DeviceMenu(DeviceImport kind) const;
    QMenu* LdapMenu() const { return m_ldapMenu; }
    // The LDAP servers with their submenu, and the directory imports.
    CDirectoryCommands& Directories() { return *m_directories; }
    void SetAskers(unsigned askers);
    // The bound of each device's turn in the passes, the start-up poll and the explicit refresh.
    void SetDeviceTimeout(int milliseconds);
    // Whether an item's device is a standard printer (IPP, SNMP), whose commands of the
    // system's own protocol are greyed.
    bool IsStandardRow(int row) const;
    // The report pass (standard printers' state; supplies and counters of every device) over
    // these records, side by side off this thread; false while the previous one still runs.
    bool StartReportPass(const std::vector<CorvidPtr>& records);
    bool ReportPassRunning() const { return m_reportRunning; }
    // The records of the on-line, unselected items, as a timer pass asks them.
    std::vector<CorvidPtr> PassRecords() const;
    // How a device is asked for its report, within boundMs.
    PrinterReportOptions ReportOptions(int boundMs) const;
    // The report applied to the record's item (its state image and text for a standard printer).
    void ApplyReport(const CorvidPtr& record, const stdprint::QueryResult& asked);
    // The counters behind the warnings after an import of an address book from a file.
    AddressBookFileCounters& FileImportCounters() { return m_fileImportCounters; }

signals:
    void startupPollFinished();
    void explicitRefreshFinished();
    void refreshOutcomeApplied();
    void reportPassFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void OnStartupPoll();
    void ApplyStartupResult(size_t index, const CorvidPtr& record, const StartupPollResult& result);
    void ApplyRefreshOutcome(const RefreshOutcome& outcome);
    void ApplyExplicitRefresh(const CorvidPtr& record, const ExplicitRefreshResult& result);
    void StartRefreshTimer();

    void OnNewDevice();
    void OnDelete();
    void OnOnline();
    void OnOffline();
    void OnLogoff();
    void OnLogon();
    void OnRefreshFrequency();
    void OnSelectAll();
    void SetPresentation(int style);
    void OnColumnClick(int column);
    void OnItemChanged();
    void OpenPage(uint32_t command);
    void OnUpdateFirmware();
    void OnColorAdjustTool();
    void OnRestoreBackup();
    void OnProperties();
    void OnSearchRange();
    void OnMouseMove(const QPoint& pos);
    void ShowHint(int item);
    void OnRightClick(const QPoint& pos);

    int HitTest(const QPoint& pos) const;
    QPoint ItemPoint(int row) const;  // 60 % into the item's icon rectangle
    std::vector<CorvidPtr> SelectedDeviceRecords() const;
    void Relabel();
    void UpdateMirror();
    void UpdateCommandUI();
    QMenu* BuildMenu(const MenuEntry& popup, QWidget* parent);

    DesktopContext& m_ctx;
    CTessaryDoc& m_doc;
    CMainFrame* m_frame;

    DeviceListModel* m_model;
    QStackedWidget* m_stack;
    QListView* m_iconView;
    QTreeView* m_detailsView;

    int m_bAdminMode = 0;
    int m_nViewStyle = VIEW_STYLE_LARGE_ICONS;
    std::array<int, 4> m_nColumnWidth{DEFAULT_COLUMN_WIDTH, DEFAULT_COLUMN_WIDTH, DEFAULT_COLUMN_WIDTH,
                                      DEFAULT_COLUMN_WIDTH};
    int m_nHotItem = -1;
    uint32_t m_nRefreshInterval = DEFAULT_REFRESH_INTERVAL;
    unsigned m_askers = DEFAULT_REFRESH_ASKERS;
    int m_deviceTimeoutMs = static_cast<int>(DEFAULT_DEVICE_TIMEOUT * 1000);
    SortDirections m_sort;

    QTimer m_refreshTimer;
    std::shared_ptr<RefreshItemsMirror> m_mirror;
    UiChannelPtr m_channel;
    std::unique_ptr<RefreshWorker> m_worker;
    bool m_startupDone = false;
    bool m_startupRunning = false;
    int m_explicitJobs = 0;
    // Start-up poll results that came before their predecessors: items appear in list order.
    std::vector<CorvidPtr> m_startupRecords;
    std::vector<std::optional<StartupPollResult>> m_startupResults;
    std::vector<std::optional<stdprint::QueryResult>> m_startupReports;  // standard printers'
    bool m_reportRunning = false;
    // The system's own devices that did not answer SNMP: passes left before they are asked again.
    std::map<const CCorvid*, int> m_reportRest;
    size_t m_startupNext = 0;

    std::array<QMenu*, 3> m_mfpMenus{};
    QMenu* m_ldapMenu = nullptr;
    AddressBookFileCounters m_fileImportCounters;
    CDirectoryCommands* m_directories;
};

}  // namespace orvane::gui
