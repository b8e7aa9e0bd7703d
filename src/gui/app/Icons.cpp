/*
 * Maps image indexes, icon numbers and command numbers to icons. Device states and numbered icons
 * come straight from the built-in SVG resources, while commands ask the desktop theme first and
 * fall back to a resource. Numbers without an entry give a null QIcon, which callers can test with
 * isNull().
 */
#include "gui/app/Icons.h"

#include "core/app/BookResources.h"
#include "core/Commands.h"

#include <QDir>
#include <QFileInfo>

namespace orvane::gui {

namespace {

// The name is the bare file name: "online" becomes ":/icons/online.svg".
QIcon resourceIcon(const char* name) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))); }

}  // namespace

QIcon DeviceStateIcon(int image) {
    switch (image) {
    case 0: return resourceIcon("new-device");
    case 1: return resourceIcon("online");
    case 2: return resourceIcon("busy");
    case 3: return resourceIcon("cannot-connect");
    case 4: return resourceIcon("offline");
    default: return QIcon();
    }
}

QIcon IconByNumber(uint32_t number) {
    // Two numbers lead to each device state, so both go through DeviceStateIcon and show the same
    // picture: 133 and 134 both give index 1.
    switch (number) {
    case 137:
    case 131: return DeviceStateIcon(0);
    case 133:
    case 134: return DeviceStateIcon(1);
    case 138:
    case 132: return DeviceStateIcon(2);
    case 135:
    case 136: return DeviceStateIcon(3);
    case 157:
    case 159: return DeviceStateIcon(4);
    case IDR_MAINFRAME: return resourceIcon("orvane");
    case IDI_BOOK_EMAIL: return resourceIcon("book-email");
    case IDI_BOOK_OTHER: return resourceIcon("book-other");
    case IDI_BOOK_PROFILE: return resourceIcon("book-profile");
    default: return QIcon();
    }
}

QIcon CommandIcon(uint32_t command) {
    struct Entry {
        uint32_t command;
        const char* theme;   // freedesktop name
        const char* ours;    // our resource
    };
    // A command needs a row here to get an icon; the third column must name an existing SVG
    // resource, since it is what shows when the theme lacks the second.
    static const Entry entries[] = {
        {ID_FILE_NEW_DEVICE, "document-new", "new-device"},
        {ID_FILE_DELETE, "edit-delete", "cmd-edit-delete"},
        {ID_TOOLS_MENU, "web-browser", "cmd-web-menu"},
        {ID_TOOLS_ADDRESS_BOOK, "x-office-address-book", "cmd-address-book"},
        {ID_TOOLS_FOLDER, "folder", "cmd-folder"},
        {ID_TOOLS_PHONE_BOOK, "phone", "cmd-phone-book"},
        {ID_APP_ABOUT, "help-about", "cmd-help-about"},
        {ID_TOOLS_ADDITIONAL_SETTINGS, "preferences-system", "cmd-settings"},
    };
    // fromTheme returns its second argument when the current theme has no icon of that name.
    for (const Entry& e : entries)
        if (e.command == command)
            return QIcon::fromTheme(QLatin1String(e.theme), resourceIcon(e.ours));
    return QIcon();
}

void ChooseIconTheme() {
    // A theme the desktop has set is respected. "hicolor" counts as none, since it is the common
    // fallback theme and need not hold the command icons.
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != QLatin1String("hicolor"))
        return;
    // The first search path holding Adwaita decides. If none does, the theme name stays as it was
    // and CommandIcon relies on its resources.
    for (const QString& path : QIcon::themeSearchPaths()) {
        if (QFileInfo::exists(path + QLatin1String("/Adwaita/index.theme"))) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
            return;
        }
    }
}

}  // namespace orvane::gui
