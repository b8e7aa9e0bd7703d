/*
 * Feeds the device list's rows to Qt views as a flat table and announces changes to them. data()
 * turns a DeviceItem into text, icon, tool tip, colour and alignment; it computes nothing from the
 * report, because setReport() has already stored the cell texts and the supply colour in the item.
 * The setters write to m_items first and then emit dataChanged for the cells concerned. Adding,
 * removing and reordering use Qt's row and layout signals instead, so that selections stay with
 * their items.
 */
#include "gui/devicelist/DeviceListModel.h"

#include "gui/app/Icons.h"
#include "gui/app/QtPrompter.h"

#include "core/printers/PrinterDisplay.h"

#include <QPainter>
#include <QPixmap>

namespace orvane::gui {

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The rows hang under the invisible root only; a valid parent is a cell, and cells have no
// children.
int DeviceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int DeviceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const DeviceItem& it = m_items[static_cast<size_t>(index.row())];
    if (role == ImageRole)
        return it.image;
    if (role == Qt::DecorationRole && index.column() == 0)
        return DeviceStateIcon(it.image);
    if (role == Qt::ToolTipRole) {
        // The devices' texts: a tool tip would take one that looks like markup for rich text.
        if (index.column() == 0)
            return PlainToolTip(it.ip.isEmpty() ? it.label : it.ip);
        // Asks for the cell's own display text, so tip and cell cannot differ. The role is another
        // one, so the call goes one level deep.
        const QVariant shown = data(index, Qt::DisplayRole);
        return shown.isValid() ? QVariant(PlainToolTip(shown.toString())) : shown;
    }
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return it.label;
        case 1: return it.status;
        case 2: return it.ip;
        case 3: return it.mac;
        case kSuppliesColumn: return it.supplies;
        case kPagesColumn: return it.pages;
        default: return {};
        }
    }
    // Swatch and text colour depend on a supply text being there; without one these roles end at
    // the empty value below.
    if (index.column() == kSuppliesColumn && !it.supplies.isEmpty()) {
        if (role == Qt::DecorationRole && it.supplyColour) {
            QPixmap swatch(12, 12);
            swatch.fill(*it.supplyColour);
            QPainter p(&swatch);
            p.setPen(QColor(0x50, 0x50, 0x50));
            // The one-pixel pen reaches one pixel past the width and height given, so 11 frames
            // pixels 0 to 11 of the 12 x 12 swatch.
            p.drawRect(0, 0, 11, 11);
            return swatch;
        }
        // An empty supply in red, a low one in dark orange.
        if (role == Qt::ForegroundRole && it.supplyState == stdprint::SupplyState::Empty)
            return QColor(0xC0, 0x10, 0x10);
        if (role == Qt::ForegroundRole && it.supplyState == stdprint::SupplyState::Low)
            return QColor(0xB0, 0x60, 0x00);
    }
    if (role == Qt::TextAlignmentRole && index.column() == kPagesColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A section without a stored header goes to the base class, which numbers from 1: with four
    // headers set, section 4 reads "5".
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const {
    // Labels are never edited.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void DeviceListModel::setHeaders(const QStringList& headers) {
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

// With three items the new one goes in at row 3, which count() - 1 then returns.
int DeviceListModel::append(DeviceItem item) {
    insertAt(count(), std::move(item));
    return count() - 1;
}

// row may be 0 to count(), the latter appending. The vector changes between the begin and end
// calls, because views adjust their stored indexes around them.
void DeviceListModel::insertAt(int row, DeviceItem item) {
    beginInsertRows(QModelIndex(), row, row);
    m_items.insert(m_items.begin() + row, std::move(item));
    endInsertRows();
}

void DeviceListModel::remove(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    m_items.erase(m_items.begin() + row);
    endRemoveRows();
}

void DeviceListModel::setImage(int row, int image) {
    m_items[static_cast<size_t>(row)].image = image;
    emit dataChanged(index(row, 0), index(row, 0));
}

void DeviceListModel::setLabel(int row, const QString& label) {
    m_items[static_cast<size_t>(row)].label = label;
    emit dataChanged(index(row, 0), index(row, 0));
}

// An unchanged status emits nothing and so causes no repaint.
void DeviceListModel::setStatus(int row, const QString& status) {
    DeviceItem& it = m_items[static_cast<size_t>(row)];
    if (it.status == status)
        return;
    it.status = status;
    emit dataChanged(index(row, 1), index(row, 1));
}

void DeviceListModel::setMac(int row, const QString& mac) {
    m_items[static_cast<size_t>(row)].mac = mac;
    emit dataChanged(index(row, 3), index(row, 3));
}

// Starts at 1 because New Device holds a null record, which a null argument would otherwise match.
int DeviceListModel::rowOf(const CCorvid* record) const {
    for (int r = 1; r < count(); ++r)
        if (m_items[static_cast<size_t>(r)].record.get() == record)
            return r;
    return -1;
}

// With items N, A, B, C and the order {3, 1, 2} the list becomes N, C, A, B and newRowOf is {0, 2,
// 3, 1}: an index on C moves from row 3 to row 1. Items are moved out of the old vector, so a row
// left out of the order would be lost and one named twice would arrive emptied.
void DeviceListModel::reorder(const std::vector<int>& rowsInNewOrder) {
    emit layoutAboutToBeChanged();
    // Taken after the signal, since selection models create persistent indexes in answer to it; an
    // earlier list would miss them.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> newRowOf(m_items.size());
    newRowOf[0] = 0;
    std::vector<DeviceItem> items;
    items.reserve(m_items.size());
    items.push_back(std::move(m_items[0]));
    for (int oldRow : rowsInNewOrder) {
        newRowOf[static_cast<size_t>(oldRow)] = static_cast<int>(items.size());
        items.push_back(std::move(m_items[static_cast<size_t>(oldRow)]));
    }
    m_items = std::move(items);
    QModelIndexList after;
    for (const QModelIndex& i : before)
        after << index(newRowOf[static_cast<size_t>(i.row())], i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// A row outside the list is ignored. The old texts, colour and state are cleared first, so a
// report without supplies, or no report, leaves nothing stale behind.
void DeviceListModel::setReport(int row, const std::optional<stdprint::PrinterReport>& report) {
    if (row < 0 || row >= count())
        return;
    DeviceItem& it = m_items[static_cast<size_t>(row)];
    it.report = report;
    it.supplies.clear();
    it.pages.clear();
    it.supplyColour.reset();
    it.supplyState = stdprint::SupplyState::Unknown;
    if (report) {
        if (std::optional<size_t> lowest = LowestSupply(report->supplies)) {
            const stdprint::Supply& s = report->supplies[*lowest];
            it.supplies = fromLocal(SupplyCellText(s));
            it.supplyState = s.state;
            // A supply that reports no colour is looked up by its name; if that gives none either,
            // the cell has text but no swatch.
            if (std::optional<uint32_t> rgb = SupplyColourRgb(s.colour.empty() ? s.name : s.colour))
                it.supplyColour = QColor::fromRgb(static_cast<QRgb>(*rgb));
        }
        it.pages = fromLocal(PagesCellText(report->counters));
    }
    // One signal covers both cells, which works because the two columns are neighbours.
    emit dataChanged(index(row, kSuppliesColumn), index(row, kPagesColumn));
}

}  // namespace orvane::gui
