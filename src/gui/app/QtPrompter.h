// The desktop's Prompter: Qt message boxes with the icon and buttons asked for, and the
// file dialogs. It may be called from a worker thread (the session's retry question): the
// box is then shown by the user-interface thread while the worker waits for the answer.
#pragma once

#include "core/SecretText.h"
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

// A device's, file's or directory's text as a tool tip: shown as it is, never as markup (a tool
// tip, like a label, takes a text that looks like markup for rich text).
QString PlainToolTip(const QString& text);

// A device's or a server's name as a menu item's text: an "&" in it is shown, not taken for the
// item's shortcut.
QString MenuItemText(const QString& text);

// Text from the core (bytes in the local code page) and back.
QString fromLocal(const std::string& text);
std::string toLocal(const QString& text);
// The same for a secret: the local bytes go straight into the secret's memory and the buffer
// between is wiped (the widget's own text is Qt's).
QString fromLocal(const SecretText& text);
SecretText secretFromText(const QString& text);

}  // namespace orvane::gui
