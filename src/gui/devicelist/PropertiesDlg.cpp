/*
 * Builds the window once, in the constructor, from two sources: the list's own record of the
 * device and the answer the caller got from it beforehand, so nothing here waits on the network.
 * The sections follow from top to bottom: a failure text if the query failed, identity, supplies,
 * page counters, alerts. A failed query does not stop the rest, and fields without a value show a
 * dash or the "not available" text. The supply bars are also kept in m_bars in report order, which
 * is what SupplyBar indexes.
 */
#include "gui/devicelist/PropertiesDlg.h"

#include "core/Services.h"
#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "core/devicelist/StandardPrinters.h"
#include "core/printers/PrinterDisplay.h"
#include "gui/app/QtPrompter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

namespace orvane::gui {

namespace {

// Text from the string table is in the local encoding, so it is converted here before it reaches a
// widget.
QString text(uint32_t id) {
    return fromLocal(strings().text(id));
}

// The device's own words are data: shown as they are, never as markup.
QLabel* plainLabel(const std::string& value) {
    // An empty value becomes "-", so a row in the form never looks as if its value failed to load.
    auto* l = new QLabel(value.empty() ? QStringLiteral("-") : fromLocal(value));
    // QLabel guesses the format by default and would render a device name such as "<b>x</b>" in
    // bold.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// An absent counter and a counter of zero differ: nullopt gives the "not available" text, 0 gives
// "0".
QString countText(const std::optional<int64_t>& n) {
    return n ? QString::number(*n) : text(IDS_NOT_AVAILABLE);
}

// The colour word is looked up first and the supply's name stands in when the colour is empty. If
// neither yields a known colour the bar is slate grey: 0x70, 0x80, 0x90 becomes "#708090" in the
// style sheet.
QString barStyle(const stdprint::Supply& s) {
    const std::optional<uint32_t> rgb = SupplyColourRgb(s.colour.empty() ? s.name : s.colour);
    const QColor colour = rgb ? QColor::fromRgb(static_cast<QRgb>(*rgb)) : QColor(0x70, 0x80, 0x90);
    return QStringLiteral("QProgressBar { border: 1px solid #888; border-radius: 2px; text-align: center; "
                          "background: #f4f4f4; } QProgressBar::chunk { background: %1; }")
        .arg(colour.name());
}

}  // namespace

// The child widgets are made without a parent; adding them to a layout that belongs to the dialog
// hands them over, so the dialog frees them.
CPropertiesDlg::CPropertiesDlg(const CCorvid& device, const stdprint::QueryResult& asked, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QString::number(IDD_DEVICE_PROPERTIES));
    const std::string shownName = device.GetDeviceName().empty() ? device.GetIPAddress() : device.GetDeviceName();
    setWindowTitle(fromLocal(FormatText(strings().text(IDS_PROPERTIES_TITLE), shownName)));
    const stdprint::PrinterReport& r = asked.report;
    auto* layout = new QVBoxLayout(this);

    // The reason goes above the sections instead of replacing them, because the record still
    // supplies the name, address and kind.
    if (!asked.ok()) {
        QLabel* why = plainLabel(asked.message.empty() ? strings().text(IDS_NOT_AVAILABLE) : asked.message);
        why->setObjectName(QString::number(IDC_PROPERTIES_ERROR));
        why->setWordWrap(true);
        layout->addWidget(why);
    }

    auto* identity = new QWidget;
    identity->setObjectName(QString::number(IDC_PROPERTIES_IDENTITY));
    auto* form = new QFormLayout(identity);
    form->setContentsMargins(0, 0, 0, 0);
    // The device's fresh answer wins for the model, while for the MAC the record wins and the
    // answer only fills a gap.
    const std::string model = !r.identity.model.empty() ? r.identity.model : device.GetModel();
    const std::string mac = !device.GetMACAddress().empty() ? device.GetMACAddress() : r.identity.mac;
    form->addRow(text(61451), plainLabel(shownName));
    form->addRow(text(IDS_PROPERTY_MODEL), plainLabel(model));
    form->addRow(text(IDS_PROPERTY_KIND), plainLabel(DeviceKindKeyword(device.GetKind())));
    form->addRow(text(61450), plainLabel(device.GetIPAddress()));
    form->addRow(text(61449), plainLabel(mac));
    form->addRow(text(IDS_PROPERTY_FIRMWARE), plainLabel(r.identity.firmware));
    form->addRow(text(IDS_PROPERTY_UUID), plainLabel(r.identity.uuid));
    // Reasons are joined to the state text with commas, leaving out empty ones and the keyword
    // "none". With the reasons "none" and "toner-low" only ", toner-low" is added, or "toner-low"
    // alone if the state text is empty.
    std::string state = PrinterStateText(r.state, strings());
    for (const std::string& reason : r.reasons)
        if (!reason.empty() && reason != "none")
            state += (state.empty() ? "" : ", ") + reason;
    form->addRow(text(IDS_PROPERTY_STATE), plainLabel(state));
    layout->addWidget(identity);

