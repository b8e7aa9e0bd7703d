#include "stdprint/Mapping.h"

#include <gtest/gtest.h>

using namespace orvane::stdprint;

namespace {

struct LevelCase {
    int level, max;
    bool receptacle;
    int low;
    std::optional<int> percent;
    SupplyState state;
};

TEST(SupplyLevels, PercentAndStateFromLevelAndCapacity) {
    const LevelCase cases[] = {
        {80, 100, false, 10, 80, SupplyState::Ok},
        {10, 100, false, 10, 10, SupplyState::Low},
        {11, 100, false, 10, 11, SupplyState::Ok},
        {0, 100, false, 10, 0, SupplyState::Empty},
        {750, 1000, false, 10, 75, SupplyState::Ok},
        {1, 1000, false, 10, 1, SupplyState::Low},                 // a tenth of a percent left is not 0 %
        {150, 100, false, 10, 100, SupplyState::Ok},               // more than the capacity counts as full
        {-3, 100, false, 10, std::nullopt, SupplyState::Ok},       // some remaining
        {-2, 100, false, 10, std::nullopt, SupplyState::Unknown},  // unknown
        {-1, 100, false, 10, std::nullopt, SupplyState::Unknown},  // other
        {-7, 100, false, 10, std::nullopt, SupplyState::Unknown},  // not a defined value
        {50, -2, false, 10, std::nullopt, SupplyState::Unknown},   // capacity unknown
        {50, -1, false, 10, std::nullopt, SupplyState::Unknown},   // no restriction
        {0, -1, false, 10, std::nullopt, SupplyState::Empty},      // nothing left is still nothing
        {5, 0, false, 10, std::nullopt, SupplyState::Unknown},     // no capacity to divide by
        {30, 100, true, 10, 70, SupplyState::Ok},                  // a receptacle: the room left
        {95, 100, true, 10, 5, SupplyState::Low},
        {100, 100, true, 10, 0, SupplyState::Empty},
        {0, -2, true, 10, std::nullopt, SupplyState::Unknown},  // an empty receptacle of unknown size
        {25, 100, false, 30, 25, SupplyState::Low},             // the printer's own low mark
        {25, 100, false, 500, 25, SupplyState::Ok},             // a mark out of range takes the default
    };
    for (const LevelCase& c : cases) {
        Supply s;
        s.level = c.level;
        s.max = c.max;
        s.receptacle = c.receptacle;
        ClassifySupply(s, c.low);
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.max) + (c.receptacle ? " receptacle" : ""));
        EXPECT_EQ(s.percent, c.percent);
        EXPECT_EQ(s.state, c.state);
    }
}

TEST(SupplyLevels, ExtremeValuesStayInRange) {
    for (int level : {0, 1, 0x7FFFFFFF})
        for (int max : {1, 2, 0x7FFFFFFF}) {
            Supply s;
            s.level = level;
            s.max = max;
            ClassifySupply(s);
            ASSERT_TRUE(s.percent);
            EXPECT_GE(*s.percent, 0);
            EXPECT_LE(*s.percent, 100);
        }
}

TEST(Colours, NamesFromIppAndColorantTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"#000000", "black"},
        {"#00FFFF", "cyan"},
        {"#ff00ff", "magenta"},
        {"#FFFF00", "yellow"},
        {"#00FFFF#FF00FF", "cyan+magenta"},
        {"#123456", "#123456"},
        {"#12345", "#12345"},
        {"none", ""},
        {"", ""},
        {"unknown", ""},
        {"Black Toner", "black"},
        {"Light Cyan", "light-cyan"},
        {"Photo Black Ink", "photo-black"},
        {"gray", "grey"},
        {"Vermilion", "Vermilion"},
        {std::string("cyan\0\0", 6), "cyan"},
        {"  yellow \r\n", "yellow"},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(ColourName(text), name) << text;
}

TEST(SupplyTypes, PrinterMibTypesAsIppKeywords) {
    EXPECT_EQ(SnmpSupplyTypeKeyword(3), "toner");
    EXPECT_EQ(SnmpSupplyTypeKeyword(4), "waste-toner");
    EXPECT_EQ(SnmpSupplyTypeKeyword(9), "opc");
    EXPECT_EQ(SnmpSupplyTypeKeyword(21), "toner-cartridge");
    EXPECT_EQ(SnmpSupplyTypeKeyword(36), "matte-ink");
    EXPECT_EQ(SnmpSupplyTypeKeyword(0), "other");
    EXPECT_EQ(SnmpSupplyTypeKeyword(37), "other");
    EXPECT_EQ(SnmpSupplyTypeKeyword(-5), "other");
    EXPECT_TRUE(SnmpSupplyIsReceptacle(4));
    EXPECT_FALSE(SnmpSupplyIsReceptacle(3));
    EXPECT_TRUE(IppSupplyIsReceptacle("waste-ink"));
    EXPECT_FALSE(IppSupplyIsReceptacle("toner"));
}

