#pragma once
// MaskFeil: the stop cause window TMaskFeilForm.
#include "StopCause.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zelt {

// Asks the operator why unattended running stopped after an error, and keeps the
// answer as a stop-cause file.
class TMaskFeilForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMaskFeilForm(QWidget *parent = nullptr);
    ~TMaskFeilForm() override;

    // Shows the window modally; on OK the text is stored. True when it was stored.
    bool RegisterStopCause(int machineNumber, const QString &message, const QDateTime &stopTime);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    QLabel *m_melding = nullptr;
    QPlainTextEdit *m_tekst = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace zelt