    auto* supplies = new QGroupBox(text(IDS_COLUMN_SUPPLIES));
    supplies->setObjectName(QString::number(IDC_PROPERTIES_SUPPLIES));
    auto* grid = new QGridLayout(supplies);
    // With no supplies this label is the whole group and m_bars stays empty, so SupplyBar(0) gives
    // nullptr.
    if (r.supplies.empty())
        grid->addWidget(new QLabel(text(IDS_NOT_AVAILABLE)), 0, 0);
    int row = 0;
    for (const stdprint::Supply& s : r.supplies) {
        grid->addWidget(plainLabel(s.name.empty() ? s.colour : s.name), row, 0);
        auto* bar = new QProgressBar;
        bar->setRange(0, 100);
        // A supply without a percentage gets an empty bar; the amount label beside it tells
        // unknown from really empty.
        bar->setValue(s.percent.value_or(0));
        // The amount beside the bar, where every bar colour leaves it readable; the special
        // levels in words.
        bar->setTextVisible(false);
        bar->setStyleSheet(barStyle(s));
        bar->setMinimumWidth(180);
        bar->setMaximumHeight(16);
        // Pushed once per supply and in the loop's order, so index i in m_bars is row i of the
        // grid.
        m_bars.push_back(bar);
        grid->addWidget(bar, row, 1);
        // A known percentage of 42 reads "42 %"; without one, the level decides between the two
        // wordings.
        const std::string amount = s.percent                                  ? std::to_string(*s.percent) + " %"
                                   : s.level == stdprint::kLevelSomeRemaining ? "some remaining"
                                                                              : "unknown";
        QLabel* amountLabel = plainLabel(amount);
        amountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amountLabel->setMinimumWidth(48);
        grid->addWidget(amountLabel, row, 2);
        QLabel* stateLabel = plainLabel(stdprint::SupplyStateKeyword(s.state));
        if (s.state == stdprint::SupplyState::Empty)
            stateLabel->setStyleSheet(QStringLiteral("color: #c01010; font-weight: bold;"));
        else if (s.state == stdprint::SupplyState::Low)
            stateLabel->setStyleSheet(QStringLiteral("color: #b06000; font-weight: bold;"));
        grid->addWidget(stateLabel, row, 3);
        ++row;
    }
    layout->addWidget(supplies);

    auto* counters = new QGroupBox(text(IDS_COLUMN_PAGES));
    counters->setObjectName(QString::number(IDC_PROPERTIES_COUNTERS));
    auto* cform = new QFormLayout(counters);
    cform->addRow(text(IDS_PAGES_TOTAL), new QLabel(countText(r.counters.total)));
    cform->addRow(text(IDS_PAGES_COLOUR), new QLabel(countText(r.counters.colour)));
    cform->addRow(text(IDS_PAGES_MONOCHROME), new QLabel(countText(r.counters.monochrome)));
    layout->addWidget(counters);

    auto* alerts = new QGroupBox(text(IDS_PROPERTY_ALERTS));
    auto* alayout = new QVBoxLayout(alerts);
    m_alerts = new QListWidget;
    m_alerts->setObjectName(QString::number(IDC_PROPERTIES_ALERTS));
    m_alerts->setFocusPolicy(Qt::NoFocus);
    // An alert without a description is shown by its code, so the line still says more than its
    // severity.
    for (const stdprint::Alert& a : r.alerts)
        m_alerts->addItem(fromLocal(std::string(stdprint::AlertSeverityKeyword(a.severity)) + ": " +
                                    (a.description.empty() ? a.code : a.description)));
    m_alerts->setMaximumHeight(90);
    alayout->addWidget(m_alerts);
    layout->addWidget(alerts);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so the box emits rejected, not accepted, when it is
    // pressed.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Negative and too large indexes both give nullptr; with three supplies 0 to 2 are valid. The
// dialog keeps ownership of the bar.
QProgressBar* CPropertiesDlg::SupplyBar(int i) const {
    return i >= 0 && static_cast<size_t>(i) < m_bars.size() ? m_bars[static_cast<size_t>(i)] : nullptr;
}

}  // namespace orvane::gui
