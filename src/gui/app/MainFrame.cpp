/*
 * Builds the main window and routes its commands. Menu, toolbar and key actions end in
 * ExecuteCommand, which asks the view first, then handles the frame's own numbers and passes the
 * rest to OnCommand. UpdateCommandUI applies the view's enable rules and check marks to those
 * actions. Closing is held back while a device write runs; otherwise closeEvent saves the window
 * placement and then the device list.
 */
#include "gui/app/MainFrame.h"

#include "core/session/DeviceWrites.h"
#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "core/devicelist/ViewRules.h"
#include "gui/app/AboutDlg.h"
#include "gui/app/BookCommands.h"
#include "gui/app/HelpWnd.h"
#include "gui/app/Icons.h"
#include "gui/app/QtPrompter.h"
#include "gui/app/WindowMessage.h"
#include "gui/devicelist/TessaryView.h"
#include "gui/ldap/DirectoryCommands.h"
#include "gui/session/SessionDlg.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

namespace orvane::gui {

namespace {

constexpr const char* kFrameKey = "Software\\Karst\\Orvane\\Settings";
constexpr const char* kGeometryValue = "WindowGeometry";
constexpr const char* kStateValue = "WindowState";

// Must give the same form as the paths BuildPopup stores: {2, 0} becomes "2.0". An empty path
// gives an empty key, which no popup has.
std::string pathKey(const std::vector<int>& path) {
    std::string key;
    for (int p : path)
        key += (key.empty() ? "" : ".") + std::to_string(p);
    return key;
}

}  // namespace

// The order matters: the menu comes first because the toolbar reuses its actions, and the view
// comes last. Until the view exists m_view is null, which is why ExecuteCommand and
// UpdateCommandUI test it.
CMainFrame::CMainFrame(DesktopContext& context, CTessaryDoc& document)
    : QMainWindow(nullptr), m_ctx(context), m_doc(document) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(IconByNumber(IDR_MAINFRAME));
    setWindowTitle(fromLocal(MainWindowTitle(strings())));
    resize(820, 560);

    // The menu (resource 128), with a language pack's texts laid over it.
    MenuEntry menu = MainMenu();
    // The texts have to be replaced before BuildPopup runs, since it copies them into the Qt
    // menus.
    ApplyMenuTexts(menu, m_ctx.menuTexts);
    for (size_t i = 0; i < menu.items.size(); ++i)
        menuBar()->addMenu(BuildPopup(menu.items[i], menuBar(), std::to_string(i)));

    // View > Large Icon / Details carry the radio mark; Toolbar and Status Bar a check.
    auto* group = new QActionGroup(this);
    for (uint32_t c : {ID_VIEW_LARGEICON, ID_VIEW_DETAILS})
        for (QAction* a : CommandActions(c)) {
            // A QActionGroup is exclusive by default, so checking one of the two view styles
            // unchecks the other.
            a->setCheckable(true);
            group->addAction(a);
        }
    for (uint32_t c : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})
        for (QAction* a : CommandActions(c))
            a->setCheckable(true);

    // The toolbar (0xE800, buttons of 32 x 32).
    m_wndToolBar = new QToolBar(tr("Toolbar"), this);
    // saveState and restoreState recognise a toolbar by its object name; changing it would lose
    // the position users have saved.
    m_wndToolBar->setObjectName(QString::number(ID_TOOLBAR));
    m_wndToolBar->setIconSize(QSize(32, 32));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    for (uint32_t command : ToolbarCommands()) {
        if (command == 0) {
            m_wndToolBar->addSeparator();
            continue;
        }
        // A command already in the menu shares its action with the toolbar, so text, enabled state
        // and check mark stay the same in both. A command only on the toolbar gets a new action
        // with its tooltip as the text.
        QList<QAction*> existing = CommandActions(command);
        QAction* a = existing.isEmpty()
                         ? CommandAction(command, fromLocal(CommandTooltip(strings(), command)), m_wndToolBar)
                         : existing.first();
        if (a->icon().isNull())
            a->setIcon(CommandIcon(command));
        m_wndToolBar->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    // The one-pane status bar (0xE801).
    statusBar()->setObjectName(QString::number(ID_STATUS_BAR));

    // The accelerators (resource 128), keys of the whole window.
    for (const Accelerator& acc : orvane::Accelerators()) {
        // The keys have actions of their own, outside m_actions, so CommandActions does not return
        // them and UpdateCommandUI enables them in a separate loop. A disabled action ignores its
        // key.
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("accel-%1").arg(QString::fromStdString(acc.key)));
        a->setData(acc.command);
        a->setShortcut(QKeySequence(QString::fromStdString(acc.key)));
        a->setShortcutContext(Qt::WindowShortcut);
        const uint32_t command = acc.command;
        connect(a, &QAction::triggered, this, [this, command] { ExecuteCommand(command); });
        addAction(a);
        m_accelerators << a;
    }

    // The callback captures this frame, so it must not outlive it; the destructor empties it.
    m_ctx.showStatus = [this](const std::string& text) { statusBar()->showMessage(fromLocal(text)); };
    m_view = new CTessaryView(m_ctx, m_doc, this);
    setCentralWidget(m_view);
    // The toolbar can also be hidden without the View command, so its check mark follows the
    // visibility signal.
    connect(m_wndToolBar, &QToolBar::visibilityChanged, this, [this] { UpdateCommandUI(); });
}

