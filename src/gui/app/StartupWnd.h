// The start-up window: shown over the list at its first update, it goes after three seconds
// or at the first key or click (which reach no other window), and its going starts the first
// poll of the devices once the program is idle.
#pragma once

#include <QTimer>
#include <QWidget>

namespace orvane::gui {

class CStartupWnd : public QWidget {
    Q_OBJECT
public:
    // The switch of the command line that allows the window at all.
    static void EnableStartupWnd(bool enable);
    static bool IsEnabled();
    // Called by the list view at the start of its first update.
    static void ShowStartupWnd(QWidget* view);
    static void HideStartupWnd();
    static CStartupWnd* Instance();
    // The input filter of the application while the window exists: true when it consumed
    // the event (a key or a button press dismisses the window).
    static bool PreTranslateStartupInput(QEvent* event);

    ~CStartupWnd() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit CStartupWnd(QWidget* parent);
    QTimer m_timer;
};

}  // namespace orvane::gui
