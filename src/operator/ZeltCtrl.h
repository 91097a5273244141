#pragma once
// ZeltCtrl: the control frame TZeltCtrlFrame of the main window: machine mode, comment, barcode.
#include "OperatingMode.h"

#include <QFrame>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelt {

class TAskForm;
class TSelectForm;

// The items of the machine mode choice: the four supervisor modes, the stop causes and
// "Maskinsupervisor startet", which shows until the operator's first choice.
const QStringList &MachineModeItems();

// The detail lists of the stop causes that have one ("Akutt maskinstopp", "Annen venting").
QStringList StopCauseDetails(const QString &item);

// Index of "Maskinsupervisor startet" while it is still in the list.
inline constexpr int SupervisorStartedItem = 12;

// The operator's everyday panel in the main window: the machine mode choice that shows
// and asks for the supervisor mode and feeds the machine time log, the comment, the
// barcode transfer of SAP data and the buttons to neighbouring windows.
class TZeltCtrlFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TZeltCtrlFrame(QWidget *parent = nullptr);

    // The operating mode the frame shows and asks for changes; the frame follows each
    // change of it.
    void SetOperatingMode(OperatingMode *mode);
    // The question and selection dialogs through which the frame asks for a stop cause's
    // detail and for the comment.
    void SetDialogs(TAskForm *askForm, TSelectForm *selectForm)
    {
        m_askForm = askForm;
        m_selectForm = selectForm;
    }

    void PrepareControlFrame(int machine, bool showRegistration);
    void StartRunningPeriod(const QString &detail);

    int MachineNumber() const { return m_machine; }
    void SetPalletNotReady(bool notReady) { m_palletNotReady = notReady; }
    bool PalletNotReady() const { return m_palletNotReady; }

    void SetComment(const QString &comment);
    void SetTime(const QDateTime &time);

    // The SAP transfer choices of the document frame, shown in the choice box.
    void SetTransferChoices(const QStringList &labels);

    // Selects an item of the mode choice and runs the change handler, as the operator does.
    void ChooseItem(int index);

    void KommentarClick();
    void OverforClick();

signals:
    // The barcode and the chosen transfer; the barcode stays in its field while nobody
    // takes it.
    void BarcodeTransferRequested(int choiceIndex, const QString &barcode);
    // The buttons to the neighbouring windows, which the main window opens.
    void LinksRequested();
    void MachineDataRequested(int machine);
    void RegisterPartRequested();
    void StorageOverviewRequested();

private:
    void MaskinModusChange();
    void FollowMode(SupervisorMode mode);
    void RecordChoice(const QString &detail);
    QString ChooseDetail(const QString &item);
    void BuildControls();
    QPushButton *AddButton(const char *name, const QString &text, std::function<void()> handler);

    QComboBox *m_maskinModus = nullptr;
    QLabel *m_kommentar = nullptr;
    QLabel *m_tidspunkt = nullptr;
    QLineEdit *m_strekkode = nullptr;
    QComboBox *m_valgBoks = nullptr;
    QPushButton *m_nyDel = nullptr;
    QPushButton *m_lager = nullptr;
    OperatingMode *m_mode = nullptr;
    TAskForm *m_askForm = nullptr;
    TSelectForm *m_selectForm = nullptr;
    int m_machine = 0;
    bool m_palletNotReady = false;
};

} // namespace zelt