// The context belongs to the caller, so the callback that points at this frame is taken out of it
// here.
CMainFrame::~CMainFrame() { m_ctx.showStatus = nullptr; }

// Creates an action and registers it under its command. One command may have several actions,
// hence the multimap; the parent owns the action, and the QPointer in the map turns null when it
// is deleted.
QAction* CMainFrame::CommandAction(uint32_t command, const QString& text, QObject* parent) {
    auto* a = new QAction(text, parent);
    a->setData(command);
    a->setObjectName(QString::number(command));
    a->setStatusTip(fromLocal(CommandPrompt(strings(), command)));
    const QString tip = fromLocal(CommandTooltip(strings(), command));
    if (!tip.isEmpty())
        a->setToolTip(tip);
    connect(a, &QAction::triggered, this, [this, command] { ExecuteCommand(command); });
    m_actions.emplace(command, a);
    return a;
}

// Builds a popup and, by recursion, its submenus, registering each under its path. Positions count
// every entry, separators included: the submenu at index 1 of popup "2" becomes "2.1", even if
// index 0 is a separator.
QMenu* CMainFrame::BuildPopup(const MenuEntry& popup, QWidget* parent, const std::string& path) {
    auto* menu = new QMenu(fromLocal(popup.text), parent);
    menu->setObjectName(QString::fromStdString(path));
    m_popups[path] = menu;
    // The state is worked out again each time a popup opens, so the selection need not announce
    // every change.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    for (size_t i = 0; i < popup.items.size(); ++i) {
        const MenuEntry& e = popup.items[i];
        if (e.kind == MenuEntry::Separator) {
            menu->addSeparator();
        } else if (e.kind == MenuEntry::Popup) {
            menu->addMenu(BuildPopup(e, menu, path + "." + std::to_string(i)));
        } else {
            QAction* a = CommandAction(e.command, fromLocal(e.text), menu);
            // An entry greyed in the resource stays so (the "Empty" placeholder).
            if (e.greyed) {
                a->setEnabled(false);
                // Without this mark UpdateCommandUI would enable the entry again by the view's
                // rules.
                a->setProperty("greyedByResource", true);
            }
            menu->addAction(a);
        }
    }
    return menu;
}

QMenu* CMainFrame::MenuAt(const std::vector<int>& path) const {
    auto it = m_popups.find(pathKey(path));
    return it == m_popups.end() ? nullptr : it->second;
}

QList<QAction*> CMainFrame::CommandActions(uint32_t command) const {
    QList<QAction*> out;
    auto range = m_actions.equal_range(command);
    // Entries whose action has been deleted stay in the map as null pointers and are skipped.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second)
            out << it->second.data();
    return out;
}

