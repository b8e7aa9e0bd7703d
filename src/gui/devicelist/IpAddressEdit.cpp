/*
 * Joins four line edits into one IPv4 address control. Typing passes the validator of a field, and
 * a third digit, a period or a backspace in an empty field moves the focus between fields. The
 * fields' texts are the only state: the readers parse them anew on each call, and the setters just
 * replace them.
 */
#include "gui/devicelist/IpAddressEdit.h"

#include "core/IPAddress.h"

#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace orvane::gui {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QStringLiteral("field%1").arg(i));
        // A strict pattern: a number above 255 cannot even be typed.
        f->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9]")), f));
        f->setMaxLength(3);
        f->setAlignment(Qt::AlignCenter);
        f->setFixedWidth(f->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
        f->installEventFilter(this);
        // textEdited comes from the user's typing only, so SetAddress() and SetFieldText() do not
        // move the focus.
        connect(f, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            if (t.size() == 3 && i < 3)
                m_fields[static_cast<size_t>(i + 1)]->setFocus();
        });
        m_fields[static_cast<size_t>(i)] = f;
        layout->addWidget(f);
        if (i < 3)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
    }
    layout->addStretch();
    // Giving the focus to the whole control puts the cursor in the first field.
    setFocusProxy(m_fields[0]);
}

int IpAddressEdit::FilledFields() const {
    int n = 0;
    // A field counts once it holds a part of an address as the whole system reads one (0 to
    // 255, no leading zero): text set from outside the validator ("007") counts as blank.
    for (QLineEdit* f : m_fields)
        n += ParseIPTextPart(f->text().toStdString()) ? 1 : 0;
    return n;
}

uint32_t IpAddressEdit::Address() const {
    uint32_t a = 0;
    for (QLineEdit* f : m_fields)
        a = a << 8 | ParseIPTextPart(f->text().toStdString()).value_or(0);
    return a;
}

std::string IpAddressEdit::AddressText() const {
    return FormatIPText(Address());
}

void IpAddressEdit::SetAddress(uint32_t address) {
    // The shifts are 24, 16, 8 and 0, so 0xC0A80114 fills in 192, 168, 1 and 20.
    for (int i = 0; i < 4; ++i)
        m_fields[static_cast<size_t>(i)]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

void IpAddressEdit::SetFieldText(int field, const QString& text) { m_fields[static_cast<size_t>(field)]->setText(text); }

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        for (int i = 0; i < 4; ++i) {
            if (watched != m_fields[static_cast<size_t>(i)])
                continue;
            // In an empty field or the last one the period is not taken here but goes on to the
            // field, whose validator rejects it.
            if (ke->key() == Qt::Key_Period && i < 3 && !m_fields[static_cast<size_t>(i)]->text().isEmpty()) {
                m_fields[static_cast<size_t>(i + 1)]->setFocus();
                // Selected, so that the next digit replaces what the field held.
                m_fields[static_cast<size_t>(i + 1)]->selectAll();
                return true;
            }
            if (ke->key() == Qt::Key_Backspace && i > 0 && m_fields[static_cast<size_t>(i)]->text().isEmpty()) {
                m_fields[static_cast<size_t>(i - 1)]->setFocus();
                // The key is consumed, so this press only moves back and deletes no digit of the
                // previous field.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvane::gui
