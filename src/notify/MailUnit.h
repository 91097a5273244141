#pragma once
// MailUnit: the alarm settings window TMailForm, which also sends the alarms.
#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace zelt {

class TMailModul;
class TOprForm;

// The alarm settings as the mail window holds them.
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

// The alarm settings window ("Oppsett av elektronisk post") and the alarm sender.
class TMailForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMailForm(QWidget *parent = nullptr);
    ~TMailForm() override;

    // Sends one alarm by the rules of ChooseAlarmRoute and shows the outcome.
    AlarmOutcome SendAlarm(const QString &subject);

    AlarmSettings CurrentSettings() const;

    // Reads the settings into the controls; also run on creation.
    void FormCreate();

    // The contact list "Operatører" opens.
    void SetOprForm(TOprForm *form) { m_oprForm = form; }
    TOprForm *OprForm() const { return m_oprForm; }

    // The caption of the box in which an SMTP failure is reported.
    static QString GeneralErrorCaption();

private:
    void LagreClick();
    void SendClick();
    void OprBtnClick();
    void BuildControls();

    TMailModul *m_mailModul = nullptr;
    TOprForm *m_oprForm = nullptr;
    QLineEdit *m_smtpServer = nullptr;
    QLineEdit *m_homeAddr = nullptr;
    QLineEdit *m_til = nullptr;
    QLineEdit *m_bruker = nullptr;
    QLineEdit *m_passord = nullptr;
    QLineEdit *m_telefonNr = nullptr;
    QCheckBox *m_aktiv = nullptr;
    QLineEdit *m_subject = nullptr;
};

} // namespace zelt
