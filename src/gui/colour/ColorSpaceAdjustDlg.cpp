/*
 * Adjusts one colour space with rows of sliders and shows the original picture beside the modified
 * one. The values are held by m_adj: a slider move or release, a lock click, a reset or an arrow
 * key is passed to it, and Present then writes its state back to the controls with their signals
 * blocked. What the user sees is thus m_adj's answer, not the raw input. Closing with OK or the
 * close box stores the outcome in m_result for the opener, which should start the dialog with
 * DoModal.
 */
#include "gui/colour/ColorSpaceAdjustDlg.h"

#include "core/Commands.h"
#include "gui/app/QtPrompter.h"
#include "gui/colour/PreviewPictureView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orvane::gui {

using namespace orvane::colour;

void CAdjustSlider::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so the drag is finished and the slider's position settled when
    // listeners hear of the release.
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit mouseReleased();
}

namespace {

QLabel* numberedLabel(const QString& text, int control, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // A control number of 0 means that the label has none and stays without an object name, as the
    // "Less" and "More" of the other rows do.
    if (control)
        label->setObjectName(QString::number(control));
    return label;
}

}  // namespace

CColorSpaceAdjustDlg::CColorSpaceAdjustDlg(DesktopContext& context, ColourSpaceAdjustment adjustment,
                                           QWidget* parent)
    : QDialog(parent), m_ctx(context), m_adj(std::move(adjustment)) {
    setObjectName(QString::number(IDD_COLOR_SPACE_ADJUST));
    setWindowTitle(QStringLiteral("Color Space Adjustment"));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(2, 1);
    for (int row = 0; row < SLIDER_ROWS; ++row) {
        const SliderRowControls& ids = g_sliderRows[row];
        m_labels[row] = numberedLabel(fromLocal(SliderLabel(m_adj.colourSpace(), row, strings())), ids.label, this);
        auto* slider = new CAdjustSlider(this);
        slider->setObjectName(QString::number(ids.slider));
        // Set before valueChanged is connected: a range that excludes the slider's current value
        // moves it, and OnSliderMoved would then run Present on widgets not yet created.
        slider->setRange(ADJUSTMENT_MIN, ADJUSTMENT_MAX);
        slider->setTickInterval(SLIDER_TICK);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setSingleStep(1);
        slider->setPageStep(SLIDER_TICK);
        slider->setMinimumWidth(280);
        m_sliders[row] = slider;
        // Only the fourth row's ends carry numbers of their own.
        auto* less = numberedLabel(QStringLiteral("Less"), row == 3 ? IDC_LESS_4 : 0, this);
        auto* more = numberedLabel(QStringLiteral("More"), row == 3 ? IDC_MORE_4 : 0, this);
        m_valueTexts[row] = numberedLabel(QString(), ids.valueText, this);
        // Reserves the width of a minus sign and four digits, so the grid does not shift when a
        // value grows from "0" to a text of up to that width.
        m_valueTexts[row]->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-6670")));
        m_valueTexts[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(m_labels[row], row, 0);
        grid->addWidget(less, row, 1);
        grid->addWidget(slider, row, 2);
        grid->addWidget(more, row, 3);
        grid->addWidget(m_valueTexts[row], row, 4);

        // The row is captured by value, because the loop's variable has changed or gone by the
        // time a signal arrives.
        connect(slider, &QSlider::valueChanged, this, [this, row](int position) { OnSliderMoved(row, position); });
        connect(slider, &CAdjustSlider::mouseReleased, this, [this, row] { OnSliderReleased(row); });
    }
    layout->addLayout(grid);

    auto* controls = new QHBoxLayout;
    m_lock = new QCheckBox(QStringLiteral("Lock channel"), this);
    m_lock->setObjectName(QString::number(IDC_LOCK_CHANNEL));
    // clicked comes from the user's action and not from setChecked, so Present can set the box
    // without coming back here; toggled would not make that difference.
    connect(m_lock, &QCheckBox::clicked, this, &CColorSpaceAdjustDlg::OnLockClicked);
    m_reset = new QPushButton(QStringLiteral("Reset"), this);
    m_reset->setObjectName(QString::number(IDC_RESET));
    connect(m_reset, &QPushButton::clicked, this, &CColorSpaceAdjustDlg::OnReset);
    controls->addWidget(m_lock);
    controls->addStretch(1);
    controls->addWidget(m_reset);
    layout->addLayout(controls);

    auto* pictures = new QGridLayout;
    pictures->addWidget(numberedLabel(QStringLiteral("Original:"), IDC_ORIGINAL_LABEL, this), 0, 0);
    pictures->addWidget(numberedLabel(QStringLiteral("Modified:"), IDC_MODIFIED_LABEL, this), 0, 1);
    m_originalView = new CPreviewPictureView(this);
    m_originalView->setObjectName(QStringLiteral("originalPicture"));
    m_modifiedView = new CPreviewPictureView(this);
    m_modifiedView->setObjectName(QStringLiteral("modifiedPicture"));
    pictures->addWidget(m_originalView, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    pictures->addWidget(m_modifiedView, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    pictures->setColumnStretch(2, 1);
    layout->addLayout(pictures);

    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QString::number(IDOK));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &CColorSpaceAdjustDlg::accept);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);

    // The arrow keys are seen before the control with the focus handles them.
    for (QWidget* w : std::initializer_list<QWidget*>{m_lock, m_reset, m_ok})
        w->installEventFilter(this);
    for (CAdjustSlider* s : m_sliders)
        s->installEventFilter(this);

    // Set once, as the original does not change while the dialog is open; Present renews just the
    // modified picture. Present comes last because it needs the sliders, texts, lock and view made
    // above.
    m_originalView->SetPicture(m_adj.originalPicture());
    Present();
}

