/*
 * Builds the list of places to look for a translation and lays the first readable match over the
 * shared string table. The locale name picks the pack name, the folders are tried in order, and
 * the parsed strings go into mutableStrings() while the menu texts travel back in the result.
 */
#include "platform/LanguagePack.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace orvane::platform {

std::vector<std::string> LanguageFolders(const std::string& installFolder) {
    std::vector<std::string> folders;
    // An empty installation folder would turn into "/lang" at the root of the file system.
    if (!installFolder.empty())
        folders.push_back(installFolder + "/lang");
    const QString appDir = QCoreApplication::applicationDirPath();
    if (!appDir.isEmpty())
        folders.push_back((appDir + QLatin1String("/../share/orvane/lang")).toStdString());
    return folders;
}

std::string SystemLocaleName() { return QLocale::system().name().toStdString(); }

LoadedLanguage LoadLanguagePack(const std::vector<std::string>& folders, const std::string& localeName) {
    LoadedLanguage loaded;
    loaded.pack = LanguagePackName(LanguageIdFromLocaleName(localeName));
    for (const std::string& folder : folders) {
        QFile file(QString::fromStdString(folder + "/" + loaded.pack + ".lang"));
        // Only a regular file: opening a FIFO of that name would hold the start.
        if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        // A pack is a small text file; anything larger is not one.
        if (file.size() > 4 * 1024 * 1024)
            continue;
        const QByteArray bytes = file.readAll();
        LanguagePack pack = ParseLanguagePack(bytes.toStdString());
        // Applied while the pack is still whole; its menus are moved out right after.
        ApplyLanguagePack(pack, mutableStrings());
        loaded.menus = std::move(pack.menus);
        loaded.file = file.fileName().toStdString();
        break;
    }
    return loaded;
}

}  // namespace orvane::platform
