/*
 * Reads the alarm settings from section Program and sends one alarm by the first transport they
 * allow. ChooseAlarmRoute checks in a fixed order: alarms off or a missing address or subject
 * means no alarm, full SMS credentials mean SMS, a blank server means desktop mail, else SMTP.
 * SendAlarm runs that route and gathers the delivery flag and error text into one AlarmOutcome.
 */
#include "AlarmSender.h"

#include "Common.h"
#include "EMail.h"
#include "MailMAPI.h"
#include "Netcom.h"
#include "Util.h"

namespace zelt {

namespace {

const QString Section = QStringLiteral("Program");

// Built-in values for a settings file that names no mail server or address.
const QString DefaultSmtpServer = QStringLiteral("LOCALHOST");
const QString DefaultMailAddress = QStringLiteral("ZELT@LOCALHOST");

} // namespace

AlarmSettings ReadAlarmSettings()
{
    AlarmSettings settings;
    // Read upper-cased and then lower-cased, so the server and addresses always come back in lower
    // case, whatever the file holds.
    settings.smtpServer = ReadIniUpper(Section, QStringLiteral("Vertsmaskin"), DefaultSmtpServer).toLower();
    settings.homeAddr = ReadIniUpper(Section, QStringLiteral("ReturAdresse"), DefaultMailAddress).toLower();
    settings.til = ReadIniUpper(Section, QStringLiteral("Mottaker"), DefaultMailAddress).toLower();
    // User and password keep their case as stored.
    settings.bruker = ReadIniString(Section, QStringLiteral("Bruker"), QString());
    settings.passord = ReadIniString(Section, QStringLiteral("Passord"), QString());
    settings.telefonNr = ReadIniUpper(Section, QStringLiteral("TelefonNr"), QString());
    settings.aktiv = ReadIniBool(Section, QStringLiteral("EMail"), false);
    return settings;
}

AlarmRoute ChooseAlarmRoute(const AlarmSettings &settings, const QString &subject)
{
    if (!settings.aktiv || settings.til.isEmpty() || settings.homeAddr.isEmpty() || subject.isEmpty())
        return AlarmRoute::None;
    // SMS wins over mail whenever all three SMS fields are set, even when a mail server is
    // configured.
    if (!settings.bruker.isEmpty() && !settings.passord.isEmpty() && !settings.telefonNr.isEmpty())
        return AlarmRoute::Sms;
    // With the default "LOCALHOST", this holds only when the setting reads back empty.
    if (settings.smtpServer.isEmpty())
        return AlarmRoute::DesktopMail;
    return AlarmRoute::Smtp;
}

QString AlarmOutcomeCaption()
{
    return QStringLiteral("Tornell ZELT");
}

AlarmOutcome SendAlarm(const AlarmSettings &settings, const QString &subject, QWidget *owner)
{
    AlarmOutcome outcome;
    outcome.route = ChooseAlarmRoute(settings, subject);
    switch (outcome.route) {
    case AlarmRoute::None:
        // No alarm to send counts as delivered, so callers see no failure when alarms are off.
        outcome.delivered = true;
        break;
    case AlarmRoute::Sms: {
        const SmsResult result = SendSmsRequest(SmsGatewayFromSettings(), settings.bruker, settings.passord,
                                                settings.telefonNr, subject);
        outcome.delivered = result.ok;
        if (!result.ok)
            outcome.error = result.text;
        // The gateway's reply is shown whether the send succeeded or not.
        ShowMessageBox(QStringLiteral("pcSMS"), result.text, owner);
        break;
    }
    case AlarmRoute::DesktopMail: {
        const int result = SendMapiMail(subject, QString(), QString(), settings.til, settings.til, settings.homeAddr,
                                        settings.homeAddr);
        // SendMapiMail shows its own box on failure, so nothing is shown here; a result of 0 means
        // sent.
        outcome.delivered = result == 0;
        if (!outcome.delivered)
            outcome.error = QStringLiteral("Error sending mail (%1).").arg(result);
        break;
    }
    case AlarmRoute::Smtp: {
        TMailModul mail;
        const MailResult result = mail.SendSmtpMail(TMailModul::ServerFromSettings(settings.smtpServer), settings.til,
                                                    settings.homeAddr, settings.homeAddr, subject, AlarmMailBody());
        outcome.delivered = result.ok;
        outcome.error = result.error;
        // A successful SMTP mail is reported as "Sendt" under AlarmOutcomeCaption.
        ShowMessageBox(AlarmOutcomeCaption(), result.ok ? QStringLiteral("Sendt") : result.error, owner);
        break;
    }
    }
    return outcome;
}

} // namespace zelt
