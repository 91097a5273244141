#include "MailUnit.h"

#include "Common.h"
#include "EMail.h"
#include "MailMAPI.h"
#include "Netcom.h"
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

// Built-in values for a settings file that names no mail server or address.
const QString DefaultSmtpServer = QStringLiteral("LOCALHOST");
const QString DefaultMailAddress = QStringLiteral("ZELT@LOCALHOST");

QLineEdit *AddField(QFormLayout *form, QWidget *owner, const char *name, const QString &label)
{
    auto *field = new QLineEdit(owner);
    field->setObjectName(QString::fromLatin1(name));
    form->addRow(label, field);
    return field;
}

} // namespace

AlarmRoute ChooseAlarmRoute(const AlarmSettings &settings, const QString &subject)
{
    if (!settings.aktiv || settings.til.isEmpty() || settings.homeAddr.isEmpty() || subject.isEmpty())
        return AlarmRoute::None;
    if (!settings.bruker.isEmpty() && !settings.passord.isEmpty() && !settings.telefonNr.isEmpty())
        return AlarmRoute::Sms;
    if (settings.smtpServer.isEmpty())
        return AlarmRoute::DesktopMail;
    return AlarmRoute::Smtp;
}

TMailForm::TMailForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MailForm"));
    setWindowTitle(QStringLiteral("Oppsett av elektronisk post"));
    m_mailModul = new TMailModul(this);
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
    m_passord->setEchoMode(QLineEdit::Password);
    m_telefonNr = AddField(smsForm, smsGroup, "TelefonNr", QStringLiteral("Telefonnr.:"));
    layout->addWidget(smsGroup);

    m_aktiv = new QCheckBox(QStringLiteral("Send mail eller SMS til overforstående ifm. feilsituasjoner"), this);
    m_aktiv->setObjectName(QStringLiteral("Aktiv"));
    layout->addWidget(m_aktiv);

    auto *subjectGroup = new QGroupBox(QStringLiteral("Melding"), this);
    auto *subjectLayout = new QVBoxLayout(subjectGroup);
    m_subject = new QLineEdit(QStringLiteral("Testmelding"), subjectGroup);
    m_subject->setObjectName(QStringLiteral("Subject"));
    subjectLayout->addWidget(m_subject);
    layout->addWidget(subjectGroup);

    auto *buttons = new QHBoxLayout;
    const auto addButton = [&](const char *name, const QString &text, auto handler) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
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
    m_smtpServer->setText(ReadIniUpper(Section, QStringLiteral("Vertsmaskin"), DefaultSmtpServer).toLower());
    m_homeAddr->setText(ReadIniUpper(Section, QStringLiteral("ReturAdresse"), DefaultMailAddress).toLower());
    m_til->setText(ReadIniUpper(Section, QStringLiteral("Mottaker"), DefaultMailAddress).toLower());
    m_bruker->setText(ReadIniString(Section, QStringLiteral("Bruker"), QString()));
    m_passord->setText(ReadIniString(Section, QStringLiteral("Passord"), QString()));
    m_telefonNr->setText(ReadIniUpper(Section, QStringLiteral("TelefonNr"), QString()));
    m_aktiv->setChecked(ReadIniBool(Section, QStringLiteral("EMail"), false));
}

AlarmSettings TMailForm::CurrentSettings() const
{
    AlarmSettings settings;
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
    return QStringLiteral("Tornell ZELT");
}

AlarmOutcome TMailForm::SendAlarm(const QString &subject)
{
    const AlarmSettings settings = CurrentSettings();
    AlarmOutcome outcome;
    outcome.route = ChooseAlarmRoute(settings, subject);
    switch (outcome.route) {
    case AlarmRoute::None:
        outcome.delivered = true;
        break;
    case AlarmRoute::Sms: {
        const SmsResult result = SendSmsRequest(SmsGatewayFromSettings(), settings.bruker, settings.passord,
                                                settings.telefonNr, subject);
        outcome.delivered = result.ok;
        if (!result.ok)
            outcome.error = result.text;
        ShowMessageBox(QStringLiteral("pcSMS"), result.text, this);
        break;
    }
    case AlarmRoute::DesktopMail: {
        const int result = SendMapiMail(subject, QString(), QString(), settings.til, settings.til, settings.homeAddr,
                                        settings.homeAddr);
        outcome.delivered = result == 0;
        if (!outcome.delivered)
            outcome.error = QStringLiteral("Error sending mail (%1).").arg(result);
        break;
    }
    case AlarmRoute::Smtp: {
        const MailResult result = m_mailModul->SendSmtpMail(TMailModul::ServerFromSettings(settings.smtpServer), settings.til,
                                                            settings.homeAddr, settings.homeAddr, subject, AlarmMailBody());
        outcome.delivered = result.ok;
        outcome.error = result.error;
        ShowMessageBox(GeneralErrorCaption(), result.ok ? QStringLiteral("Sendt") : result.error, this);
        break;
    }
    }
    return outcome;
}

void TMailForm::LagreClick()
{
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
    m_aktiv->setChecked(true);
    SendAlarm(m_subject->text());
}

void TMailForm::OprBtnClick()
{
    if (!m_oprForm || m_oprForm->exec() != QDialog::Accepted)
        return;
    m_til->setText(m_oprForm->ChosenEMail());
    m_telefonNr->setText(m_oprForm->ChosenMobil());
    LagreClick();
}

} // namespace zelt
