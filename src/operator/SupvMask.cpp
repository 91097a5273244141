#include "SupvMask.h"

#include "Clock.h"
#include "Common.h"
#include "DBUtil.h"
#include "FileUtil.h"
#include "MailUnit.h"
#include "MaskFeil.h"
#include "MaskTid.h"
#include "SqlDialect.h"
#include "TempKat.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelt {

namespace {

constexpr int StoredMessageLength = 75;

} // namespace

QString OperatingMessageInsertSql(const SqlDialect &dialect, int machine, const QDateTime &time, bool error,
                                  const QString &text)
{
    return QStringLiteral("Insert Into DriftsMelding (MaskNo, Dato, Feil, Melding) Values (%1, %2, %3, %4)")
        .arg(machine)
        .arg(dialect.DateTime(time))
        .arg(error ? 1 : 0)
        .arg(SqlQuote(text.left(StoredMessageLength)));
}

TMaskinStatusForm::TMaskinStatusForm(OperatingMode &mode, QWidget *parent) : QDialog(parent), m_mode(mode)
{
    setObjectName(QStringLiteral("MaskinStatusForm"));
    setWindowTitle(QStringLiteral("Maskinstatus"));
    auto *layout = new QVBoxLayout(this);

    auto *statusGroup = new QGroupBox(QStringLiteral("Maskinstatus:"), this);
    auto *statusLayout = new QHBoxLayout(statusGroup);
    statusLayout->addWidget(new QLabel(QStringLiteral("Operasjonsmodus:"), statusGroup));
    m_modus = new QComboBox(statusGroup);
    m_modus->setObjectName(QStringLiteral("Modus"));
    m_modus->addItems(SupervisorModeTexts());
    connect(m_modus, &QComboBox::activated, this, [this](int index) { ChooseMode(index); });
    statusLayout->addWidget(m_modus, 1);
    layout->addWidget(statusGroup);

    auto *messageGroup = new QGroupBox(QStringLiteral("Driftsmeldinger:"), this);
    auto *messageLayout = new QVBoxLayout(messageGroup);
    m_messages = new QListWidget(messageGroup);
    m_messages->setObjectName(QStringLiteral("Driftsmeldinger"));
    messageLayout->addWidget(m_messages);
    layout->addWidget(messageGroup, 1);

    auto *buttons = new QHBoxLayout;
    m_visFil = new QPushButton(QStringLiteral("Vis fil"), this);
    m_visFil->setObjectName(QStringLiteral("VisFil"));
    m_visFil->setToolTip(QStringLiteral("Viser filen som er tilknyttet paletten som er i maskinen"));
    connect(m_visFil, &QPushButton::clicked, this, &TMaskinStatusForm::VisFilClick);
    m_testFil = new QPushButton(QStringLiteral("Testfil"), this);
    m_testFil->setObjectName(QStringLiteral("TestFil"));
    m_testFil->setToolTip(QStringLiteral("Overfører et testprogram til maskinen"));
    connect(m_testFil, &QPushButton::clicked, this, &TMaskinStatusForm::TestFilClick);
    auto *avslutt = new QPushButton(QStringLiteral("Avslutt"), this);
    avslutt->setObjectName(QStringLiteral("Avslutt"));
    connect(avslutt, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_visFil);
    buttons->addWidget(m_testFil);
    buttons->addStretch();
    buttons->addWidget(avslutt);
    layout->addLayout(buttons);
    resize(520, 380);
    ShowMode(m_mode.Mode());
    connect(&m_mode, &OperatingMode::ModeChanged, this, &TMaskinStatusForm::ShowMode);
}

TMaskinStatusForm::~TMaskinStatusForm() = default;

QStringList TMaskinStatusForm::OperatingMessages() const
{
    QStringList lines;
    for (int i = 0; i < m_messages->count(); ++i)
        lines << m_messages->item(i)->text();
    return lines;
}

// The test program may be sent to the control in manual running only.
void TMaskinStatusForm::ShowMode(SupervisorMode mode)
{
    m_modus->setCurrentIndex(mode);
    m_testFil->setEnabled(mode == ModeManual);
}

