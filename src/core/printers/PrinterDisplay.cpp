/*
 * Turns a printer's report into what a list row shows: image, status text, supply, pages and bar
 * colour. The functions keep no state; they take report values, and a string table where text is
 * translated, and return plain values. Missing data comes back as an empty string or an empty
 * optional, so a caller can show a blank cell. LowestSupply picks an index into the supplies, and
 * SupplyCellText words one such supply.
 */
#include "core/printers/PrinterDisplay.h"

#include "core/devicelist/ViewRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace orvane {

std::string PrinterStateText(stdprint::PrinterState state, const StringTable& table) {
    switch (state) {
    case stdprint::PrinterState::Idle: return table.text(IDS_PRINTER_IDLE);
    case stdprint::PrinterState::Processing: return table.text(IDS_PRINTER_PROCESSING);
    case stdprint::PrinterState::Stopped: return table.text(IDS_PRINTER_STOPPED);
    case stdprint::PrinterState::Unknown: break;
    }
    return std::string();
}

PrinterListState StandardPrinterListState(const stdprint::QueryResult& asked, const StringTable& table) {
    PrinterListState s;
    // A walk cut short still says how the printer was; nothing at all is "cannot connect".
    const bool answered = asked.ok() || (asked.error == stdprint::QueryError::StoppedAnswering &&
                                         asked.report.state != stdprint::PrinterState::Unknown);
    if (!answered) {
        s.image = IMAGE_CANNOT_CONNECT;
        return s;
    }
    const stdprint::PrinterReport& r = asked.report;
    s.image = r.state == stdprint::PrinterState::Stopped ? IMAGE_BUSY : IMAGE_ONLINE;
    s.statusText = PrinterStateText(r.state, table);
    std::string reasons;
    for (const std::string& reason : r.reasons) {
        // IPP sends the keyword "none" when there is no reason, so it is dropped like an empty
        // one. The reasons "media-jam", "none" and "door-open" become "media-jam, door-open".
        if (reason.empty() || reason == "none")
            continue;
        reasons += (reasons.empty() ? "" : ", ") + reason;
    }
    // An unknown state has no text of its own, so the reasons then stand alone, without a leading
    // colon.
    if (!reasons.empty())
        s.statusText = s.statusText.empty() ? reasons : s.statusText + ": " + reasons;
    return s;
}

namespace {

// Lower is more urgent: empty, low, then by percent, then ok without a percent, then unknown.
std::pair<int, int> urgency(const stdprint::Supply& s) {
    // Pairs compare by the first number, then the second. A low supply at 40 % gives {1, 40} and
    // comes before an ok one at 5 %, {2, 5}. An empty or low supply without a percent counts as 0.
    if (s.state == stdprint::SupplyState::Empty)
        return {0, s.percent.value_or(0)};
    if (s.state == stdprint::SupplyState::Low)
        return {1, s.percent.value_or(0)};
    if (s.percent)
        return {2, *s.percent};
    return {s.state == stdprint::SupplyState::Ok ? 3 : 4, 0};
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::optional<size_t> LowestSupply(const std::vector<stdprint::Supply>& supplies) {
    std::optional<size_t> best;
    // The strict comparison keeps the earlier supply on a tie, so the choice is stable for the
    // same report.
    for (size_t i = 0; i < supplies.size(); ++i)
        if (!best || urgency(supplies[i]) < urgency(supplies[*best]))
            best = i;
    return best;
}

std::string SupplyCellText(const stdprint::Supply& s) {
    std::string name = !s.colour.empty() ? s.colour : s.name;
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    std::string amount;
    // A known percent wins over the state word: an empty supply that reports 0 reads "0 %", not
    // "empty".
    if (s.percent)
        amount = std::to_string(*s.percent) + " %";
    else if (s.state == stdprint::SupplyState::Low || s.state == stdprint::SupplyState::Empty)
        amount = stdprint::SupplyStateKeyword(s.state);
    if (name.empty())
        return amount;
    return amount.empty() ? name : name + " " + amount;
}

std::string PagesCellText(const stdprint::Counters& c) {
    return c.total ? std::to_string(*c.total) : std::string();
}

std::optional<uint32_t> SupplyColourRgb(const std::string& colourText) {
    const std::string c = lower(colourText);
    if (c.size() == 7 && c[0] == '#') {
        unsigned v = 0;
        // sscanf alone would accept "#12zz34" and stop at 0x12, so every character after the #
        // must also be a hex digit.
        if (std::sscanf(c.c_str() + 1, "%6x", &v) == 1 &&
            std::all_of(c.begin() + 1, c.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }))
            return v;
        return std::nullopt;
    }
    // The colour word anywhere in the name ("photo-magenta", "light cyan", "Black Toner").
    static const std::pair<const char*, uint32_t> named[] = {
        {"cyan", 0x00A0E0},   {"magenta", 0xE0007A}, {"yellow", 0xF5D000}, {"black", 0x202020},
        {"red", 0xD02020},    {"green", 0x20A040},   {"blue", 0x2050D0},   {"orange", 0xF08020},
        {"violet", 0x8040C0}, {"gray", 0x808080},    {"grey", 0x808080},   {"white", 0xF0F0F0},
    };
    // The first word in table order wins, not the first in the text: "black/cyan" gives cyan.
    for (const auto& [word, rgb] : named)
        if (c.find(word) != std::string::npos)
            return rgb;
    return std::nullopt;
}

}  // namespace orvane
