/*
 * A control frame that stands beside the cell picture. It holds the machine mode box, the comment
 * and time of the current period, the barcode transfer group and the request buttons. Each mode
 * the operator picks opens a period of the machine time log through RecordOperatingState, and some
 * stop causes first ask for a detail. Changes made by the OperatingMode are followed through
 * FollowMode and recorded the same way. PrepareControlFrame sets the machine number that every
 * record uses, so it must run before the first choice. The buttons and the transfer only emit
 * signals for the owning window.
 */
#include "ZeltCtrl.h"

#include "AskDlg.h"
#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "MaskTid.h"
#include "VelgDlg.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

const QString AkuttMaskinstopp = QStringLiteral("Akutt maskinstopp");
const QString AnnenVenting = QStringLiteral("Annen venting");
const QString OvrigKommentar = QStringLiteral("Øvrig (kommentar)");
const QString PlainMessageCaption = QStringLiteral("Tornell ZELT");

// Formats the time as day.month.year followed by 24-hour hours:minutes:seconds.
QString TimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// Runs a handler when the label is clicked.
class ClickFilter : public QObject
{
public:
    ClickFilter(QObject *parent, std::function<void()> handler) : QObject(parent), m_handler(std::move(handler)) {}

protected:
    // Only a mouse release runs the handler, and it is consumed. All other events pass on to the
    // label. The filter is parented to the label and goes away with it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_handler();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

} // namespace

const QStringList &MachineModeItems()
{
    // The positions in this list are the box indices that SupervisorStartedItem, ModeManual and
    // ModeAutomaticToManual are compared with. Entries after ModeAutomaticToManual are recorded as
    // stops, so the order must not change.
    static const QStringList items = {
        QStringLiteral("Manuell kjøring"),
        QStringLiteral("Automatisk kjøring"),
        QStringLiteral("Manuell -> Automatisk"),
        QStringLiteral("Automatisk -> Manuell"),
        QStringLiteral("Fabrikkstandard / Operatør vedlikehold"),
        QStringLiteral("Planlagt vedlikehold"),
        QStringLiteral("Innstilling eller stikkprøve"),
        AkuttMaskinstopp,
        QStringLiteral("Venter på prosess/prog/kval"),
        AnnenVenting,
        QStringLiteral("Testing"),
        QStringLiteral("Korr og rep "),
        QStringLiteral("Maskinsupervisor startet"),
    };
    return items;
}

// Only the acute stop and the other waiting have detail lists. Every other item gives an empty
// list, which makes ChooseDetail ask nothing.
QStringList StopCauseDetails(const QString &item)
{
    if (item == AkuttMaskinstopp) {
        return {QStringLiteral("Skjærevæske anlegg"), QStringLiteral("Hydraulikk / Ventiler"), QStringLiteral("Verktøyveksler"),
                QStringLiteral("Palettveksler"), QStringLiteral("Dør/dekslinger"), QStringLiteral("KollisjonIPG"),
                QStringLiteral("Verktøyoppmåling"), QStringLiteral("Spon"), QStringLiteral("PLC / Signal"),
                QStringLiteral("Ulykke"), OvrigKommentar};
    }
    if (item == AnnenVenting) {
        return {QStringLiteral("Venter på ordre"), QStringLiteral("Venter på skj. verktøy"), QStringLiteral("Venter på truck"),
                QStringLiteral("Venter på ledig bufferstasjon"), QStringLiteral("Venter på fikstur")};
    }
    return {};
}

TZeltCtrlFrame::TZeltCtrlFrame(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ZeltCtrlFrame"));
    BuildControls();
}

QPushButton *TZeltCtrlFrame::AddButton(const char *name, const QString &text, std::function<void()> handler)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, this, [handler = std::move(handler)] { handler(); });
    return button;
}