void TMaskinStatusForm::ChooseMode(int mode)
{
    m_mode.Choose(static_cast<SupervisorMode>(mode));
    ShowMode(m_mode.Mode());
}

Command *TMaskinStatusForm::StatementCommand() const
{
    if (m_command)
        return m_command;
    return DBModule() ? &DBModule()->Command : nullptr;
}

void TMaskinStatusForm::AddOperatingMessage(bool error, const QString &text)
{
    m_messages->addItem(text);
    const bool stopsAutomaticRun = error && m_mode.Mode() != ModeManual;
    if (stopsAutomaticRun) {
        m_messages->addItem(QStringLiteral("Maskin satt til manuell modus"));
        m_mode.SwitchToManual();
    }
    KeepOperatingMessages();
    InsertOperatingMessage(error, text, AppClock().Now());
    if (!stopsAutomaticRun)
        return;
    if (isVisible())
        reject();
    // A stop comes from inside a sequencer tick or a telegram handler: the alarm waits on
    // the mail server and the question on a person, so both run once that has returned.
    const int machine = MachineNumber();
    QTimer::singleShot(0, this, [this, machine, text] { AlarmStop(machine, text); });
}

void TMaskinStatusForm::AlarmStop(int machine, const QString &text)
{
    SendAlarm(QStringLiteral("M%1: %2").arg(machine).arg(text));
    // The stop cause is asked for even when the alarm could not be sent: the failure has
    // been shown, and the operator's account of the stop must not depend on the mail.
    if (m_stopCause)
        m_stopCause(machine, text, AppClock().Now());
}

void TMaskinStatusForm::SendAlarm(const QString &subject)
{
    if (!m_mailForm)
        return;
    const AlarmOutcome outcome = m_mailForm->SendAlarm(subject);
    if (outcome.route == AlarmRoute::None)
        return;
    emit StatusLogLine(AppClock().Now().toString(QStringLiteral("hh:mm:ss ")) +
                       (outcome.delivered ? QStringLiteral("Alarm sendt: ") + subject
                                          : QStringLiteral("Alarm ble ikke sendt (%1): %2").arg(outcome.error, subject)));
}

void TMaskinStatusForm::KeepOperatingMessages()
{
    if (!WriteTextFile(TempFolder() + QStringLiteral("DriftsMeldinger.Txt"), JoinLines(OperatingMessages())))
        m_messages->addItem(QStringLiteral("Feil ved lagring av driftsmelding"));
}

void TMaskinStatusForm::InsertOperatingMessage(bool error, const QString &text, const QDateTime &at)
{
    Command *command = StatementCommand();
    if (!command)
        return;
    ExecuteCommand(*command, OperatingMessageInsertSql(command->Conn().Dialect(), MachineNumber(), at, error, text));
}

void TMaskinStatusForm::RecordSystemStop(const QString &text, const QDateTime &at)
{
    m_messages->addItem(text);
    m_messages->addItem(QStringLiteral("Maskin satt til manuell modus"));
    KeepOperatingMessages();
    InsertOperatingMessage(true, text, at);
    const StopCauseSaved saved =
        SaveStopCause(MachineNumber(), at, StopCauseLines(at, text, QString::fromUtf8(SystemStopCause)));
    for (const QString &error : saved.errors)
        emit StatusLogLine(error);
}

void TMaskinStatusForm::VisFilClick()
{
    // The shared pallet query is closed by every pallet placement; a closed query would
    // otherwise read as an empty machine.
    const bool readable = m_palletQuery && (m_palletQuery->IsOpen() || m_palletQuery->Open());
    if (!readable || !m_palletQuery->Locate(QStringLiteral("BufferNaa"), m_spindleStation)) {
        ShowMessageBox(QStringLiteral("Vis feil"), QStringLiteral("Ingen palett i maskinen!"), this);
        return;
    }
    emit FileViewRequested(m_palletQuery->FieldText(QStringLiteral("FilNavn")), m_palletQuery->FieldText(QStringLiteral("Fil")));
}

void TMaskinStatusForm::TestFilClick()
{
    emit TestProgramRequested();
}

} // namespace zelt
