/*
 * Alarm settings dialog. BuildControls lays out the SMTP, SMS, on/off and test-subject controls,
 * and FormCreate fills them from the settings file. Lagre writes the fields back, and Send sends a
 * test alarm from the fields as they stand without saving them. Operatører copies a chosen
 * contact's mail address and mobile number into the fields and saves at once. Every widget is
 * parented to the dialog or one of its groups, so Qt frees them with the dialog and the destructor
 * has nothing to do.
 */
#include "MailUnit.h"

#include "Common.h"
#include "OprData.h"
#include "Util.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

const QString Section = QStringLiteral("Program");

// Each field gets the given object name and the group as its parent; the form row holds the label.
QLineEdit *AddField(QFormLayout *form, QWidget *owner, const char *name, const QString &label)
{
    auto *field = new QLineEdit(owner);
    field->setObjectName(QString::fromLatin1(name));
    form->addRow(label, field);
    return field;
}

} // namespace

TMailForm::TMailForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MailForm"));
    setWindowTitle(QStringLiteral("Oppsett av elektronisk post"));
    // The controls must exist before FormCreate writes into them.
    BuildControls();
    FormCreate();
}

TMailForm::~TMailForm() = default;

void TMailForm::BuildControls()
{
    auto *layout = new QVBoxLayout(this);

    auto *smtpGroup = new QGroupBox(QStringLiteral("SMTP Server"), this);
    auto *smtpForm = new QFormLayout(smtpGroup);
    m_smtpServer = AddField(smtpForm, smtpGroup, "SMTPServer", QStringLiteral("Vertsmaskin:"));
    m_homeAddr = AddField(smtpForm, smtpGroup, "HomeAddr", QStringLiteral("Returadresse:"));
    m_til = AddField(smtpForm, smtpGroup, "Til", QStringLiteral("Mottaker:"));
    layout->addWidget(smtpGroup);

    auto *smsGroup = new QGroupBox(QStringLiteral("Netcom pcSMS"), this);
    auto *smsForm = new QFormLayout(smsGroup);
    m_bruker = AddField(smsForm, smsGroup, "Bruker", QStringLiteral("Bruker:"));
    m_passord = AddField(smsForm, smsGroup, "Passord", QStringLiteral("Passord:"));
    // Only the display is masked; the value is read and written as ordinary text.
    m_passord->setEchoMode(QLineEdit::Password);
    m_telefonNr = AddField(smsForm, smsGroup, "TelefonNr", QStringLiteral("Telefonnr.:"));
    layout->addWidget(smsGroup);

    m_aktiv = new QCheckBox(QStringLiteral("Send mail eller SMS til overforstående ifm. feilsituasjoner"), this);
    m_aktiv->setObjectName(QStringLiteral("Aktiv"));
    layout->addWidget(m_aktiv);

    auto *subjectGroup = new QGroupBox(QStringLiteral("Melding"), this);
    auto *subjectLayout = new QVBoxLayout(subjectGroup);
    // Preset test subject; an empty subject would make ChooseAlarmRoute send nothing.
    m_subject = new QLineEdit(QStringLiteral("Testmelding"), subjectGroup);
    m_subject->setObjectName(QStringLiteral("Subject"));
    subjectLayout->addWidget(m_subject);
    layout->addWidget(subjectGroup);

    auto *buttons = new QHBoxLayout;
    const auto addButton = [&](const char *name, const QString &text, auto handler) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        // Connected with the dialog as context, so clicks stop reaching the handler once the
        // dialog is destroyed.
        connect(button, &QPushButton::clicked, this, handler);
        buttons->addWidget(button);
    };
    addButton("Lagre", QStringLiteral("Lagre"), [this] { LagreClick(); });
    addButton("Send", QStringLiteral("Send"), [this] { SendClick(); });
    addButton("OprBtn", QStringLiteral("Operatører"), [this] { OprBtnClick(); });
    addButton("Avslutt", QStringLiteral("Avslutt"), [this] { reject(); });
    layout->addLayout(buttons);
}

void TMailForm::FormCreate()
{
    const AlarmSettings settings = ReadAlarmSettings();
    m_smtpServer->setText(settings.smtpServer);
    m_homeAddr->setText(settings.homeAddr);
    m_til->setText(settings.til);
    m_bruker->setText(settings.bruker);
    m_passord->setText(settings.passord);
    m_telefonNr->setText(settings.telefonNr);
    m_aktiv->setChecked(settings.aktiv);
}

AlarmSettings TMailForm::CurrentSettings() const
{
    AlarmSettings settings;
    // Taken from the fields as shown: not lower-cased as in ReadAlarmSettings, and not saved.
    settings.aktiv = m_aktiv->isChecked();
    settings.smtpServer = m_smtpServer->text();
    settings.homeAddr = m_homeAddr->text();
    settings.til = m_til->text();
    settings.bruker = m_bruker->text();
    settings.passord = m_passord->text();
    settings.telefonNr = m_telefonNr->text();
    return settings;
}

QString TMailForm::GeneralErrorCaption()
{
    // The same caption that SendAlarm uses for SMTP results.
    return AlarmOutcomeCaption();
}

AlarmOutcome TMailForm::SendAlarm(const QString &subject)
{
    return zelt::SendAlarm(CurrentSettings(), subject, this);
}

void TMailForm::LagreClick()
{
    // Written as typed; ReadAlarmSettings lower-cases the server and addresses when they are next
    // read.
    WriteIniString(Section, QStringLiteral("Vertsmaskin"), m_smtpServer->text());
    WriteIniString(Section, QStringLiteral("ReturAdresse"), m_homeAddr->text());
    WriteIniString(Section, QStringLiteral("Mottaker"), m_til->text());
    WriteIniString(Section, QStringLiteral("Bruker"), m_bruker->text());
    WriteIniString(Section, QStringLiteral("Passord"), m_passord->text());
    WriteIniString(Section, QStringLiteral("TelefonNr"), m_telefonNr->text());
    WriteIniBool(Section, QStringLiteral("EMail"), m_aktiv->isChecked());
}

void TMailForm::SendClick()
{
    // Ticking the box first keeps ChooseAlarmRoute from choosing no route. The tick stays on
    // screen but reaches the settings file only through Lagre.
    m_aktiv->setChecked(true);
    SendAlarm(m_subject->text());
}

void TMailForm::OprBtnClick()
{
    // With no contact list set, or when the list is cancelled, the fields are left untouched.
    if (!m_oprForm || m_oprForm->exec() != QDialog::Accepted)
        return;
    m_til->setText(m_oprForm->ChosenEMail());
    m_telefonNr->setText(m_oprForm->ChosenMobil());
    // Saves every field, including unsaved edits made earlier in the dialog.
    LagreClick();
}

} // namespace zelt
