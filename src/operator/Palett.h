#pragma once
// Palett: the pallet dialog TPalettForm.
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelt {

class Query;
class TDBModule;

// What a station read for a dialog found: the read's success, the pallet row and the
// station row.
struct StationDialogRead
{
    bool ok = false;
    bool palletFound = false;
    int status = 0;
    int fixture = 0;
    int pallet = 0;
    int stationStatus = 0;
    bool stationExists = false;
    bool active = false;
};

using StationReader = std::function<StationDialogRead(int tag, bool closeAfter)>;

// The pallet dialog: shows and sets by hand what stands at one station of the cell
// (station state, pallet, fixture, serial number, priority) and attaches an NC program
// to the pallet.
class TPalettForm : public QDialog
{
    Q_OBJECT

public:
    // Shows the file viewer modally without its transfer button, first loading the
    // title and text when found is set (else it shows what it held before).
    using FileViewer = std::function<void(bool found, const QString &title, const QString &text)>;

    explicit TPalettForm(TDBModule &database, QWidget *parent = nullptr);

    // What the main window hands over at start-up.
    void SetCell(int machine, int stationOffset, Query *palletQuery, Query *stationQuery, StationReader reader);
    // The file viewer that "Vis fil" fills and shows.
    void SetFileViewer(FileViewer viewer) { m_fileViewer = std::move(viewer); }

    // Fills the dialog for the station with the tag and shows it modally.
    int OpenForStation(int tag, const QString &caption);
    // Fills the dialog for the station with the tag, without showing it.
    void PrepareForStation(int tag, const QString &caption);
    // Fills the dialog for the station with the tag (the show handler).
    void FormShow();

    // The enabling rule of the status box's index.
    void StatusChange();

    void LagreClick();
    void VelgFilClick();
    void VisFilClick();

    int Tag() const { return m_tag; }

private:
    void BuildControls();
    bool Fail(const QString &text);
    int PalletFieldNumber() const;
    bool CheckPalletField();

    QComboBox *m_status = nullptr;
    QLineEdit *m_palett = nullptr;
    QLineEdit *m_fikstur = nullptr;
    QLineEdit *m_individ = nullptr;
    QLineEdit *m_serieNr = nullptr;
    QComboBox *m_prioritet = nullptr;
    QLabel *m_palettTekst = nullptr;
    QLabel *m_fiksturTekst = nullptr;
    QLabel *m_individTekst = nullptr;
    QLabel *m_serieNrTekst = nullptr;
    QLabel *m_prioritetTekst = nullptr;
    TDBModule &m_database;
    int m_machine = 0;
    int m_stationOffset = 0;
    int m_tag = 1;
    Query *m_palletQuery = nullptr;
    Query *m_stationQuery = nullptr;
    StationReader m_reader;
    FileViewer m_fileViewer;
};

} // namespace zelt
