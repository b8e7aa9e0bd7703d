// The four-field IP address control: each field takes 0 to 255; typing "." or a third digit
// moves on to the next field. It says how many fields are filled and the address they give.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;

namespace orvane::gui {

class IpAddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget* parent = nullptr);

    // How many of the four fields hold a part of an address (core/IPAddress.h).
    int FilledFields() const;
    // The address, most significant byte first; blank fields (and any that hold no part) count as 0.
    uint32_t Address() const;
    // "%d.%d.%d.%d"
    std::string AddressText() const;
    void SetAddress(uint32_t address);
    void SetFieldText(int field, const QString& text);
    QLineEdit* Field(int i) const { return m_fields[static_cast<size_t>(i)]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<QLineEdit*, 4> m_fields{};
};

}  // namespace orvane::gui
