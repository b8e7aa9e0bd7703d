/*
 * Answers the core's questions with modal Qt dialogs and converts text between the local 8-bit
 * encoding and QString. QtPrompter's message and chooseFile both run through onUiThread, so a
 * worker thread may call them and waits for the answer. The remaining helpers keep titles readable
 * and stop device or file names from being read as mnemonics or markup.
 */
#include "gui/app/QtPrompter.h"

#include "core/app/AppTexts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QTextDocument>
#include <QStringList>
#include <QThread>

#include <algorithm>

namespace orvane::gui {

QString fromLocal(const std::string& text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }

// Characters the local encoding cannot express do not survive this conversion.
std::string toLocal(const QString& text) { return text.toLocal8Bit().toStdString(); }

QString fromLocal(const SecretText& text) {
    return QString::fromLocal8Bit(text.c_str(), static_cast<qsizetype>(text.size()));
}

// The conversion leaves a plain byte copy of the secret, which is wiped before its memory is
// released. The QString passed in is not touched.
SecretText secretFromText(const QString& text) {
    QByteArray local = text.toLocal8Bit();
    SecretText secret(local.constData(), static_cast<size_t>(local.size()));
    if (!local.isEmpty())
        WipeBytes(local.data(), static_cast<size_t>(local.size()));
    return secret;
}

namespace {

// An open modal dialog comes first, so that the prompt appears above it. With no active window the
// result is null and the prompt has no parent.
QWidget* dialogParent() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

// Runs f on the application's thread and returns its result. The calling thread blocks until f has
// ended, which keeps the references f captures valid. On the application's own thread f is called
// directly, since a blocking queued call to the same thread would deadlock. The UI thread must be
// handling events: if it were waiting for the caller, both would wait for ever. The result type
// needs a default value.
template <class F>
auto onUiThread(F&& f) {
    using R = decltype(f());
    if (QThread::currentThread() == qApp->thread())
        return f();
    R result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace

void KeepTitleWhole(QMessageBox& box) {
    // A window manager cuts a title wider than its window ("O... e" over a short text): the
    // box is made at least as wide as the title in the title bar's larger font, with room for
    // the bar's icon and buttons.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    // An empty spacer in a new last row, across all columns, sets the minimum width without adding
    // a visible element.
    grid->addItem(new QSpacerItem(MessageBoxTitleWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// Estimates the title bar's font as bold and a quarter larger, so 10 points become 12.5. A title
// measuring 180 pixels gives 380 with the allowance.
int MessageBoxTitleWidth(const QWidget& box) {
    QFont titleFont = box.font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    return QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 200;
}

// In a menu a single "&" marks the next letter as mnemonic and disappears: "R&D" has to become
// "R&&D" to read as written.
QString MenuItemText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

// Qt would render text that looks like HTML. Such text is escaped and wrapped in a paragraph that
// keeps its spaces and line breaks; other text passes unchanged.
QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The string number only becomes the box's object name; what is shown is the text passed in.
MessageAnswer QtPrompter::message(uint32_t stringId, const std::string& text, MessageIcon icon,
                                  MessageButtons buttons) {
    return onUiThread([&] {
        QMessageBox box(dialogParent());
        box.setObjectName(QString::number(stringId));
        box.setWindowTitle(fromLocal(MainWindowTitle(strings())));
        // Messages name devices and files: their texts are shown, never taken for markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(fromLocal(text));
        switch (icon) {
        case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MessageIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        switch (buttons) {
        case MessageButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case MessageButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MessageButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case MessageButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        KeepTitleWhole(box);  // last: the icon and the buttons lay the box out anew
        switch (box.exec()) {
        case QMessageBox::Yes: return MessageAnswer::Yes;
        case QMessageBox::No: return MessageAnswer::No;
        case QMessageBox::Cancel: return MessageAnswer::Cancel;
        // Any other result of a yes/no box counts as No, so an unclear ending is not taken as
        // consent.
        default: return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
        }
    });
}

// Turns pairs of name and patterns into Qt's form: "Profiles (*.pr)|*.pr|All|*.*" becomes
// "Profiles (*.pr);;All (*)". Patterns split by ";" are split by spaces instead, and a last part
// without a partner, as after a closing "|", is dropped.
QString QtPrompter::qtFilter(const std::string& filter) {
    const QStringList parts = fromLocal(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the dot literally, so "*.*" would hide files without an extension.
        if (patterns == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        QString name = parts[i];
        // Patterns already written in the name are cut off, as they are added again below.
        int paren = name.indexOf(QLatin1Char('('));
        if (paren >= 0)
            name = name.left(paren).trimmed();
        out << (name.isEmpty() ? QString() : name + QLatin1Char(' ')) + QLatin1Char('(') + patterns + QLatin1Char(')');
    }
    return out.join(QLatin1String(";;"));
}

std::optional<std::string> QtPrompter::chooseFile(const FileChoice& choice) {
    return onUiThread([&]() -> std::optional<std::string> {
        QFileDialog dlg(dialogParent(), fromLocal(choice.title));
        dlg.setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(choice.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // An empty filter yields an empty list, and the dialog keeps its own default.
        const QStringList filters = qtFilter(choice.filter).split(QLatin1String(";;"), Qt::SkipEmptyParts);
        if (!filters.isEmpty())
            dlg.setNameFilters(filters);
        if (!choice.defaultExtension.empty())
            dlg.setDefaultSuffix(fromLocal(choice.defaultExtension));
        if (!choice.confirmOverwrite)
            dlg.setOption(QFileDialog::DontConfirmOverwrite);
        // A pattern as the initial name ("*.pr") is what the filter already says.
        const QString initial = fromLocal(choice.initialName);
        if (!initial.isEmpty() && !initial.contains(QLatin1Char('*')))
            dlg.selectFile(initial);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return std::nullopt;
        // Reports the chosen filter as a zero-based index through the choice itself. A filter not
        // in the list gives -1, which becomes 0; on cancel the field is left unchanged.
        choice.selectedFilter = std::max<int>(0, static_cast<int>(filters.indexOf(dlg.selectedNameFilter())));
        return toLocal(dlg.selectedFiles().first());
    });
}

}  // namespace orvane::gui
