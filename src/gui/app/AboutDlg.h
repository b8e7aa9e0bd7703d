// The About box (dialog 100): the warning, the licence and the program's version.
#pragma once

#include <QDialog>

#include <string>

namespace orvane::gui {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(const std::string& productVersion, QWidget* parent = nullptr);
};

// The program's own version ("0.1.0").
std::string GetProductVersionText();

}  // namespace orvane::gui
