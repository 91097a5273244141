#pragma once
// ZeltMag: the tool needs window TToolMagForm.
#include "ToolNeeds.h"

#include <QDialog>
#include <QString>

#include <vector>

class QListWidget;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTimer;

namespace zelt {

class TDBModule;

// The automation layer's request for the magazine tool data of the control, as the
// tool needs window uses it: its job state (Telegram.h JobState values), the request,
// the file the control delivered, and the way back to idle.
class ToolDataSource
{
public:
    virtual ~ToolDataSource() = default;

    virtual int ToolDataState() const = 0;
    virtual bool RequestToolData() = 0;
    virtual QString ToolDataFile() const = 0;
    virtual void SetToolDataIdle() = 0;
};

// The tool needs window: computes which tools fall short for the pallets the operator
// ticks in the queue, shows shortfall, stock and needs, prints the shortfall, reads the
// magazine from the control on request, and owns the hourly automatic pallet priority.
class TToolMagForm : public QDialog
{
    Q_OBJECT

public:
    // The longest a manual magazine read waits for the control's file.
    static constexpr int MagazineReadTimeoutMs = 25000;
    static constexpr int PriorityIntervalMs = 3600000;

    explicit TToolMagForm(QWidget *parent = nullptr);
    ~TToolMagForm() override;

    // Handed over by the main window: the cell database, the request for the magazine
    // data, this machine's number ([Program] MaskNo), its number in the tool library
    // ([Cimbus] MaskNo) and the station of its spindle.
    void SetDatabase(TDBModule *database) { m_database = database; }
    void SetToolDataSource(ToolDataSource *source) { m_toolData = source; }
    void SetMachine(int maskNo, int libraryMaskNo, int machineStation);

    // Shows the window modally; the rest of the cell's windows wait, its timers go on.
    void ShowToolNeeds();

    // True while a manual magazine read waits for the control; the tool data timer of
    // the main window then leaves the answer to this window.
    bool MagazineReadRunning() const;

    // The pallet priorities by the day or the night rule; false when a statement failed.
    bool UpdatePriorities(bool dayShift);

    void KalkulerClick();
    void LesMagasinClick();
    void UtskriftClick();
    void PrioritetTimerTimer();

    // Where a printout goes when no printer is configured.
    QString PrintoutPdfPath() const;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void BuildWindow();
    void FormCreate();
    void FormShow();
    void FormClose();
    void FillPalletList();
    void LoadDescriptions();
    QList<int> PalletsToCalculate();
    void ShowToolList(QTableWidget *grid, const QString &sql, std::vector<ToolCount> *rows = nullptr);
    void ClearToolLists();
    void RebuildFromToolFile();
    void Report(const QString &caption, const QString &text);

    TDBModule *m_database = nullptr;
    ToolDataSource *m_toolData = nullptr;
    int m_maskNo = 0;
    int m_libraryMaskNo = 0;
    int m_machineStation = 0;
    ToolDescriptions m_descriptions;
    std::vector<ToolCount> m_shortfall;

    QListWidget *m_paletter = nullptr;
    QTabWidget *m_pages = nullptr;
    QTableWidget *m_mangler = nullptr;
    QTableWidget *m_magasin = nullptr;
    QTableWidget *m_toolbehov = nullptr;
    QPushButton *m_lesMagasin = nullptr;
    QTimer *m_prioritetTimer = nullptr;
};

// The single instance (nullptr before it is created).
TToolMagForm *ToolMagForm();

} // namespace zelt
