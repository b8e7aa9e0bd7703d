// Texts of devices, files and directories are shown as plain text in the desktop, never as
// markup: the device list's cells and tool tips, message boxes and labels, with a device named
// with markup that a rich-text label would render (and whose image it would try to fetch).
#include "GuiFixture.h"
#include "gui/app/QtPrompter.h"
#include "core/devicelist/InstallPath.h"
#include "gui/ldap/DirectoryCommands.h"
#include "gui/ldap/LdapQueryDlg.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>

using namespace guitest;
using namespace orvane;

namespace {

const std::string kMarkupName = "<b>x</b><img src=http://127.0.0.1:1/>";

class PlainTexts : public DesktopTest {};

}  // namespace

TEST_F(PlainTexts, TheDeviceListShowsAMarkupNameAsItIs) {
    ASSERT_TRUE(Qt::mightBeRichText(QString::fromStdString(kMarkupName))) << "a label would guess rich text";
    addRecord("127.29.3.1", kMarkupName);
    open();
    view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
    const gui::DeviceListModel& model = view().Model();
    int row = -1;
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.data(model.index(i, 0), Qt::DisplayRole).toString().contains(QStringLiteral("<b>")))
            row = i;
    ASSERT_GE(row, 0) << "the name is listed as it is";
    EXPECT_EQ(model.data(model.index(row, 0), Qt::DisplayRole).toString().toStdString(),
              kMarkupName + "\n(127.29.3.1)");
    // Tool tips are taken for rich text when they look like it: what they show is the text itself.
    for (int column = 0; column < model.columnCount(); ++column) {
        const QVariant tip = model.data(model.index(row, column), Qt::ToolTipRole);
        const QVariant shown = model.data(model.index(row, column), Qt::DisplayRole);
        if (!tip.isValid())
            continue;
        QTextDocument rendered;
        if (Qt::mightBeRichText(tip.toString()))
            rendered.setHtml(tip.toString());
        else
            rendered.setPlainText(tip.toString());
        EXPECT_EQ(rendered.toPlainText(), column == 0 ? QStringLiteral("127.29.3.1") : shown.toString()) << column;
    }

    // A tool tip of the name itself (a list of devices without addresses shows the label).
    QTextDocument rendered;
    rendered.setHtml(gui::PlainToolTip(QString::fromStdString(kMarkupName)));
    EXPECT_EQ(rendered.toPlainText().toStdString(), kMarkupName);
    EXPECT_EQ(gui::PlainToolTip(QStringLiteral("Floor 1")), QStringLiteral("Floor 1"));
}

TEST_F(PlainTexts, MessageBoxesAndLabelsShowTheTextNotMarkup) {
    gui::QtPrompter boxes;
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        shown = box->text();
        box->accept();
    });
    boxes.message(0, "Cannot reach " + kMarkupName, MessageIcon::Warning, MessageButtons::Ok);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown.toStdString(), "Cannot reach " + kMarkupName);

    open();
    LdapServerConfig server;
    server.m_strServerName = kMarkupName;
    gui::CLdapQueryDlg dlg(ctx, "127.29.3.2", server, 1, frame.get());
    auto* label = dlg.findChild<QLabel*>(QString::number(gui::IDC_LDAP_QUERY_SERVER));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text().toStdString(), kMarkupName);
}

TEST_F(PlainTexts, AServerNameWithAnAmpersandIsItsMenuItemsText) {
    struct NoSealer : SecretSealer {
        std::optional<std::string> seal(const SecretText&, std::string*) override { return std::nullopt; }
        std::optional<SecretText> open(const std::string&) override { return std::nullopt; }
        size_t sealedLength(size_t n) const override { return n; }
    } sealer;
    LdapServerConfig server;
    server.m_strServerName = "R&D " + kMarkupName;
    ASSERT_TRUE(WriteLdapConfigFile(InstallFile(ctx.installFolder, LDAP_CONFIG_FILE_NAME), {server}, sealer).ok);
    open();
    view().Directories().BuildLdapMenu(view().LdapMenu());
    QAction* item = actionOf(view().LdapMenu(), LDAP_SERVER_COMMAND_FIRST);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "R&&D " + kMarkupName) << "shown with its \"&\", no shortcut";
}