void TZeltCtrlFrame::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Maskinmodus, denne skal alltid være satt til rett verdi:"), this);
    // The frame stands in a narrow column beside the cell picture.
    heading->setWordWrap(true);
    // Reserves two lines so the wrapped heading is not clipped in the narrow column.
    heading->setMinimumHeight(2 * heading->fontMetrics().lineSpacing());
    layout->addWidget(heading);
    m_maskinModus = new QComboBox(this);
    m_maskinModus->setObjectName(QStringLiteral("MaskinModus"));
    // Fifteen visible rows hold all thirteen items without scrolling.
    m_maskinModus->setMaxVisibleItems(15);
    m_maskinModus->addItems(MachineModeItems());
    // The box starts on "Maskinsupervisor startet" until the first real choice removes it.
    m_maskinModus->setCurrentIndex(SupervisorStartedItem);
    connect(m_maskinModus, &QComboBox::activated, this, [this] { MaskinModusChange(); });
    layout->addWidget(m_maskinModus);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Kommentar:"), this), 0, 0);
    m_kommentar = new QLabel(this);
    m_kommentar->setObjectName(QStringLiteral("Kommentar"));
    m_kommentar->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so an event filter turns a release on the label into
    // KommentarClick.
    m_kommentar->installEventFilter(new ClickFilter(m_kommentar, [this] { KommentarClick(); }));
    grid->addWidget(m_kommentar, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tidspunkt:"), this), 1, 0);
    m_tidspunkt = new QLabel(this);
    m_tidspunkt->setObjectName(QStringLiteral("Tidspunkt"));
    grid->addWidget(m_tidspunkt, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto *transfer = new QGroupBox(QStringLiteral("Overfør data fra SAP til styring eller riggestasjon "), this);
    transfer->setObjectName(QStringLiteral("OverforGruppe"));
    // The choice gets a row of its own: its texts differ only at their ends ("... klar
    // for maskinering" / "... klar for merking") and must be read whole in the narrow column.
    auto *transferLayout = new QGridLayout(transfer);
    transferLayout->setContentsMargins(4, 4, 4, 4);
    transferLayout->addWidget(new QLabel(QStringLiteral("Strekkode:"), transfer), 0, 0);
    m_strekkode = new QLineEdit(transfer);
    m_strekkode->setObjectName(QStringLiteral("Strekkode"));
    transferLayout->addWidget(m_strekkode, 0, 1);
    m_valgBoks = new QComboBox(transfer);
    m_valgBoks->setObjectName(QStringLiteral("ValgBoks"));
    connect(m_valgBoks, &QComboBox::activated, this, [this] { m_strekkode->setFocus(); });
    transferLayout->addWidget(m_valgBoks, 1, 0, 1, 3);
    auto *overfor = new QPushButton(QStringLiteral("Overfør"), transfer);
    overfor->setObjectName(QStringLiteral("Overfor"));
    connect(overfor, &QPushButton::clicked, this, &TZeltCtrlFrame::OverforClick);
    transferLayout->addWidget(overfor, 0, 2);
    transferLayout->setColumnStretch(1, 1);
    layout->addWidget(transfer);

    auto *buttons = new QGridLayout;
    buttons->addWidget(AddButton("Linker", QStringLiteral("Linker"), [this] { emit LinksRequested(); }), 0, 0);
    buttons->addWidget(AddButton("Maskintilstand", QStringLiteral("Maskintilstand"),
                                 [this] { emit MachineDataRequested(m_machine); }), 0, 1);
    m_nyDel = AddButton("NyDel", QStringLiteral("Ny del ankommet cella"), [this] { emit RegisterPartRequested(); });
    buttons->addWidget(m_nyDel, 1, 0);
    m_lager = AddButton("Lager", QStringLiteral("Oversikt over deler på lager"),
                        [this] { emit StorageOverviewRequested(); });
    buttons->addWidget(m_lager, 1, 1);
    layout->addLayout(buttons);
}

void TZeltCtrlFrame::PrepareControlFrame(int machine, bool showRegistration)
{
    m_machine = machine;
    // The pallet-not-ready flag starts cleared for each machine, so no confirmation is asked until
    // something sets it.
    m_palletNotReady = false;
    // Both registration buttons are shown or hidden together.
    m_nyDel->setVisible(showRegistration);
    m_lager->setVisible(showRegistration);
}

void TZeltCtrlFrame::SetComment(const QString &comment)
{
    m_kommentar->setText(comment);
}

void TZeltCtrlFrame::SetTime(const QDateTime &time)
{
    m_tidspunkt->setText(TimeText(time));
}

void TZeltCtrlFrame::SetTransferChoices(const QStringList &labels)
{
    m_valgBoks->clear();
    m_valgBoks->addItems(labels);
    // The first transfer choice is selected so that OverforClick does not send index -1 while
    // choices exist.
    if (!labels.isEmpty())
        m_valgBoks->setCurrentIndex(0);
}

void TZeltCtrlFrame::ChooseItem(int index)
{
    // Setting the index from code does not emit activated. MaskinModusChange is therefore called
    // directly, so a programmatic choice takes the same path as the operator's.
    m_maskinModus->setCurrentIndex(index);
    MaskinModusChange();
}

void TZeltCtrlFrame::SetOperatingMode(OperatingMode *mode)
{
    // The previous mode is disconnected so the frame never follows two modes at once. A null mode
    // only detaches.
    if (m_mode)
        disconnect(m_mode, nullptr, this, nullptr);
    m_mode = mode;
    if (m_mode)
        connect(m_mode, &OperatingMode::ModeChanged, this, &TZeltCtrlFrame::FollowMode);
}

// A mode the engine set on its own (a stop, the end of a change, automatic running
// resumed) starts a new period of the time log, as the operator's choice of it would.
// A stop cause in the box counts as manual running and stays.
void TZeltCtrlFrame::FollowMode(SupervisorMode mode)
{
    const int index = m_maskinModus->currentIndex();
    // Any stop cause shown in the box maps to ModeManual before comparing. For example, "Testing"
    // against a manual mode returns early and keeps the stop cause in the box.
    const int shown = index > ModeAutomaticToManual ? ModeManual : index;
    if (shown == mode)
        return;
    // The mode's value is used directly as the box position.
    m_maskinModus->setCurrentIndex(mode);
    RecordChoice(QString());
}

void TZeltCtrlFrame::StartRunningPeriod(const QString &detail)
{
    // This always records a running period, whatever the box shows, and logs before the labels are
    // updated.
    RecordOperatingState(m_machine, QString::fromUtf8(DriftsstatusIDrift), m_maskinModus->currentText(), detail);
    SetComment(detail);
    SetTime(AppClock().Now());
}

QString TZeltCtrlFrame::ChooseDetail(const QString &item)
{
    const QStringList details = StopCauseDetails(item);
    if (details.isEmpty())
        return QString();
    QString choice;
    // A missing select form or a cancelled choice gives an empty detail.
    if (!m_selectForm || !m_selectForm->SelectItem(item, details.join(QLatin1Char(';')), choice))
        return QString();
    if (choice != OvrigKommentar)
        return choice;
    QString text = choice;
    // For the "other" cause, free text is asked with the choice as its starting answer. Cancelling
    // gives an empty detail.
    return m_askForm && m_askForm->AskText(item, QStringLiteral("Spesifiser nærmere:"), text) ? text : QString();
}

// The first choice removes "Maskinsupervisor startet"; every choice opens a period of
// the machine time log with its detail as the comment.
void TZeltCtrlFrame::RecordChoice(const QString &detail)
{
    const int index = m_maskinModus->currentIndex();
    // The count check removes the start item only while the list is still full, so it happens at
    // most once.
    if (index != SupervisorStartedItem && m_maskinModus->count() == MachineModeItems().size())
        m_maskinModus->removeItem(SupervisorStartedItem);
    const QString state = QString::fromUtf8(index > ModeAutomaticToManual ? DriftsstatusStopp : DriftsstatusIDrift);
    SetComment(detail);
    SetTime(AppClock().Now());
    RecordOperatingState(m_machine, state, m_maskinModus->currentText(), detail);
}

void TZeltCtrlFrame::MaskinModusChange()
{
    const int index = m_maskinModus->currentIndex();
    // The period is recorded with its detail before the mode is worked out or confirmed.
    RecordChoice(ChooseDetail(m_maskinModus->currentText()));

    int mode = index <= ModeAutomaticToManual ? index : ModeManual;
    const bool noQuestion = m_mode && m_mode->NoQuestion();
    // Only automatic running, or the change from automatic to manual, asks for confirmation. It is
    // asked only while a pallet is flagged not ready and the mode allows questions.
    if ((mode == ModeAutomatic || mode == ModeAutomaticToManual) && m_palletNotReady && !noQuestion) {
        if (!ConfirmAutomaticWithPalletNotReady(this)) {
            // Setting the index here does not emit activated, so MaskinModusChange is not
            // re-entered.
            m_maskinModus->setCurrentIndex(ModeManual);
            mode = ModeManual;
        }
    }
    if (m_mode)
        m_mode->Choose(static_cast<SupervisorMode>(mode));
    m_strekkode->setFocus();
}

void TZeltCtrlFrame::KommentarClick()
{
    QString answer = m_kommentar->text();
    // The edit starts from the current comment. Cancelling, or having no ask form, leaves
    // everything unchanged.
    if (!m_askForm || !m_askForm->AskText(m_maskinModus->currentText(), QStringLiteral("Endre kommentar:"), answer))
        return;
    // The comment is stored in the database only when a database module exists, but the label is
    // updated either way.
    if (DBModule())
        SetOperatingSpecification(DBModule()->Command, m_machine, answer);
    SetComment(answer);
}

void TZeltCtrlFrame::OverforClick()
{
    if (m_strekkode->text().isEmpty()) {
        ShowMessageBox(PlainMessageCaption, QStringLiteral("Oppgi strekkode først!"), this);
        m_strekkode->setFocus();
        return;
    }
    // With no receiver connected, nothing is sent and the barcode stays in the field.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TZeltCtrlFrame::BarcodeTransferRequested)))
        return;
    // Sends the transfer choice's position (-1 when the box is empty) with the barcode, then
    // clears the field for the next scan.
    emit BarcodeTransferRequested(m_valgBoks->currentIndex(), m_strekkode->text());
    m_strekkode->clear();
    m_strekkode->setFocus();
}

} // namespace zelt
