/*
 * Builds the machine status dialog: a mode box, a list of operating messages and three buttons.
 * The operating mode is shared by reference. The operator's choice goes to OperatingMode::Choose,
 * and ModeChanged brings the current mode back into the box. An owned OperatingMessageLog feeds
 * the list one line at a time and passes its status log lines on. An automatic-run stop closes the
 * dialog. "Vis fil" looks up the pallet at the spindle station through the pallet query handed
 * over by the main window, then emits its file for viewing.
 */
#include "SupvMask.h"

#include "Common.h"
#include "DBUtil.h"
#include "MailUnit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

TMaskinStatusForm::TMaskinStatusForm(OperatingMode &mode, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_operatingMessages(mode)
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
    // QComboBox emits activated only on the user's choice, not on setCurrentIndex, so ShowMode
    // setting the box does not feed back into ChooseMode.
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
    // The box is set to the current mode before the ModeChanged connection, so it starts in step
    // with the shared mode.
    ShowMode(m_mode.Mode());
    connect(&m_mode, &OperatingMode::ModeChanged, this, &TMaskinStatusForm::ShowMode);
    // The list widget is the context, so this connection ends when the list is destroyed.
    connect(&m_operatingMessages, &OperatingMessageLog::LineAdded, m_messages, [this](const QString &line) {
        m_messages->addItem(line);
    });
    // When automatic running stops, a shown dialog is closed with reject; a hidden one is left
    // alone.
    connect(&m_operatingMessages, &OperatingMessageLog::AutomaticRunStopped, this, [this] {
        if (isVisible())
            reject();
    });
    connect(&m_operatingMessages, &OperatingMessageLog::StatusLogLine, this, &TMaskinStatusForm::StatusLogLine);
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
    // The enum value is used directly as the box index, so the order of SupervisorModeTexts must
    // match SupervisorMode.
    m_modus->setCurrentIndex(mode);
    m_testFil->setEnabled(mode == ModeManual);
}

void TMaskinStatusForm::ChooseMode(int mode)
{
    // The mode is read back after Choose instead of keeping the chosen index. If Choose keeps
    // another mode, the box and the test button return to that mode.
    m_mode.Choose(static_cast<SupervisorMode>(mode));
    ShowMode(m_mode.Mode());
}

void TMaskinStatusForm::SetMailForm(TMailForm *mailForm)
{
    if (!mailForm) {
        // A null mail form clears the alarm sender, so later alarms have nowhere to go.
        m_operatingMessages.SetAlarmSending(nullptr);
        return;
    }
    // The lambda holds the raw pointer, so the mail form must stay alive for as long as the log
    // may send alarms.
    m_operatingMessages.SetAlarmSending([mailForm](const QString &subject) { return mailForm->SendAlarm(subject); });
}

void TMaskinStatusForm::VisFilClick()
{
    // The shared pallet query is closed by every pallet placement; a closed query would
    // otherwise read as an empty machine.
    const bool readable = m_palletQuery && (m_palletQuery->IsOpen() || m_palletQuery->Open());
    // The pallet row is found by BufferNaa equal to m_spindleStation, which FormShow in the main
    // window sets through SetSpindleStation. No query, a query that will not open, or no matching
    // row all give the same message.
    if (!readable || !m_palletQuery->Locate(QStringLiteral("BufferNaa"), m_spindleStation)) {
        ShowMessageBox(QStringLiteral("Vis feil"), QStringLiteral("Ingen palett i maskinen!"), this);
        return;
    }
    // FilNavn becomes the viewer's title and Fil its text.
    emit FileViewRequested(m_palletQuery->FieldText(QStringLiteral("FilNavn")), m_palletQuery->FieldText(QStringLiteral("Fil")));
}

void TMaskinStatusForm::TestFilClick()
{
    emit TestProgramRequested();
}

} // namespace zelt
