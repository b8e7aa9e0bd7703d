// The items of the device list, as the list control keeps them: item 0 is New Device, every
// other item refers to its record (without owning it beyond the item's life) and holds its
// own texts (label, status, address, MAC) and image, changed where the commands change them.
#pragma once

#include "core/devicelist/Corvid.h"
#include "stdprint/Model.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>
#include <vector>

namespace orvane::gui {

struct DeviceItem {
    CorvidPtr record;  // null for New Device
    int image = 0;
    QString label, status, ip, mac;
    // What the device last reported beyond its status (the "Supplies" and "Pages" columns);
    // none while it has not, or when it does not answer for them.
    std::optional<stdprint::PrinterReport> report;
    QString supplies, pages;
    std::optional<QColor> supplyColour;
    stdprint::SupplyState supplyState = stdprint::SupplyState::Unknown;
};

class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 6;
    // The four columns whose widths the settings keep; "Supplies" and "Pages" follow them.
    static constexpr int kSavedColumns = 4;
    static constexpr int kSuppliesColumn = 4;
    static constexpr int kPagesColumn = 5;
    static constexpr int ImageRole = Qt::UserRole + 1;

    explicit DeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setHeaders(const QStringList& headers);
    int count() const { return static_cast<int>(m_items.size()); }
    const DeviceItem& item(int row) const { return m_items[static_cast<size_t>(row)]; }
    int append(DeviceItem item);
    void insertAt(int row, DeviceItem item);
    void remove(int row);
    void setImage(int row, int image);
    void setLabel(int row, const QString& label);
    void setStatus(int row, const QString& status);
    void setMac(int row, const QString& mac);
    // The report's columns (none: empty).
    void setReport(int row, const std::optional<stdprint::PrinterReport>& report);
    // The row of a record, or -1.
    int rowOf(const CCorvid* record) const;
    // Rows 1.. in the order given (a permutation of 1..count-1); item 0 stays first and
    // selections follow their items.
    void reorder(const std::vector<int>& rowsInNewOrder);

private:
    std::vector<DeviceItem> m_items;
    QStringList m_headers;
};

}  // namespace orvane::gui
