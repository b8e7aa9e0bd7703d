/*
 * Assembles display texts by cutting, joining and filling strings from the table, and builds the
 * help path; no state is kept between calls.
 */
#include "core/app/AppTexts.h"

#include "core/Commands.h"
#include "core/devicelist/InstallPath.h"

namespace orvane {

std::string MainWindowTitle(const StringTable& table) {
    std::string title = table.text(IDS_MAIN_TITLE);
    // On a title shorter than three characters substr(3) would throw.
    return title.size() > 3 ? title.substr(3) : std::string();
}

std::string AboutLicenceText(const StringTable& table) {
    std::string text;
    for (uint32_t id : {61657u, 61652u, 61653u, 61654u, 61655u, 61656u})
        text += table.text(id);
    return text;
}

std::string AboutVersionLine(const StringTable& table, const std::string& productVersion) {
    return MainWindowTitle(table) + " (" + productVersion + ")";
}

std::string CommandPrompt(const StringTable& table, uint32_t command) {
    std::string s = table.text(command);
    return s.substr(0, s.find('\n'));
}

std::string CommandTooltip(const StringTable& table, uint32_t command) {
    std::string s = table.text(command);
    size_t nl = s.find('\n');
    // Without this test npos + 1 would wrap to 0 and a string with no line break would become its
    // own tooltip.
    return nl == std::string::npos ? std::string() : s.substr(nl + 1);
}

std::string HelpPath(const std::string& installFolder) { return InstallFile(installFolder, HELP_FILE_NAME); }

std::string FormatText(const std::string& format, const std::string& argument) {
    size_t at = format.find("%s");
    if (at == std::string::npos)
        return format;
    // Only the first %s is replaced, and a %s inside the argument stays as text.
    return format.substr(0, at) + argument + format.substr(at + 2);
}

std::string AsSentence(const std::string& reason) {
    std::string out = reason;
    // An empty reason stays empty, without a lone full stop.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    if (!out.empty() && out.back() != '.')
        out += '.';
    return out;
}

}  // namespace orvane
