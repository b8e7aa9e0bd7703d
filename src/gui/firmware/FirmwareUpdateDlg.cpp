#include "gui/firmware/FirmwareUpdateDlg.h"

#include "gui/app/QtPrompter.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace orvane::gui {

using namespace orvane::firmware;

CFirmwareUpdateDlg::CFirmwareUpdateDlg(DesktopContext& context, std::string ip, std::string packPath,
                                       QWidget* parent)
    : QDialog(parent), m_ctx(context), m_ip(std::move(ip)), m_packPath(std::move(packPath)) {
    setObjectName(QStringLiteral("firmwareProgress"));
    setWindowTitle(QStringLiteral("Update Firmware"));
    // No close box: nothing may stop an update between two components' uploads.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* what = new QLabel(QStringLiteral("Updating %1 from %2")
                                .arg(fromLocal(m_ip), QFileInfo(fromLocal(m_packPath)).fileName()),
                            this);
    what->setTextFormat(Qt::PlainText);
    what->setObjectName(QStringLiteral("firmwareTarget"));
    layout->addWidget(what);
    m_component = new QLabel(this);
    m_component->setObjectName(QStringLiteral("firmwareComponent"));
    layout->addWidget(m_component);
    m_step = new QLabel(this);
    m_step->setTextFormat(Qt::PlainText);
    m_step->setObjectName(QStringLiteral("firmwareStep"));
    m_step->setMinimumWidth(fontMetrics().averageCharWidth() * 64);
    layout->addWidget(m_step);
    m_session = new QLabel(this);
    m_session->setTextFormat(Qt::PlainText);
    m_session->setObjectName(QStringLiteral("firmwareSession"));
    layout->addWidget(m_session);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("firmwareProgressBar"));
    m_progress->setRange(0, 0);  // busy until the pack says how many components it holds
    m_progress->setFormat(QStringLiteral("%v of %m components"));
    layout->addWidget(m_progress);
    ShowStep(QStringLiteral("Checking the service pack and the device's product..."));

    m_channel = std::make_shared<UiChannel>(this);
}

// After DoModal the worker has already been joined. The check matters because destroying a thread
// that is still joinable terminates the program.
CFirmwareUpdateDlg::~CFirmwareUpdateDlg() {
    m_channel->close();
    if (m_worker.joinable())
        m_worker.join();
}

FirmwareUpdateResult CFirmwareUpdateDlg::DoModal() {
    m_running = true;
    UiChannelPtr channel = m_channel;
    // The product check of the settings image's session is the desktop's own, as in its
    // session windows; copied here, for the worker alone.
    const DeviceCalls calls = m_ctx.calls;
    m_worker = std::thread([this, channel, calls] {
        Sleeper& sleeper = m_ctx.sleeper ? *m_ctx.sleeper : m_threadSleeper;
        // The device information is read by the update's own session on this thread; its
        // progress comes here with the update's other events, its messages through the Prompter.
        FirmwareUpdateServices services{
            *m_ctx.prompter, sleeper, strings(), {},
            [this, channel](const FirmwareUpdateEvent& e) { channel->post([this, e] { OnUpdateEvent(e); }); }};
        services.checkDevice = calls.checkDevice;
        services.showSessionBusy = true;
        m_result = UpdateFirmware(m_ip, m_packPath, services);
        channel->post([this] { OnWorkerEnded(); });
    });
    exec();
    m_worker.join();
    return m_result;
}

void CFirmwareUpdateDlg::OnUpdateEvent(const FirmwareUpdateEvent& e) {
    using Kind = FirmwareUpdateEvent::Kind;
    if (e.kind != Kind::Session)
        m_session->clear();  // whatever the session ended in, the update has gone on
    switch (e.kind) {
    case Kind::Started:
        m_components = e.components;
        m_progress->setRange(0, e.components);
        m_progress->setValue(0);
        setCursor(Qt::BusyCursor);
        return;
    case Kind::Finished:
        unsetCursor();
        return;
    case Kind::Sent:
    case Kind::IdentityMissing: m_progress->setValue(++m_handled); break;
    case Kind::Sending:
    case Kind::ReadingIdentity:
        if (e.component >= 0 && e.component < SERVICE_PACK_COMPONENTS) {
            const QString text = QStringLiteral("Component %1 of %2: %3 (component %4 of the pack)")
                                     .arg(m_handled + 1)
                                     .arg(m_components)
                                     .arg(QString::fromLatin1(g_firmwareComponents[e.component].description))
                                     .arg(e.component);
            if (m_component->text() != text) {
                m_component->setText(text);
                m_componentTexts << text;
            }
        }
        break;
    case Kind::Session:
        // The session's line under the step; it goes once the session has ended.
        m_session->setText(fromLocal(e.text));
        if (!e.text.empty())
            m_sessionTexts << fromLocal(e.text);
        return;
    case Kind::Pausing: break;
    }
    const std::string text = FirmwareProgressText(e);
    if (!text.empty())
        ShowStep(fromLocal(text));
}

void CFirmwareUpdateDlg::ShowStep(const QString& text) {
    m_step->setText(text);
    m_shown << text;
    emit progressShown(text);
}

// m_running is cleared first, as reject, accept and closeEvent refuse while it is set. Accepted
// here means only that the worker ended; the outcome is in m_result.
void CFirmwareUpdateDlg::OnWorkerEnded() {
    m_running = false;
    QDialog::done(QDialog::Accepted);
}

void CFirmwareUpdateDlg::reject() {
    if (!m_running)
        QDialog::reject();
}

void CFirmwareUpdateDlg::accept() {
    if (!m_running)
        QDialog::accept();
}

void CFirmwareUpdateDlg::closeEvent(QCloseEvent* event) {
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// An empty address returns before the file dialog appears. The result of DoModal is not used, as
// the update shows its own messages.
void OnUpdateFirmware(DesktopContext& context, const std::string& ip, QWidget* parent) {
    if (ip.empty())
        return;
    std::optional<std::string> pack = ChooseServicePack(*context.prompter, strings());
    if (!pack)
        return;
    CFirmwareUpdateDlg dlg(context, ip, *pack, parent);
    dlg.DoModal();
}

}  // namespace orvane::gui
