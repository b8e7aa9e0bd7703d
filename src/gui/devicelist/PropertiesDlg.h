// A device's properties: its identity (name, model, kind, address, MAC, firmware, uuid, state),
// a bar per supply in its colour with its percent and state, the page counters and the alerts,
// as the device last answered (the view asks it off the user-interface thread first).
#pragma once

#include "core/devicelist/Corvid.h"
#include "stdprint/Model.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;

namespace orvane::gui {

class CPropertiesDlg : public QDialog {
    Q_OBJECT
  public:
    CPropertiesDlg(const CCorvid& device, const stdprint::QueryResult& asked, QWidget* parent = nullptr);

    // For the tests: the bar of the i-th supply (nullptr past the last), the alerts' list.
    QProgressBar* SupplyBar(int i) const;
    QListWidget* Alerts() const { return m_alerts; }

  private:
    std::vector<QProgressBar*> m_bars;
    QListWidget* m_alerts = nullptr;
};

}  // namespace orvane::gui
