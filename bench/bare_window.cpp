// The bare Qt program bench_startup compares the desktop program with: an empty window that
// prints the time to its first paint and its resident memory, then ends.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

class Window : public QWidget {
public:
    explicit Window(QElapsedTimer started) : m_started(started) { resize(820, 560); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_done)
            return;
        m_done = true;
        std::printf("first-paint-ms %lld rss-kib %ld\n", static_cast<long long>(m_started.elapsed()), residentKiB());
        std::fflush(stdout);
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
