// The desktop's Prompter: Qt message boxes with the icon and buttons asked for, and the
// file dialogs. It may be called from a worker thread (the session's retry question): the
// box is then shown by the user-interface thread while the worker waits for the answer.
#pragma once

#include "core/Services.h"

#include <QString>

class QMessageBox;
class QWidget;

namespace orvane::gui {

class QtPrompter : public Prompter {
public:
    MessageAnswer message(uint32_t stringId, const std::string& text, MessageIcon icon,
                          MessageButtons buttons) override;
    std::optional<std::string> chooseFile(const FileChoice& choice) override;

    // "Text files (*.csv;*.txt)|*.csv;*.txt|All files|*.*" -> "Text files (*.csv *.txt);;All files (*)".
    static QString qtFilter(const std::string& filter);
};

// A message box of the program at least MessageBoxTitleWidth wide, so that its title shows
// whole in the title bar; call it once the title is set.
void KeepTitleWhole(QMessageBox& box);
int MessageBoxTitleWidth(const QWidget& box);

// Text from the core (bytes in the local code page) and back.
QString fromLocal(const std::string& text);
std::string toLocal(const QString& text);

}  // namespace orvane::gui
