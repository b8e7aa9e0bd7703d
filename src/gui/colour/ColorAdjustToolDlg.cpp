/*
 * Runs the window in which a copier colour profile is loaded, adjusted one colour space at a time,
 * and saved or sent. The profile and its state live in m_tool; a slot calls the tool and then
 * Present, which copies the tool's state to the controls, so no slot sets a control itself. File
 * work runs on this thread, while transfers with the device go through RunOffThread. Closing by
 * any of the dialog's usual ways meets in done, where the tool can refuse.
 */
#include "gui/colour/ColorAdjustToolDlg.h"

#include "gui/app/QtPrompter.h"
#include "gui/app/RunOffThread.h"
#include "gui/colour/ColorSpaceAdjustDlg.h"
#include "gui/colour/PreviewPictureView.h"
#include "core/backup/DeviceBackups.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::gui {

using namespace orvane::colour;

namespace {

// Without a settings store the default key is used, so the tool can be built in either case.
colour::ProfileKey profileKey(const DesktopContext& ctx) {
    return ctx.settings ? ReadProfileKey(*ctx.settings) : DefaultProfileKey();
}

// The control number becomes the object name, by which findChild can reach the button. The parent
// owns it.
QPushButton* numberedButton(const QString& text, int control, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(control));
    return b;
}

// A label that keeps its place while hidden, so the pictures below it never move.
QLabel* steadyLabel(const QString& text, int control, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(control));
    // sizePolicy returns a copy, so the changed policy has to be set back on the label to take
    // effect.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    return label;
}

}  // namespace

