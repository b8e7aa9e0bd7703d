#include "gui/app/RunOffThread.h"

#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "gui/app/QtPrompter.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace orvane::gui {

namespace {

std::atomic<int>& running() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

void StartAbandonableCall(std::function<void()> work) {
    ++running();
    std::thread([work = std::move(work)] {
        work();
        --running();
    }).detach();
}

int AbandonableCallsRunning() { return running().load(); }

struct WaitNote::Impl {
    QTimer timer;
    QPointer<QDialog> window;
};

WaitNote::WaitNote(const std::string& text) {
    if (text.empty())
        return;
    m_impl = new Impl;
    m_impl->timer.setSingleShot(true);
    const QString shown = fromLocal(text);
    QObject::connect(&m_impl->timer, &QTimer::timeout, [impl = m_impl, shown] {
        QWidget* parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
        auto* w = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        w->setObjectName(QLatin1String(WAIT_NOTE_NAME));
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->setWindowTitle(fromLocal(MainWindowTitle(strings())));
        auto* layout = new QVBoxLayout(w);
        auto* label = new QLabel(shown, w);
        label->setObjectName(QStringLiteral("waitText"));
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        w->setMinimumWidth(std::max(MessageBoxTitleWidth(*w), label->sizeHint().width() + 40));
        w->show();
        impl->window = w;
    });
    m_impl->timer.start(WAIT_NOTE_DELAY_MS);
}

WaitNote::~WaitNote() {
    if (!m_impl)
        return;
    m_impl->timer.stop();
    delete m_impl->window.data();
    delete m_impl;
}

std::string WaitingForDeviceText(const std::string& ip) {
    return FormatText(strings().text(IDS_WAITING_FOR_DEVICE), ip);
}

}  // namespace orvane::gui
