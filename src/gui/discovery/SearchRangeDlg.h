// File > Search Address Range...: every address of a range (A.B.C.D/N) asked side by side by
// the kinds chosen (the system's own protocol, IPP, SNMP with the fleet's community), off the
// user-interface thread with its progress and Cancel; the printers that answered are listed
// with kind, name, model and MAC address, and Add hands the checked ones to the list.
#pragma once

#include "core/devicelist/Corvid.h"
#include "core/discovery/RangeDiscovery.h"
#include "gui/app/DesktopContext.h"
#include "gui/app/WindowMessage.h"

#include <QDialog>

#include <atomic>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace orvane::gui {

class CSearchRangeDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CSearchRangeDlg(DesktopContext& context, QWidget* parent = nullptr);
    ~CSearchRangeDlg() override;

    // The records of the checked printers after Add (the list's own kind and access).
    std::vector<CorvidPtr> ChosenRecords() const { return m_chosen; }
    // For the tests: the probes a search uses instead of ProbesOfKinds.
    void SetProbes(std::vector<KindProbe> probes) { m_testProbes = std::move(probes); }
    bool Searching() const { return m_searching; }
    const std::vector<FoundPrinter>& Found() const { return m_found; }

    void OnSearch();
    void OnCancelSearch();
    void OnAdd();

  signals:
    void searchFinished();

  protected:
    void reject() override;

  private:
    void ShowProgress(uint64_t done, uint64_t total);
    void SearchEnded(const std::vector<FoundPrinter>& found, uint64_t total);
    void UpdateButtons();

    DesktopContext& m_ctx;
    QLineEdit* m_range;
    QCheckBox* m_kindMfp;
    QCheckBox* m_kindIpp;
    QCheckBox* m_kindSnmp;
    QSpinBox* m_limit;
    QSpinBox* m_wait;
    QPushButton* m_search;
    QPushButton* m_add;
    QPushButton* m_cancel;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    QTreeWidget* m_list;

    UiChannelPtr m_channel;
    std::shared_ptr<std::atomic<bool>> m_stop;
    bool m_searching = false;
    std::vector<FoundPrinter> m_found;
    std::vector<CorvidPtr> m_chosen;
    std::vector<KindProbe> m_testProbes;
};

}  // namespace orvane::gui
