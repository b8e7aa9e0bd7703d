/*
 * Each command builds its DesktopBookServices on the stack and runs the core's profile work
 * through it, declared ahead of the import so that it is destroyed after it. Both imports share
 * one modal window, told apart by the 0 or 1 argument, and finish by opening the device's page.
 */
#include "gui/profiles/ProfileCommands.h"

#include "core/profiles/ProfileCommands.h"
#include "gui/app/QtPrompter.h"
#include "gui/profiles/ProfileFileDlg.h"
#include "gui/session/BookSession.h"

#include <QApplication>
#include <QFileInfo>

namespace orvane::gui {

void ExportProfilesCommand(DesktopContext& context, const std::string& ip) {
    DesktopBookServices books(context);
    std::optional<std::string> path;
    std::vector<Profile> profiles;
    const ExportOutcome outcome = ExportProfiles(
        ip,
        [&] {
            FileChoice choice;
            choice.save = true;
            choice.filter = "(*.pr)|*.pr";
            choice.defaultExtension = "pr";
            choice.initialName = "*.pr";
            // The export asks 61563 itself before it replaces a file.
            choice.confirmOverwrite = false;
            // The choice is stored as well as returned, because the status text needs the path
            // after the export has ended.
            return path = context.prompter->chooseFile(choice);
        },
        books.services(), &profiles);
    // The path is dereferenced for Written alone; a cancelled choice leaves it empty.
    if (outcome == ExportOutcome::Written)
        ShowExported(context, CountText(static_cast<long long>(profiles.size()), "profile", "profiles"), *path);
}

void ImportProfilesFileCommand(DesktopContext& context, const std::string& ip) {
    FileChoice choice;
    choice.filter = strings().text(MSG_PROFILE_FILTER) + "|*.pr";
    const std::optional<std::string> path = context.prompter->chooseFile(choice);
    if (!path)
        return;
    DesktopBookServices books(context);
    ProfileImport import(ip, books.services());
    // The full path is what gets loaded, while the window shows the last part: /home/a/office.pr
    // appears as office.pr.
    CProfileFileDlg dlg(import, 0, *path, toLocal(QFileInfo(fromLocal(*path)).fileName()),
                        QApplication::activeWindow());
    // The result is not looked at, so the page opens after Cancel too.
    dlg.DoModal();
    OpenBookPage(context, ip, PROFILES_PAGE);
}

void ImportProfilesFromDevice(DesktopContext& context, const CCorvid& source, const std::string& targetIp,
                              DeviceImportCounters& counters) {
    DesktopBookServices books(context);
    ProfileImport import(targetIp, books.services());
    CProfileFileDlg dlg(import, 1, source.GetIPAddress(),
                        FillText("%s(%s)", {source.GetDeviceName(), source.GetIPAddress()}),
                        QApplication::activeWindow());
    // AfterProfileCopy runs only after OK, so a cancelled window leaves the counters alone and
    // still goes on to the page.
    if (dlg.DoModal() == QDialog::Accepted && !AfterProfileCopy(dlg.GetSelectedProfiles(), counters, books.services()))
        return;  // more than 40 copied in this run: 61585, and no page
    OpenBookPage(context, targetIp, PROFILES_PAGE);
}

}  // namespace orvane::gui