// The context's prompter must not be null, as it is dereferenced here. m_tool is complete before
// the body runs, which the Present at the end relies on.
CColorAdjustToolDlg::CColorAdjustToolDlg(DesktopContext& context, std::string deviceIP, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_tool(std::move(deviceIP), *context.prompter, strings(), profileKey(context)) {
    setObjectName(QString::number(IDD_COLOR_ADJUST_TOOL));
    // Update device saves the device's profile first (and sends nothing when that fails).
    m_tool.setBackups(context.backups);
    setWindowTitle(QStringLiteral("Color Adjustment Tool"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Step 1: Please select a Copier Profile:"), this));
    auto* loads = new QHBoxLayout;
    m_fromFile = numberedButton(QStringLiteral("From file..."), IDC_FROM_FILE, this);
    m_fromDevice = numberedButton(QStringLiteral("From device"), IDC_FROM_DEVICE, this);
    loads->addWidget(m_fromFile);
    loads->addWidget(m_fromDevice);
    loads->addStretch(1);
    layout->addLayout(loads);

    auto* info = new QGroupBox(QStringLiteral("Copier Profile Information"), this);
    auto* infoLayout = new QHBoxLayout(info);
    infoLayout->addWidget(new QLabel(QStringLiteral("Location:"), info));
    m_location = new QLineEdit(info);
    m_location->setObjectName(QString::number(IDC_LOCATION));
    m_location->setReadOnly(true);
    infoLayout->addWidget(m_location, 1);
    layout->addWidget(info);

    layout->addWidget(new QLabel(QStringLiteral("Step 2: Select a color space to adjust:"), this));
    m_colourSpace = new QComboBox(this);
    m_colourSpace->setObjectName(QString::number(IDC_COLOR_SPACE));
    // The position in g_colourSpaceItems is the number OnColourSpace passes to the tool, so the
    // order must stay in step with it. Filling the box before its signal is connected matters: the
    // first item added changes the index and would otherwise act as the user's choice.
    for (const char* item : g_colourSpaceItems)
        m_colourSpace->addItem(QString::fromLatin1(item));
    auto* spaceRow = new QHBoxLayout;
    spaceRow->addWidget(m_colourSpace);
    spaceRow->addStretch(1);
    layout->addLayout(spaceRow);

    m_preview = new QGroupBox(QStringLiteral("Preview"), this);
    m_preview->setObjectName(QString::number(IDC_PREVIEW_GROUP));
    auto* previewLayout = new QGridLayout(m_preview);
    m_originalLabel = steadyLabel(QStringLiteral("Original:"), IDC_ORIGINAL, m_preview);
    m_modifiedLabel = steadyLabel(QStringLiteral("Modified:"), IDC_MODIFIED, m_preview);
    m_originalView = new CPreviewPictureView(m_preview);
    m_originalView->setObjectName(QStringLiteral("originalPicture"));
    m_modifiedView = new CPreviewPictureView(m_preview);
    m_modifiedView->setObjectName(QStringLiteral("modifiedPicture"));
    previewLayout->addWidget(m_originalLabel, 0, 0);
    previewLayout->addWidget(m_modifiedLabel, 0, 1);
    previewLayout->addWidget(m_originalView, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    previewLayout->addWidget(m_modifiedView, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    previewLayout->setHorizontalSpacing(24);
    // Column 2 holds nothing and takes the spare width, which keeps the two pictures together at
    // the left.
    previewLayout->setColumnStretch(2, 1);
    layout->addWidget(m_preview);

    layout->addWidget(
        new QLabel(QStringLiteral("Step 3: Save the modified profile to a file or send it to the device:"), this));
    auto* ends = new QHBoxLayout;
    m_save = numberedButton(QStringLiteral("Save to file..."), IDC_SAVE_TO_FILE, this);
    m_update = numberedButton(QStringLiteral("Update device"), IDC_UPDATE_DEVICE, this);
    ends->addWidget(m_save);
    ends->addWidget(m_update);
    ends->addStretch(1);
    layout->addLayout(ends);

    connect(m_fromFile, &QPushButton::clicked, this, &CColorAdjustToolDlg::OnFromFile);
    connect(m_fromDevice, &QPushButton::clicked, this, &CColorAdjustToolDlg::OnFromDevice);
    connect(m_colourSpace, &QComboBox::currentIndexChanged, this, &CColorAdjustToolDlg::OnColourSpace);
    connect(m_save, &QPushButton::clicked, this, &CColorAdjustToolDlg::OnSaveToFile);
    connect(m_update, &QPushButton::clicked, this, &CColorAdjustToolDlg::OnUpdateDevice);

    Present();
}

// Sets the controls from m_tool. It has to follow each call that may change the tool, and must run
// on the user-interface thread because it touches widgets.
void CColorAdjustToolDlg::Present() {
    m_fromFile->setEnabled(m_tool.fromFileEnabled());
    m_fromDevice->setEnabled(m_tool.fromDeviceEnabled());
    m_location->setText(fromLocal(m_tool.location()));
    {
        // A changed index would emit currentIndexChanged and so enter OnColourSpace, as if the
        // user had picked that space: the adjustment could open again out of a mere refresh.
        QSignalBlocker block(m_colourSpace);
        m_colourSpace->setCurrentIndex(m_tool.colourSpaceSelection());
    }
    m_colourSpace->setEnabled(m_tool.colourSpaceEnabled());
    m_preview->setEnabled(m_tool.previewGroupEnabled());
    m_originalLabel->setVisible(m_tool.previewLabelsVisible());
    m_modifiedLabel->setVisible(m_tool.previewLabelsVisible());
    m_originalView->SetPicture(m_tool.originalPicture());
    m_modifiedView->SetPicture(m_tool.modifiedPicture());
    m_originalView->SetDrawn(m_tool.showPreview());
    m_modifiedView->SetDrawn(m_tool.showPreview());
    m_save->setEnabled(m_tool.saveEnabled());
    m_update->setEnabled(m_tool.updateEnabled());
}

void CColorAdjustToolDlg::OnFromFile() {
    // Whether a file was loaded is not asked here; Present shows what the tool holds, also after a
    // cancelled or failed choice.
    m_tool.onLoadFromFile();
    Present();
}

void CColorAdjustToolDlg::OnFromDevice() {
    // The download runs off this thread; the window keeps painting and its messages come through
    // the Prompter, shown by this thread.
    RunOffThread([this] { return m_tool.onLoadFromDevice(); }, WaitingForDeviceText(m_tool.deviceIP()));
    Present();
}

void CColorAdjustToolDlg::OnColourSpace(int item) {
    // Without a value there is nothing to adjust, no dialog opens, and Present puts the box back
    // to the selection the tool holds.
    std::optional<ColourSpaceAdjustment> adjustment = m_tool.selectColourSpace(item);
    if (adjustment) {
        CColorSpaceAdjustDlg dlg(m_ctx, std::move(*adjustment), this);
        // Queued, since a direct emit would come before DoModal runs an event loop. Delivered from
        // within that loop, the call finds dlg still alive, which its capture by reference needs.
        QMetaObject::invokeMethod(
            this, [this, &dlg] { emit adjustmentOpened(&dlg); }, Qt::QueuedConnection);
        // The result goes to the tool only after Accepted; with another outcome acceptAdjustment
        // is not called.
        if (dlg.DoModal() == QDialog::Accepted)
            m_tool.acceptAdjustment(dlg.Result());
    }
    Present();
}

void CColorAdjustToolDlg::OnSaveToFile() {
    m_tool.onSaveToFile();
    Present();
}

void CColorAdjustToolDlg::OnUpdateDevice() {
    // The whole update, with the saving of the device's present profile before it, runs off this
    // thread. Present waits for its end, so the controls are not set from a half-finished state.
    RunOffThread([this] { return m_tool.onUpdateDevice(); }, WaitingForDeviceText(m_tool.deviceIP()));
    Present();
}

void CColorAdjustToolDlg::keyPressEvent(QKeyEvent* event) {
    // Enter closes the tool, as Esc does, unless a button with the focus takes it (the button
    // handles it before the dialog sees it).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
        // accept calls done, so unsaved changes are asked about on this path too.
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returning without the base call keeps the dialog visible and its exec running. The close box is
// held as well: QDialog's closeEvent calls reject, which comes here, and ignores the event if the
// dialog is still visible afterwards.
void CColorAdjustToolDlg::done(int result) {
    if (!m_tool.mayClose())
        return;
    QDialog::done(result);
}

// Returns once done has let the dialog close; the tool and the profile loaded in it go with the
// dialog.
void OnColorAdjustTool(DesktopContext& context, const std::string& deviceIP, QWidget* parent) {
    CColorAdjustToolDlg dlg(context, deviceIP, parent);
    dlg.exec();
}

}  // namespace orvane::gui