// Use this in place of exec, which would skip the notice. A display of depth 16 brings the message
// before the dialog opens; depth 24 or 30 does not.
int CColorSpaceAdjustDlg::DoModal() {
    // An X display counts the colour bits: depth 24 is the 32-bit pixel the preview is drawn for.
    const QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    if (display && display->depth() < 24)
        m_ctx.prompter->message(IDS_PREVIEW_QUALITY, strings().text(IDS_PREVIEW_QUALITY), MessageIcon::Information,
                                MessageButtons::Ok);
    return exec();
}

// Writes back every row, not just the one touched, since a change to one may alter others in
// m_adj, for instance while the channels are locked.
void CColorSpaceAdjustDlg::Present() {
    for (int row = 0; row < SLIDER_ROWS; ++row) {
        // setValue emits valueChanged when the position differs: writing 10 to a slider at 0 would
        // come back as OnSliderMoved(row, 10) and call Present again from inside itself. The
        // slider still repaints while its signals are blocked.
        QSignalBlocker block(m_sliders[row]);
        m_sliders[row]->setValue(m_adj.sliderPosition(row));
        m_sliders[row]->setEnabled(m_adj.sliderEnabled(row));
        m_valueTexts[row]->setText(fromLocal(m_adj.valueText(row)));
    }
    {
        QSignalBlocker block(m_lock);
        m_lock->setChecked(m_adj.lockChecked());
    }
    m_modifiedView->SetPicture(m_adj.modifiedPicture());
}

void CColorSpaceAdjustDlg::OnSliderMoved(int row, int position) {
    // m_adj has the last word on the position: if it holds another than the one reported, Present
    // moves the slider there.
    m_adj.sliderMoved(row, position);
    Present();
}

// Comes from the left mouse button alone; a move by keyboard reaches m_adj through OnSliderMoved
// without a release.
void CColorSpaceAdjustDlg::OnSliderReleased(int row) {
    m_adj.sliderReleased(row);
    Present();
}

void CColorSpaceAdjustDlg::OnLockClicked(bool checked) {
    m_adj.setLockChecked(checked);
    Present();
}

void CColorSpaceAdjustDlg::OnReset() {
    m_adj.reset();
    Present();
}

// Tells m_adj of Left and Right before the focused control acts on them. Right on the third slider
// gives arrowKey(1, 2); Left on the lock box or a button gives arrowKey(-1, -1), the second -1
// meaning that no slider has the focus. Other keys and events pass untouched.
bool CColorSpaceAdjustDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            int focused = -1;
            for (int row = 0; row < SLIDER_ROWS; ++row)
                if (m_sliders[row] == watched)
                    focused = row;
            m_adj.arrowKey(key == Qt::Key_Left ? -1 : 1, focused);
            Present();
            // The key goes on to the slider, whose movement comes back through valueChanged.
        }
    }
    // The base class does not consume the key, so it still reaches the control. Returning true
    // here would stop the slider from moving by keyboard.
    return QDialog::eventFilter(watched, event);
}

void CColorSpaceAdjustDlg::accept() {
    // Stored before QDialog::accept ends the modal loop, so that the result is ready when DoModal
    // returns Accepted.
    m_result = m_adj.accept();
    Present();
    QDialog::accept();
}

// The close box counts as OK, so the adjustment is kept. The base closeEvent is not called, as it
// would reject instead. The test for visibility keeps a close event that arrives once the dialog
// is hidden from accepting a second time.
void CColorSpaceAdjustDlg::closeEvent(QCloseEvent* event) {
    if (isVisible())
        accept();
    event->accept();
}

}  // namespace orvane::gui
