#pragma once
// AlarmSender: the alarm settings and the sending of one alarm by SMS, desktop mail or SMTP.
#include <QString>

class QWidget;

namespace zelt {

// The alarm settings of section Program (Vertsmaskin, ReturAdresse, Mottaker, Bruker,
// Passord, TelefonNr, EMail).
struct AlarmSettings
{
    bool aktiv = false;
    QString smtpServer;
    QString homeAddr;
    QString til;
    QString bruker;
    QString passord;
    QString telefonNr;
};

// The alarm settings as the settings file holds them.
AlarmSettings ReadAlarmSettings();

enum class AlarmRoute { None, Sms, DesktopMail, Smtp };

// Which transport an alarm with this subject takes: none when alarms are off or the
// recipient, return address or subject is missing; SMS when user, password and number
// are all set (and then no mail); desktop mail without an SMTP server; else SMTP.
AlarmRoute ChooseAlarmRoute(const AlarmSettings &settings, const QString &subject);

// What became of one alarm. delivered is false when the transport reported an error;
// error then holds its text (the operator has already been shown it).
struct AlarmOutcome
{
    AlarmRoute route = AlarmRoute::None;
    bool delivered = false;
    QString error;
};

// The caption of the box in which an SMTP alarm's outcome is reported.
QString AlarmOutcomeCaption();

// Sends one alarm by the rules of ChooseAlarmRoute and shows the outcome of an SMS or SMTP
// alarm through the operator seam.
AlarmOutcome SendAlarm(const AlarmSettings &settings, const QString &subject, QWidget *owner = nullptr);

} // namespace zelt
