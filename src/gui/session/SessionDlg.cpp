#include "gui/session/SessionDlg.h"

#include "core/session/DeviceWrites.h"
#include "core/DeviceProblem.h"
#include "core/Commands.h"
#include "core/devicelist/DeviceCheck.h"
#include "gui/app/QtPrompter.h"
#include "gui/app/RunOffThread.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::gui {

// The worker's progress goes to the window as queued calls, in the order it was posted.
class CSessionDlg::Sink : public ProgressSink {
public:
    Sink(CSessionDlg* dlg, UiChannelPtr channel) : m_dlg(dlg), m_channel(std::move(channel)) {}
    void post(const ProgressEvent& event) override {
        CSessionDlg* dlg = m_dlg;
        // The event is captured by value, because the worker's own may be gone when the queued
        // call runs.
        m_channel->post([dlg, event] { dlg->OnSessionProgress(event); });
    }

private:
    CSessionDlg* m_dlg;
    UiChannelPtr m_channel;
};

CSessionDlg::CSessionDlg(DesktopContext& context, const std::string& address, int port, int operation, bool quiet,
                         QWidget* parent)
    : QDialog(parent), m_ctx(context), m_context(std::make_unique<SessionContext>()) {
    setObjectName(QString::number(IDD_SESSION));
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    m_context->deviceAddress = address;
    m_context->port = port;
    m_context->operation = operation;
    m_context->quiet = quiet ? 1 : 0;

    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QString::number(IDC_SESSION_TEXT));
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
    connect(buttons, &QDialogButtonBox::rejected, this, &CSessionDlg::reject);
    buttons->hide();
    layout->addWidget(buttons);
    // 187 x 65 dialog units in the 8-point dialog font.
    resize(QSize(fontMetrics().averageCharWidth() * 187 / 4, fontMetrics().height() * 65 / 8));

    // Made before the sink, which keeps its own share of the channel.
    m_channel = std::make_shared<UiChannel>(this);
    m_sink = std::make_unique<Sink>(this, m_channel);
}

CSessionDlg::~CSessionDlg() {
    // Closed before the worker is joined. The sink is a member and still exists here, so a last
    // post from the worker meets a live object.
    m_channel->close();
    m_runner.reset();  // gives a session still running up and joins its worker
}

int CSessionDlg::DoModal() {
    SessionServices services;
    services.prompter = m_ctx.prompter;
    services.progress = m_sink.get();
    services.sleeper = m_ctx.sleeper ? m_ctx.sleeper : &m_sleeper;
    // The product check runs before the window shows; off this thread, so that the windows
    // behind keep painting while a silent device takes its time-out.
    // Its outcome (a device that stopped answering, not one that cannot be reached) comes back
    // to this thread with the result. The replies wait the transfer library's reply wait
    // (transferTimeoutMs 0), so a device that stops answering ends in the busy text with the
    // reason instead of holding the window until the user gives up.
    const DeviceCalls calls = m_ctx.calls;
    services.checkDevice = [calls](const std::string& ip) {
        DeviceCallOutcome why;
        const int result = RunOffThread(
            [&] {
                const int r = calls.checkDevice(ip);
                why = LastDeviceCallOutcome();
                return r;
            },
            WaitingForDeviceText(ip));
        SetLastDeviceCallOutcome(why);
        return result;
    };
    m_runner = std::make_unique<SessionRunner>(*m_context, services);
    if (!m_runner->start()) {
        m_outcome = m_runner->outcome();
        return 0;
    }
    int result = exec();
    m_runner->wait();
    m_outcome = m_runner->outcome();
    return result;
}

void CSessionDlg::OnSessionProgress(const ProgressEvent& event) {
    if (event.stage == ProgressStage::Close) {
        CloseWindow();
        return;
    }
    QString text = fromLocal(strings().text(61537));  // "Connecting..."
    const std::string progress = SessionProgressText(event, strings());
    if (!progress.empty())
        text = fromLocal(progress);
    ShowText(text);
}

void CSessionDlg::ShowText(const QString& progress) {
    m_progress = progress;
    QString text = progress;
    if (m_ctx.closeAfterWrites)
        text += "\n\n" + fromLocal(strings().text(IDS_CLOSE_AFTER_WRITE));
    m_text->setPlainText(text);
    m_shown << text;
    emit progressShown(text);
}

void CSessionDlg::ShowClosePending() { ShowText(m_progress.isEmpty() ? fromLocal(strings().text(61537)) : m_progress); }

void CSessionDlg::CloseWindow() {
    // Set first, so that a close event from here on is accepted. The base class's reject is named
    // because this class's own would ask the runner again.
    m_closing = true;
    QDialog::reject();
}

void CSessionDlg::reject() {
    // Without a runner there is no session to cancel, so the window just closes.
    if (!m_runner) {
        CloseWindow();
        return;
    }
    switch (m_runner->cancel()) {
    case SessionCancel::CloseNow: CloseWindow(); break;
    case SessionCancel::Cancelling:  // the worker ends the window
    case SessionCancel::NoEffect: break;
    }
}

void CSessionDlg::accept() {}

void CSessionDlg::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    // Refused at first, since reject decides whether the window goes; it may have to stay until
    // the worker ends.
    event->ignore();
    reject();
}

}  // namespace orvane::gui
