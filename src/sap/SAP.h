#pragma once
// SAP: the mounting station window TSAPForm.
#include "Montering.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTabWidget;

namespace zelt {

class Query;
class TDBModule;
class TKelHentFrame;
class TRoutingModul;
class TSAPDataModul;

// The operator's window at the mounting station: changes the fixture on the pallet
// there, keeps the fixture register, marks a part as removed, loads a program from a
// file, and through the document retrieval frame fetches the part's operation from SAP
// and writes it onto the pallet, or loads a program straight into the control.
class TSAPForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSAPForm(QWidget *parent = nullptr);
    ~TSAPForm() override;

    // What the window works with, handed down by the main window before it is opened.
    void SetModules(TDBModule *db, TSAPDataModul *sap, TRoutingModul *routing);
    void SetStations(int station1, int station2, int station3 = 0);
    void SetPalletTable(Query *pallets);
    void SetLoadDirect(MountingStation::LoadDirectHook hook);
    void SetOrderTransfer(MountingStation::OrderTransferHook hook);

    TKelHentFrame *DocumentFrame() const { return m_frame; }
    // The checks and writes behind the window; nullptr until the modules are set.
    MountingStation *Station() const { return m_station.get(); }

    // Shows the window with its fixture pages read anew and the frame's first page.
    void Open();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *BuildFixtureChangePage();
    QWidget *BuildRegisterPage();
    QWidget *BuildNavigator();
    void FiksturPageControlChange(int index);
    void RefreshFixtureChoice();
    void FiksturComboActivated(int index);
    void DelDemontertClick();
    void FilClick();
    void ZipClick();
    void AlarmtestClick();
    QString ChooseFile();

    // The fixture register.
    void OpenRegister();
    void CloseRegister();
    void ShowRegisterRow();
    void RegisterCellChanged(int row, int column);
    void RegisterRowChanged(int row);
    void EditRegister(const char *column, const QVariant &value);
    bool PostRegister();
    void MoveRegister(int row);
    void InsertRegisterRow();
    void DeleteRegisterRow();
    void CancelRegister();
    void FillRegisterGrid();

    MountingSettings m_settings;
    std::unique_ptr<MountingStation> m_station;
    TDBModule *m_db = nullptr;
    Query *m_pallets = nullptr;
    int m_station1 = 0;
    int m_station2 = 0;
    int m_station3 = 0;
    MountingStation::LoadDirectHook m_loadDirect;
    MountingStation::OrderTransferHook m_orderTransfer;

    TKelHentFrame *m_frame = nullptr;
    QTabWidget *m_fiksturPages = nullptr;
    QComboBox *m_fikstur = nullptr;
    QTableWidget *m_register = nullptr;
    QLineEdit *m_data[5] = {};
    QGroupBox *m_plassering = nullptr;
    QButtonGroup *m_plasseringButtons = nullptr;
    QLabel *m_palett = nullptr;
    std::unique_ptr<Query> m_registerQuery;
    bool m_showingRow = false;
};

// The single instance (nullptr before it is created).
TSAPForm *SAPForm();

} // namespace zelt
