#pragma once
// OrdreOpr: the manual order window TOrdreOprForm.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelt {

class Query;
class TDBModule;

// The order data the operator types for a part when SAP is down.
struct ManualOrder
{
    QString orderNo;
    QString opNo;
    QString serialNo;
    QString materialId;
    QString batchNo;
};

// True when every field holds more than blanks.
bool ManualOrderComplete(const ManualOrder &order);

// Writes the program file and the order data (trimmed) onto the pallet's row of the
// pallet query and registers the program's tools. False when the file could not be
// read or the row could not be written (shown to the operator).
bool WriteManualOrder(TDBModule &db, Query &palletQuery, int machine, int pallet, const QString &programFile,
                      const ManualOrder &order);

// "Manuell ordre": the fall-back when SAP is down. The operator picks the part's NC
// program and types its order data, which go straight onto the pallet at the mounting
// station.
class TOrdreOprForm : public QDialog
{
    Q_OBJECT

public:
    explicit TOrdreOprForm(QWidget *parent = nullptr);
    ~TOrdreOprForm() override;

    // Where the file choice starts.
    void SetFileFolder(const QString &folder) { m_fileFolder = folder; }

    // Lets the operator choose the program file, then shows the window over the others
    // and returns; OK writes the order onto the pallet's row of the query, which must
    // live until then.
    void RegisterManualOrder(Query &palletQuery, int machine, int pallet);

private:
    void FieldChange();
    void OKClick();
    ManualOrder EnteredOrder() const;
    QLineEdit *AddField(const char *name);

    QLineEdit *m_orderNo = nullptr;
    QLineEdit *m_opNo = nullptr;
    QLineEdit *m_serialNo = nullptr;
    QLineEdit *m_materialId = nullptr;
    QLineEdit *m_batchNo = nullptr;
    QLabel *m_valgtFil = nullptr;
    QPushButton *m_ok = nullptr;
    QString m_fileFolder;
    QString m_file;
    Query *m_palletQuery = nullptr;
    int m_machine = 0;
    int m_pallet = 0;
};

} // namespace zelt
