#include "gui/app/TessaryApp.h"

#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "gui/app/AboutDlg.h"
#include "gui/app/HelpWnd.h"
#include "gui/app/Icons.h"
#include "gui/app/MainFrame.h"
#include "gui/app/StartupWnd.h"
#include "gui/devicelist/TessaryView.h"
#include "platform/LanguagePack.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QThread>

namespace orvane::gui {

std::optional<AppOptions> ParseCommandLine(const QStringList& arguments, std::string* output, int* exitCode) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orvane: manage the networked multi-function devices of a LAN"));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption installPath(QStringLiteral("install-path"),
                                   QStringLiteral("Installation folder for this run (device list, LDAP servers)"),
                                   QStringLiteral("DIR"));
    // -Embedding and -Automation are the switches of a program started by another one.
    QCommandLineOption noStartup(QStringList{QStringLiteral("no-startup-window"), QStringLiteral("embedding"),
                                             QStringLiteral("automation"), QStringLiteral("Embedding"),
                                             QStringLiteral("Automation")},
                                 QStringLiteral("No start-up window, and so no first poll of the devices"));
    QCommandLineOption firstPaint(QStringLiteral("report-first-paint"),
                                  QStringLiteral("Print the time to the first paint of the main window and end"));
    firstPaint.setFlags(QCommandLineOption::HiddenFromHelp);  // the benchmarks' own
    parser.addOption(installPath);
    parser.addOption(noStartup);
    parser.addOption(firstPaint);
    if (!parser.parse(arguments)) {
        *output = parser.errorText().toStdString() + "\n";
        *exitCode = 2;
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        *output = parser.helpText().toStdString();
        *exitCode = 0;
        return std::nullopt;
    }
    if (parser.isSet(version)) {
        *output = "orvane " + GetProductVersionText() + "\n";
        *exitCode = 0;
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *output = "orvane: unexpected argument " + parser.positionalArguments().first().toStdString() + "\n";
        *exitCode = 2;
        return std::nullopt;
    }
    AppOptions o;
    o.installPath = parser.value(installPath).toStdString();
    o.startupWindow = !parser.isSet(noStartup);
    o.reportFirstPaint = parser.isSet(firstPaint);
    return o;
}

// Each call takes a new snapshot, so the answer follows later changes of the list. The function
// keeps a reference to doc, not a copy.
MacLookup DocumentMacLookup(const CTessaryDoc& doc) {
    // Any thread: the list is copied under the document's lock, a record's MAC read under its own.
    return [&doc](const std::string& ip) {
        for (const CorvidPtr& record : doc.Snapshot())
            if (record->GetIPAddress() == ip)
                return record->GetMACAddress();
        return std::string();
    };
}

CTessaryApp::CTessaryApp(AppOptions options, Prompter* prompter) : m_options(std::move(options)) {
    m_ctx.prompter = prompter ? prompter : &m_qtPrompter;
    m_ctx.productVersion = GetProductVersionText();
    // The guide opens in a window of the program's own: a desktop without a browser shows it
    // too, and it stays beside the device windows.
    m_ctx.openUrl = [](const QUrl& url) { return CHelpWnd::Show(url) != nullptr; };
}

CTessaryApp::~CTessaryApp() {
    // The window was built on m_ctx and m_doc, so it goes first, while both still exist.
    m_frame.reset();
    m_hInstanceMutex.reset();
}

