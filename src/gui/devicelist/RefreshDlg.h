// Refresh Device (dialog 208): the refresh interval in seconds, 10 to 9999.
#pragma once

#include "gui/app/DesktopContext.h"

#include <QDialog>

class QLineEdit;

namespace orvane::gui {

class CRefreshDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr unsigned kMinimum = 10;
    // The edit field takes four digits, so this is also the largest number that can be typed.
    static constexpr unsigned kMaximum = 9999;

    CRefreshDlg(DesktopContext& context, unsigned interval, QWidget* parent = nullptr);
    unsigned Interval() const { return m_nInterval; }
    QLineEdit* IntervalEdit() const { return m_edit; }

    void accept() override;

private:
    DesktopContext& m_ctx;
    QLineEdit* m_edit;
    // Starts as the caller's interval, which is not checked, and changes only in accept().
    unsigned m_nInterval;
};

}  // namespace orvane::gui