void CMainFrame::ExecuteCommand(uint32_t command, bool fromContextMenu) {
    // A command can arrive while its action still shows an older state, so the rule is asked again
    // here.
    if (!fromContextMenu && m_view && !m_view->IsCommandEnabled(command))
        return;
    // A true result means the view has dealt with the command, and the switch below is not
    // reached, even for a number it names.
    if (m_view && m_view->OnCommand(command))
        return;
    switch (command) {
    case ID_APP_EXIT: close(); return;
    case ID_APP_ABOUT: OnAbout(); return;
    case ID_HELP_CONTENTS:
    case ID_HELP_INDEX: OnHelp(); return;
    case ID_VIEW_TOOLBAR: m_wndToolBar->setVisible(!m_wndToolBar->isVisible()); UpdateCommandUI(); return;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(!statusBar()->isVisible()); UpdateCommandUI(); return;
    case ID_NEXT_PANE: focusNextChild(); return;
    case ID_PREV_PANE: focusPreviousChild(); return;
    case ID_FILE_PRINT: return;  // the view draws nothing of its own to print
    default: OnCommand(command); return;
    }
}

// The dynamic commands of the Import > MFP and LDAP entries reach their handlers here.
bool CMainFrame::OnCommand(uint32_t command) {
    // Ordinary numbers that nothing handled end here with false and are not recorded in m_routed.
    if (DecodeDynamicCommand(command).kind == DynamicCommand::None)
        return false;
    m_routed.push_back(command);
    // Both handlers are offered every dynamic number and each picks out its own; the import call
    // returns false for a number outside its ranges. Neither result is used, so true means only
    // that the number was dynamic.
    RunDeviceImportCommand(command, m_ctx, m_doc, *m_view, m_importCounters);
    OnLdapServerCommand(*this, command);  // the LDAP servers' entries (0xFF01 + i)
    return true;
}

void CMainFrame::UpdateCommandUI() {
    if (!m_view)
        return;
    for (const auto& [command, action] : m_actions) {
        // Deleted actions and entries greyed by the resource are left alone.
        if (!action || action->property("greyedByResource").toBool())
            continue;
        action->setEnabled(m_view->IsCommandEnabled(command));
        if (command == ID_VIEW_LARGEICON)
            action->setChecked(m_view->ViewStyle() == VIEW_STYLE_LARGE_ICONS);
        else if (command == ID_VIEW_DETAILS)
            action->setChecked(m_view->ViewStyle() == VIEW_STYLE_DETAILS);
        else if (command == ID_VIEW_TOOLBAR)
            action->setChecked(!m_wndToolBar->isHidden());
        else if (command == ID_VIEW_STATUS_BAR)
            action->setChecked(!statusBar()->isHidden());
    }
    for (QAction* a : m_accelerators)
        a->setEnabled(m_view->IsCommandEnabled(a->data().toUInt()));
    // Rule C: with at most one item selected the three manager popups of Tools follow it.
    const SelectionState sel = m_view->Selection();
    // With two or more items selected the popups keep the state they had last.
    if (sel.selectedCount <= 1) {
        // ... and are greyed for a standard printer, whose books are not the system's to manage.
        const bool enable =
            IsEnabled(EnableRule::C, m_view->AdminMode(), sel) && !m_view->IsStandardRow(sel.firstSelected);
        for (int pos : TOOLS_MANAGER_POPUPS)
            if (QMenu* popup = MenuAt({MENU_TOOLS, pos}))
                popup->menuAction()->setEnabled(enable);
    }
}

