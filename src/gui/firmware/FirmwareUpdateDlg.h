// The firmware update command (1174): the service pack chosen in the file dialog, then the core's
// update run on a thread of its own behind a progress window that names the component being
// sent. The window keeps painting through uploads that take minutes; its messages are the
// update's own, in its order, shown over it through the Prompter; the device information for
// the settings image is read by the update's own session on the worker, its progress on a line
// of this window and the busy text it may end in shown as a message.
#pragma once

#include "core/firmware/FirmwareUpdate.h"
#include "gui/app/DesktopContext.h"
#include "gui/app/WindowMessage.h"

#include <QDialog>
#include <QStringList>

#include <optional>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;

namespace orvane::gui {

class CFirmwareUpdateDlg : public QDialog {
    Q_OBJECT
public:
    CFirmwareUpdateDlg(DesktopContext& context, std::string ip, std::string packPath, QWidget* parent = nullptr);
    ~CFirmwareUpdateDlg() override;

    // Shows the window, runs the update and returns once it has ended.
    firmware::FirmwareUpdateResult DoModal();
    bool Running() const { return m_running; }

    // Every step line the window showed, in order (for tests).
    QStringList ShownTexts() const { return m_shown; }
    // Every text of the line that names the component under way ("Component 2 of 3: ...").
    QStringList ComponentTexts() const { return m_componentTexts; }
    QProgressBar* Progress() const { return m_progress; }
    // Every line the settings image's session showed, in order (for tests).
    QStringList SessionTexts() const { return m_sessionTexts; }

    // The update cannot be stopped halfway: Esc and the close box do nothing while it runs.
    void reject() override;
    void accept() override;

signals:
    void progressShown(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnUpdateEvent(const firmware::FirmwareUpdateEvent& event);
    void ShowStep(const QString& text);
    void OnWorkerEnded();

    DesktopContext& m_ctx;
    const std::string m_ip;
    const std::string m_packPath;
    ThreadSleeper m_threadSleeper;
    UiChannelPtr m_channel;
    std::thread m_worker;
    firmware::FirmwareUpdateResult m_result;
    bool m_running = false;
    int m_handled = 0;
    QLabel* m_step;
    QLabel* m_component;  // the component being sent, kept through the pause after it
    QLabel* m_session;    // the settings image's session while it runs
    QStringList m_sessionTexts;
    int m_components = 0;
    QStringList m_componentTexts;
    QProgressBar* m_progress;
    QStringList m_shown;
};

// Command 1174 on the device at ip (the selected item's address): the file dialog (61849, filter
// 61854), then the update in its progress window. Nothing when ip is empty or the user cancels.
void OnUpdateFirmware(DesktopContext& context, const std::string& ip, QWidget* parent);

}  // namespace orvane::gui
