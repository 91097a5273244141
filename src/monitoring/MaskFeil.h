#pragma once
// MaskFeil: the stop cause window TMaskFeilForm.
#include <QDateTime>
#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zelt {

// "Stopp-" + the stop time as "yyyy-mm-dd-hh-nn-ss" + ".Txt".
QString StopCauseFileName(const QDateTime &stopTime);

// The file's lines: the stop time and the error message, an empty line, then the
// operator's text line by line.
QStringList StopCauseLines(const QDateTime &stopTime, const QString &message, const QString &typedText);

// The machine's log folder on the plant's file server ([Program] FilServer).
QString NetworkLogFolder(const QString &fileServer, int machineNumber);

// Where a stop cause was stored, and what went wrong.
struct StopCauseSaved
{
    QString localFile;       // empty when the local copy could not be written
    QString networkFile;     // empty when not written (test mode or a failure)
    QStringList errors;
};

// Writes the stop-cause file into the temporary folder and, outside test mode, into the
// network log folder. A stop in the same second as an earlier one gets the next free
// name ("Stopp-...-2.Txt"), so an earlier operator's text is never overwritten.
StopCauseSaved SaveStopCause(int machineNumber, const QDateTime &stopTime, const QStringList &lines);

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