bool CTessaryApp::InitInstance() {
    platform::InitApplicationIdentity();
    m_settings = std::make_unique<platform::QtSettingsStore>();
    m_ctx.settings = m_settings.get();
    m_sealer = std::make_unique<platform::SodiumSecretSealer>(m_settings->folder());
    m_ctx.sealer = m_sealer.get();
    const platform::InstallFolderChoice folder = platform::PrepareInstallFolder(*m_settings, m_options.installPath);
    m_ctx.installFolder = folder.folder;
    if (!folder.usable()) {
        // Nothing falls back to the current folder: the run ends with the folder and the reason.
        m_ctx.prompter->message(IDS_INSTALL_FOLDER_UNUSABLE,
                                FormatText(strings().text(IDS_INSTALL_FOLDER_UNUSABLE), folder.folder) + "\n\n" +
                                    AsSentence(folder.error),
                                MessageIcon::Error, MessageButtons::Ok);
        m_exitCode = 1;
        return false;
    }

    // The language of the system picks the pack; without one the English set stays.
    platform::LoadedLanguage language =
        platform::LoadLanguagePack(platform::LanguageFolders(m_ctx.installFolder), platform::SystemLocaleName());
    m_ctx.menuTexts = language.menus;

    CStartupWnd::EnableStartupWnd(m_options.startupWindow);

    // One instance per user and settings: a second start raises the first and ends with 0.
    m_hInstanceMutex = std::make_unique<platform::SingleInstance>(QStringLiteral("D90MFP"),
                                                                  QString::fromStdString(m_settings->folder()));
    if (m_hInstanceMutex->acquire() == platform::SingleInstance::Outcome::AlreadyRuns) {
        m_hInstanceMutex->notifyRunning();
        m_hInstanceMutex.reset();
        m_exitCode = 0;
        return false;
    }

    ChooseIconTheme();
    QApplication::setWindowIcon(IconByNumber(IDR_MAINFRAME));
    // The desktop entry the package installs: Wayland compositors and task bars match the
    // window to it (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.karst.Orvane"));

    // The devices' off-line choices come from the settings the command line shares.
    m_doc.SetSealer(m_sealer.get());
    DocumentLoad load = m_doc.OnNewDocument(m_ctx.installFolder, m_settings.get());
    if (!load.standardReason.empty())
        m_ctx.prompter->message(IDS_LIST_OPEN_FAILED,
                                FormatText(strings().text(IDS_LIST_OPEN_FAILED), load.standardPath) + "\n\n" +
                                    AsSentence(load.standardReason) + "\n\n" + strings().text(IDS_LIST_KEPT_AS_IT_IS),
                                MessageIcon::Warning, MessageButtons::Ok);
    if (load.status == DocumentLoad::Failed)
        m_ctx.prompter->message(IDS_LIST_OPEN_FAILED,
                                FormatText(strings().text(IDS_LIST_OPEN_FAILED), load.path) + "\n\n" +
                                    AsSentence(load.reason) + "\n\n" + strings().text(IDS_LIST_KEPT_AS_IT_IS),
                                MessageIcon::Warning, MessageButtons::Ok);

    m_backups = std::make_unique<DeviceBackups>(
        DeviceBackups::FromSettings(BackupRootFor(m_ctx.installFolder), *m_settings, DocumentMacLookup(m_doc)));
    m_ctx.backups = m_backups.get();

    m_frame = std::make_unique<CMainFrame>(m_ctx, m_doc);
    m_frame->RestoreWindowPlacement();
    QObject::connect(m_hInstanceMutex.get(), &platform::SingleInstance::raiseRequested, m_frame.get(),
                     [frame = m_frame.get()] { frame->ActivateFrame(); });
    // The main window's close ends the run: the device windows and the guide go with it, and
    // the process does not run on behind windows nobody can reach the list from.
    QObject::connect(m_frame.get(), &CMainFrame::closed, qApp, [frame = m_frame.get()] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != frame && w->isVisible())
                w->close();
        // Outside an event loop (a close after the loop ended) there is nothing to leave, and
        // an exit then would make every later loop of the thread return at once.
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(0);
    });
    m_frame->show();
    m_frame->View()->OnInitialUpdate();
    m_frame->setWindowTitle(fromLocal(MainWindowTitle(strings())));
    m_frame->repaint();
    return true;
}

// The settings are written before the instance is released, so a start that takes over afterwards
// finds them complete. m_settings is null if InitInstance was never called.
int CTessaryApp::ExitInstance() {
    if (m_settings)
        m_settings->sync();
    m_hInstanceMutex.reset();
    return m_exitCode;
}

}  // namespace orvane::gui
