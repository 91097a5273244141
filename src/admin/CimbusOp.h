#pragma once
// CimbusOp: the communication parameters window TOppsettForm.
#include <QDialog>

class QCheckBox;
class QFormLayout;
class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace zelt {

struct CommParameters;

// The communication parameters window: edits the CNC link and NC log transfer settings
// of the settings file.
class TOppsettForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int LoggRows = 20;

    explicit TOppsettForm(QWidget *parent = nullptr);
    ~TOppsettForm() override;

    // Reloads every field from the settings file, discarding edits.
    void AngreClick();
    // Writes every field to the settings file and tells that a restart is needed.
    void LagreClick();
    void PageControlChange();

    // The parameters as the fields show them, edits included.
    CommParameters ShownParameters() const;

    QLineEdit *HostID() const { return m_hostId; }
    QLineEdit *HostPort() const { return m_hostPort; }
    QLineEdit *MachineID() const { return m_machineId; }
    QLineEdit *MachinePort() const { return m_machinePort; }
    QLineEdit *MachineIP() const { return m_machineIp; }
    QCheckBox *S840DSL() const { return m_s840dsl; }
    QLineEdit *MaskNo() const { return m_maskNo; }
    QLineEdit *App() const { return m_app; }
    QLineEdit *Topic1() const { return m_topic1; }
    QLineEdit *Item1() const { return m_item1; }
    QLineEdit *Topic2() const { return m_topic2; }
    QLineEdit *Item2() const { return m_item2; }
    QLineEdit *KelDir() const { return m_kelDir; }
    QLineEdit *KelDir2() const { return m_kelDir2; }
    QLineEdit *CimbusDir() const { return m_cimbusDir; }
    QLineEdit *TempDir() const { return m_tempDir; }
    QLineEdit *ServiceDir() const { return m_serviceDir; }
    QLineEdit *NomFil() const { return m_nomFil; }
    QLineEdit *OEELoggFil() const { return m_oeeLoggFil; }
    QLineEdit *Filtype1Tid() const { return m_filtype1Tid; }
    QLineEdit *Sistedato() const { return m_sistedato; }
    QTabWidget *PageControl() const { return m_pageControl; }
    QTableWidget *LoggGrid() const { return m_loggGrid; }

    // A cell of the log transfer grid: row 1 .. 20, column 1 .. 4 (CNCMappeNavn,
    // CNCFilNavn, KELKatalog, FilType).
    QString GridCell(int row, int column) const;
    void SetGridCell(int row, int column, const QString &text);

signals:
    // Every field was written to the settings file.
    void Saved();

private:
    QWidget *BuildHostTab();
    QWidget *BuildMachineTab();
    QWidget *BuildDdeTab();
    QWidget *BuildDirectoriesTab();
    QWidget *BuildLoggingTab();
    QLineEdit *AddField(QFormLayout *form, const QString &name, const QString &label);
    void LoadCimbus();
    void ShowParameters(const CommParameters &parameters);
    void LoadLogging();
    bool SaveLogging();

    QTabWidget *m_pageControl = nullptr;
    QLineEdit *m_hostId = nullptr;
    QLineEdit *m_hostPort = nullptr;
    QLineEdit *m_machineId = nullptr;
    QLineEdit *m_machinePort = nullptr;
    QLineEdit *m_machineIp = nullptr;
    QCheckBox *m_s840dsl = nullptr;
    QLineEdit *m_maskNo = nullptr;
    QLineEdit *m_app = nullptr;
    QLineEdit *m_topic1 = nullptr;
    QLineEdit *m_item1 = nullptr;
    QLineEdit *m_topic2 = nullptr;
    QLineEdit *m_item2 = nullptr;
    QLineEdit *m_kelDir = nullptr;
    QLineEdit *m_kelDir2 = nullptr;
    QLineEdit *m_cimbusDir = nullptr;
    QLineEdit *m_tempDir = nullptr;
    QLineEdit *m_serviceDir = nullptr;
    QLineEdit *m_nomFil = nullptr;
    QLineEdit *m_oeeLoggFil = nullptr;
    QLineEdit *m_filtype1Tid = nullptr;
    QLineEdit *m_sistedato = nullptr;
    QTableWidget *m_loggGrid = nullptr;
};

} // namespace zelt
