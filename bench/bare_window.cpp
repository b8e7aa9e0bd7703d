// The bare Qt program bench_startup compares the desktop program with: an empty window that
// prints the time to its first paint and its resident memory, then ends.
#include "gui/app/FirstPaintReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>


namespace {

class Window : public QWidget {
public:
    explicit Window(QElapsedTimer started) : m_started(started) { resize(820, 560); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_done)
            return;
        m_done = true;
        orvane::gui::PrintFirstPaint(m_started.elapsed());
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    }

private:
    QElapsedTimer m_started;
    bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    QApplication app(argc, argv);
    Window w(started);
    w.show();
    return app.exec();
}
