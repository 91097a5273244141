#pragma once
// MailUnit: the alarm settings window TMailForm, which also sends the alarms.
#include "AlarmSender.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace zelt {

class TOprForm;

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
