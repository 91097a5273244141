#pragma once
// RegDel: the part registration window TRegDelForm.
#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zelt {

class TDBModule;
class TRoutingModul;
class TSAPDataModul;

// What the operator gives for a part that has arrived at the cell.
struct ArrivedPart
{
    QString barcode;
    int priority = 1;   // 0 urgent, 1 normal, 2 not prioritised
    QString comment;    // where the part is placed
};

// The barcode as a number when it is one above 0, else 0.
int BarcodeNumber(const QString &barcode);

// Registers an arrived part as a storage record: reuses the record that holds its
// barcode or takes the lowest free storage number, fetches the part's operation from
// SAP by the barcode, writes it onto the record and builds the part's routing in the
// cell. Failures are shown to the operator; true when the routing was built.
bool RegisterArrivedPart(TDBModule &db, TSAPDataModul &sap, TRoutingModul &routing, const ArrivedPart &part);

// "Registrere del": the operator scans the work paper of a part that has arrived at the
// cell, and the part becomes a storage record with its operation, program and routing.
class TRegDelForm : public QDialog
{
    Q_OBJECT

public:
    explicit TRegDelForm(QWidget *parent = nullptr);
    ~TRegDelForm() override;

    // The modules the registration works through; the database module is the single
    // instance unless set.
    void SetModules(TSAPDataModul *sap, TRoutingModul *routing, TDBModule *db = nullptr);

    // Shows the window over the others and returns; OK registers the part.
    void Open();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void StrekkodeChange();
    void OKClick();

    QComboBox *m_prioritering = nullptr;
    QLineEdit *m_kommentar = nullptr;
    QLineEdit *m_strekkode = nullptr;
    QPushButton *m_ok = nullptr;
    TSAPDataModul *m_sap = nullptr;
    TRoutingModul *m_routing = nullptr;
    TDBModule *m_db = nullptr;
};

} // namespace zelt