// A negative image means no hint, and so does an image whose text is empty: both clear the pane.
void CMainFrame::OnShowDeviceHint(intptr_t image) {
    const uint32_t id = image < 0 ? 0 : DeviceHintStringId(static_cast<int>(image));
    const QString text = id ? fromLocal(strings().text(id)) : QString();
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

QString CMainFrame::PaneText() const { return statusBar()->currentMessage(); }

// Messages posted to the window arrive as WindowMessageEvent. All of that type are consumed here,
// whether or not the number is known; other events go on to QMainWindow.
bool CMainFrame::event(QEvent* event) {
    if (event->type() == WindowMessageEvent::eventType()) {
        auto* m = static_cast<WindowMessageEvent*>(event);
        if (m->message == WM_SHOW_DEVICE_HINT)
            OnShowDeviceHint(m->lParam);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::OnHelp() {
    // The guide in the installation folder, else the one shipped beside the program, else the
    // program's own copy: the guide always opens.
    if (m_ctx.openUrl)
        m_ctx.openUrl(HelpUrl(m_ctx.installFolder));
}

void CMainFrame::OnAbout() {
    CAboutDlg dlg(m_ctx.productVersion, this);
    dlg.exec();
}

// Call it after the constructor, since restoreState can only place toolbars that exist. The values
// are Base64 text, and a missing one leaves the default placement, such as the 820 x 560 size.
// Both placement methods need m_ctx.settings to be set.
void CMainFrame::RestoreWindowPlacement() {
    if (std::optional<std::string> g = m_ctx.settings->readText(kFrameKey, kGeometryValue))
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*g)));
    if (std::optional<std::string> s = m_ctx.settings->readText(kFrameKey, kStateValue))
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*s)));
}

void CMainFrame::SaveWindowPlacement() {
    m_ctx.settings->writeText(kFrameKey, kGeometryValue, saveGeometry().toBase64().toStdString());
    m_ctx.settings->writeText(kFrameKey, kStateValue, saveState().toBase64().toStdString());
}

void CMainFrame::ActivateFrame() {
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// Runs in one of three ways: accepted at once when the closing work has already begun, refused
// while a write is going on, or carried out in full. The refused close is repeated later by a
// timer.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    // A loop level above 1 means a nested event loop, such as a dialog's exec(), is still running.
    // It matters only once a close is pending: if the write has ended but its dialog still runs at
    // level 2, closing goes on waiting so the frame is not torn down beneath that dialog.
    if (device_writes::Active() > 0 || (m_ctx.closeAfterWrites && QThread::currentThread()->loopLevel() > 1)) {
        // A write to a device is under way (a session window, or a pause between its sections):
        // it goes to its end, and the program ends after it, back in its own event loop.
        event->ignore();
        // Only the first refused close shows the notices and starts the timer; later attempts are
        // just ignored.
        if (!m_ctx.closeAfterWrites) {
            m_ctx.closeAfterWrites = true;
            statusBar()->showMessage(fromLocal(strings().text(IDS_CLOSE_AFTER_WRITE)));
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* session = qobject_cast<CSessionDlg*>(w))
                    session->ShowClosePending();
            auto* wait = new QTimer(this);
            connect(wait, &QTimer::timeout, this, [this, wait] {
                // Checked every 100 ms. Under a nested loop the level is still 2 or more and the
                // timer keeps going; back in the main loop it stops and calls close(), which now
                // passes the test above.
                if (device_writes::Active() == 0 && QThread::currentThread()->loopLevel() <= 1) {
                    wait->stop();
                    close();
                }
            });
            wait->start(100);
        }
        return;
    }
    // Set before the saving, because the warning below runs its own event loop: another close
    // arriving meanwhile is accepted at once and does not save twice.
    m_closed = true;
    SaveWindowPlacement();
    m_view->OnDestroyView();
    // The list and each device's off-line choice (the file holds every device as off-line).
    const bool hadDevices = m_doc.Count() != 0;
    // The device count is taken before this call, so it does not depend on what closing does to
    // the document.
    DocumentSave save = m_doc.OnCloseDocument(m_ctx.installFolder, m_ctx.settings);
    // A list that could not be read at the start is left as it is: said again only when this
    // run's devices are lost with it.
    if (!save.ok && (!save.refused || hadDevices))
        m_ctx.prompter->message(IDS_LIST_SAVE_FAILED,
                                FormatText(strings().text(IDS_LIST_SAVE_FAILED), save.path) + "\n\n" +
                                    (save.refused ? strings().text(IDS_LIST_NOT_SAVED_OVER) : AsSentence(save.error)),
                                MessageIcon::Warning, MessageButtons::Ok);
    // The window closes even when the list could not be saved; the warning has been answered by
    // then.
    event->accept();
    emit closed();
}

}  // namespace orvane::gui
