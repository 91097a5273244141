#pragma once

#include "MaskDataQ.h"
#include "OeeSettings.h"

#include <QWidget>

class QChartView;
class QComboBox;
class QDateEdit;
class QTableWidget;

namespace zelt {

class TDBModule;

// The statistics window: how the logged machine time of one machine or of the whole
// cell divides up over a range of days, as six pie charts of hours, with two filters
// on the operating states, the OEE of each day and shift, and an export to a spreadsheet
// workbook.
class TMaskDataForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMaskDataForm(QWidget *parent = nullptr);
    ~TMaskDataForm() override;

    void SetDatabase(TDBModule *database) { m_database = database; }
    // Shifts, planned stops and ideal cycles of the OEE table (the default shifts until set).
    void SetOeeSettings(const OeeSettings &settings) { m_oeeSettings = settings; }

    // Sets the machine (0 or less: all machines of the database), resets both filters,
    // refreshes and shows the window.
    void ShowMachineData(int machine);

    // The machine and days chosen.
    StatsPeriod Period() const;

    void OppdaterClick();
    void Filter1CloseUp();
    void Filter2CloseUp();
    void TilExcelClick();
    void AvsluttClick();

    // The file the export proposes.
    QString ProposedExportFile() const;

private:
    void BuildWindow();
    void FormCreate();
    void ShowFilter1();
    void ShowFilter2();
    void ShowPie(QChartView *view, const Pie &pie);
    void ShowAllPies();
    void ShowOee();

    TDBModule *m_database = nullptr;
    int m_machine = 0;
    MachineData m_data;
    StatsFilter m_filter;
    OeeSettings m_oeeSettings{DefaultShifts(), {}, {}, {}};

    QDateEdit *m_fra = nullptr;
    QDateEdit *m_til = nullptr;
    QComboBox *m_filter1 = nullptr;
    QComboBox *m_filter2 = nullptr;
    QChartView *m_driftsmodus = nullptr;
    QChartView *m_beskrivelse = nullptr;
    QChartView *m_spesifikasjon = nullptr;
    QChartView *m_maskinmodus = nullptr;
    QChartView *m_maskinstatus = nullptr;
    QChartView *m_modusStatus = nullptr;
    QTableWidget *m_oee = nullptr;
};

// The single instance (nullptr before it is created).
TMaskDataForm *MaskDataForm();

} // namespace zelt