TEST(PrinterStates, HostResourcesStatusesAsFourStates) {
    using O = std::optional<long>;
    struct Case {
        O device, printer;
        PrinterState state;
    } const cases[] = {
        {2, 3, PrinterState::Idle},        {2, 4, PrinterState::Processing},   {2, 5, PrinterState::Processing},
        {5, 3, PrinterState::Stopped},     {3, 1, PrinterState::Stopped},      {2, 1, PrinterState::Idle},
        {3, 3, PrinterState::Idle},        {O{}, 4, PrinterState::Processing}, {5, O{}, PrinterState::Stopped},
        {O{}, O{}, PrinterState::Unknown}, {1, 2, PrinterState::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnmpPrinterState(c.device, c.printer), c.state)
            << c.device.value_or(-1) << " " << c.printer.value_or(-1);
    EXPECT_EQ(IppPrinterState(3), PrinterState::Idle);
    EXPECT_EQ(IppPrinterState(4), PrinterState::Processing);
    EXPECT_EQ(IppPrinterState(5), PrinterState::Stopped);
    EXPECT_EQ(IppPrinterState(9), PrinterState::Unknown);
}

TEST(PrinterStates, DetectedErrorFlagsFromTheHighBitOn) {
    EXPECT_EQ(DetectedErrorReasons(std::string("\x14\x00", 2)), (std::vector<std::string>{"toner-empty", "media-jam"}));
    EXPECT_EQ(DetectedErrorReasons(std::string("\x00\x80", 2)), (std::vector<std::string>{"input-tray-missing"}));
    EXPECT_EQ(DetectedErrorReasons("\xC0"), (std::vector<std::string>{"media-low", "media-empty"}));
    EXPECT_TRUE(DetectedErrorReasons("").empty());
    // Bits past the ones the MIB names are not read as reasons.
    EXPECT_EQ(DetectedErrorReasons(std::string("\x00\x01\xFF\xFF", 4)), std::vector<std::string>{});
}

TEST(Alerts, PrinterMibSeveritiesAndCodes) {
    EXPECT_EQ(SnmpAlertSeverity(3), AlertSeverity::Critical);
    EXPECT_EQ(SnmpAlertSeverity(4), AlertSeverity::Warning);
    EXPECT_EQ(SnmpAlertSeverity(5), AlertSeverity::Warning);
    EXPECT_EQ(SnmpAlertSeverity(1), AlertSeverity::Info);
    EXPECT_EQ(SnmpAlertCodeKeyword(8), "media-jam");
    EXPECT_EQ(SnmpAlertCodeKeyword(1101), "toner-empty");
    EXPECT_EQ(SnmpAlertCodeKeyword(1104), "toner-low");
    EXPECT_EQ(SnmpAlertCodeKeyword(501), "door-open");
    EXPECT_EQ(SnmpAlertCodeKeyword(424242), "other");
}

TEST(Alerts, IppReasonsBySuffix) {
    struct Case {
        const char* reason;
        bool alert;
        AlertSeverity severity;
        const char* code;
    } const cases[] = {
        {"media-jam-error", true, AlertSeverity::Critical, "media-jam"},
        {"toner-low-warning", true, AlertSeverity::Warning, "toner-low"},
        {"toner-low-report", true, AlertSeverity::Info, "toner-low"},
        {"media-empty", true, AlertSeverity::Critical, "media-empty"},
        {"-error", true, AlertSeverity::Critical, "other"},
        {"none", false, AlertSeverity::Info, ""},
        {"", false, AlertSeverity::Info, ""},
    };
    for (const Case& c : cases) {
        std::optional<Alert> a = IppReasonAlert(c.reason);
        ASSERT_EQ(a.has_value(), c.alert) << c.reason;
        if (a) {
            EXPECT_EQ(a->severity, c.severity) << c.reason;
            EXPECT_EQ(a->code, c.code) << c.reason;
        }
    }
}

TEST(Alerts, IppPrinterAlertValues) {
    std::optional<Alert> a =
        IppPrinterAlert("code=mediaJam;severity=critical;index=1;group=inputTray", "Jam in tray 2");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, "mediaJam");
    EXPECT_EQ(a->severity, AlertSeverity::Critical);
    EXPECT_EQ(a->description, "Jam in tray 2");
    a = IppPrinterAlert("severity=warning; code = doorOpen ;", "");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, "doorOpen");
    EXPECT_EQ(a->severity, AlertSeverity::Warning);
    EXPECT_EQ(a->description, "doorOpen");
    EXPECT_FALSE(IppPrinterAlert("severity=critical;index=1", "x"));
    EXPECT_FALSE(IppPrinterAlert("", ""));
    EXPECT_FALSE(IppPrinterAlert("code=;;;", ""));
}

TEST(Texts, CleanAndMac) {
    EXPECT_EQ(CleanText(std::string("Black Toner\0\0\0", 14)), "Black Toner");
    EXPECT_EQ(CleanText(" \tname\r\n"), "name");
    EXPECT_EQ(CleanText(std::string("a\x01"
                                    "b",
                                    3)),
              std::string("a\x01"
                          "b",
                          3));
    EXPECT_EQ(FormatMac(std::string("\x00\x11\x22\xAA\xBB\xCC", 6)), "001122AABBCC");
    EXPECT_EQ(FormatMac(std::string(6, '\0')), "");
    EXPECT_EQ(FormatMac("abc"), "");
    EXPECT_EQ(FormatMac(""), "");
}

}  // namespace

namespace {

TEST(Colours, OnlyKnownColoursComeFromASupplyName) {
    EXPECT_EQ(ColourInName("Cyan Toner Cartridge"), "cyan");
    EXPECT_EQ(ColourInName("Drum Unit"), "");
    EXPECT_EQ(ColourInName(""), "");
}

}  // namespace
