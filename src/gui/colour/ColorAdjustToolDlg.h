// Dialog 306 "Color Adjustment Tool" (CColorAdjustToolDlg), opened by command 32881: a copier
// colour profile loaded from a file or from the device, adjusted in dialog 308, previewed, saved
// to a file or sent to the device. The dialog presents a CopierProfileTool: its commands go to
// the tool, and every control's enabling, text and visibility is then set from it.
#pragma once

#include "core/colour/CopierProfileTool.h"
#include "gui/app/DesktopContext.h"

#include <QDialog>

#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane::gui {

class CPreviewPictureView;

class CColorAdjustToolDlg : public QDialog {
    Q_OBJECT
public:
    // deviceIP: the one device item selected when the command ran, else empty.
    CColorAdjustToolDlg(DesktopContext& context, std::string deviceIP, QWidget* parent = nullptr);

    const colour::CopierProfileTool& Tool() const { return m_tool; }
    CPreviewPictureView* OriginalView() const { return m_originalView; }
    CPreviewPictureView* ModifiedView() const { return m_modifiedView; }

    // Esc, Enter and the close box end here: while the changes are unsaved, only after Yes to 61604.
    void done(int result) override;

signals:
    // Dialog 308 is up (for tests: the adjustment runs inside the tool's event handling).
    void adjustmentOpened(QDialog* dialog);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnFromFile();
    void OnFromDevice();
    void OnColourSpace(int item);
    void OnSaveToFile();
    void OnUpdateDevice();
    void Present();

    DesktopContext& m_ctx;
    colour::CopierProfileTool m_tool;
    QPushButton* m_fromFile;
    QPushButton* m_fromDevice;
    QLineEdit* m_location;
    QComboBox* m_colourSpace;
    QGroupBox* m_preview;
    QLabel* m_originalLabel;
    QLabel* m_modifiedLabel;
    CPreviewPictureView* m_originalView;
    CPreviewPictureView* m_modifiedView;
    QPushButton* m_save;
    QPushButton* m_update;
};

// Command 32881: dialog 306 for the device at deviceIP (empty: no single device was selected).
void OnColorAdjustTool(DesktopContext& context, const std::string& deviceIP, QWidget* parent);

}  // namespace orvane::gui
