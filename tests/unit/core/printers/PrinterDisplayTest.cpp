// What the device list shows of a printer's report: the state image and text, the lowest
// supply, the pages, the colour of a supply's bar.
#include "core/printers/PrinterDisplay.h"

#include "core/devicelist/ViewRules.h"

#include <gtest/gtest.h>

using namespace orvane;
namespace sp = orvane::stdprint;

namespace {

sp::Supply supply(const std::string& colour, std::optional<int> percent, sp::SupplyState state) {
    sp::Supply s;
    s.colour = colour;
    s.name = colour + " toner";
    s.percent = percent;
    s.state = state;
    return s;
}

}  // namespace

TEST(PrinterDisplay, StatesMapToTheListsImages) {
    struct Case {
        sp::QueryError error;
        sp::PrinterState state;
        std::vector<std::string> reasons;
        int image;
        const char* text;
    };
    const Case cases[] = {
        {sp::QueryError::None, sp::PrinterState::Idle, {"none"}, IMAGE_ONLINE, "Idle"},
        {sp::QueryError::None, sp::PrinterState::Processing, {}, IMAGE_ONLINE, "Printing"},
        {sp::QueryError::None, sp::PrinterState::Stopped, {"media-jam"}, IMAGE_BUSY, "Stopped: media-jam"},
        {sp::QueryError::None, sp::PrinterState::Unknown, {"door-open"}, IMAGE_ONLINE, "door-open"},
        {sp::QueryError::NoAnswer, sp::PrinterState::Unknown, {}, IMAGE_CANNOT_CONNECT, ""},
        {sp::QueryError::AuthFailed, sp::PrinterState::Unknown, {}, IMAGE_CANNOT_CONNECT, ""},
        // A walk cut short after the state came still shows it; before, nothing answered.
        {sp::QueryError::StoppedAnswering, sp::PrinterState::Idle, {}, IMAGE_ONLINE, "Idle"},
        {sp::QueryError::StoppedAnswering, sp::PrinterState::Unknown, {}, IMAGE_CANNOT_CONNECT, ""},
    };
    for (const Case& c : cases) {
        sp::QueryResult r;
        r.error = c.error;
        r.report.state = c.state;
        r.report.reasons = c.reasons;
        const PrinterListState s = StandardPrinterListState(r, strings());
        EXPECT_EQ(s.image, c.image) << c.text;
        EXPECT_EQ(s.statusText, c.text);
    }
}

TEST(PrinterDisplay, TheLowestSupplyIsTheMostUrgent) {
    using S = sp::SupplyState;
    EXPECT_FALSE(LowestSupply({}));
    EXPECT_EQ(LowestSupply({supply("black", 60, S::Ok), supply("cyan", 12, S::Ok), supply("yellow", 30, S::Ok)}), 1u);
    // Empty before low, low before a smaller percent that the printer calls ok, known before unknown.
    EXPECT_EQ(LowestSupply({supply("black", 5, S::Ok), supply("cyan", 20, S::Low)}), 1u);
    EXPECT_EQ(LowestSupply({supply("black", std::nullopt, S::Low), supply("cyan", 0, S::Empty)}), 1u);
    EXPECT_EQ(LowestSupply({supply("black", std::nullopt, S::Unknown), supply("cyan", 90, S::Ok)}), 1u);
}

TEST(PrinterDisplay, CellTexts) {
    using S = sp::SupplyState;
    EXPECT_EQ(SupplyCellText(supply("cyan", 8, S::Low)), "Cyan 8 %");
    EXPECT_EQ(SupplyCellText(supply("black", std::nullopt, S::Low)), "Black low");
    EXPECT_EQ(SupplyCellText(supply("black", std::nullopt, S::Unknown)), "Black");
    sp::Supply waste = supply("", 70, S::Ok);
    waste.name = "waste toner box";
    EXPECT_EQ(SupplyCellText(waste), "Waste toner box 70 %");
    sp::Counters c;
    EXPECT_EQ(PagesCellText(c), "");
    c.total = 0;
    EXPECT_EQ(PagesCellText(c), "0");
    c.total = 9876543210;
    EXPECT_EQ(PagesCellText(c), "9876543210");
}

TEST(PrinterDisplay, SupplyColours) {
    EXPECT_EQ(SupplyColourRgb("cyan"), 0x00A0E0u);
    EXPECT_EQ(SupplyColourRgb("Photo-Magenta"), 0xE0007Au);
    EXPECT_EQ(SupplyColourRgb("Black Toner Cartridge"), 0x202020u);
    EXPECT_EQ(SupplyColourRgb("#4A90D9"), 0x4A90D9u);
    EXPECT_FALSE(SupplyColourRgb("#4A90Z9"));
    EXPECT_FALSE(SupplyColourRgb("#fff"));
    EXPECT_FALSE(SupplyColourRgb("drum"));
    EXPECT_FALSE(SupplyColourRgb(""));
}
