#pragma once
// StopCause: the stop-cause files of a stopped automatic run and the question for the cause.
#include "Operator.h"

#include <QDateTime>
#include <QStringList>

class QWidget;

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

// The caption, heading and request of the question for a stop's cause, and the question
// for the stop with this message.
extern const QString StopCauseCaption;
extern const QString StopCauseHeading;
extern const QString StopCauseRequest;
Prompt StopCausePrompt(const QString &message);

// Keeps the operator's text as the stop's cause file. What went wrong is shown to the
// operator with where the text was kept instead, or the text itself when no copy was
// written. True when a copy was written.
bool KeepStopCause(int machineNumber, const QDateTime &stopTime, const QString &message, const QString &typedText,
                   QWidget *owner = nullptr);

// The question for a stop's cause put through the operator seam without a window of its
// own (the supervisor without windows); the answer is kept as KeepStopCause keeps it.
// False when the question was cancelled or nothing could be written.
bool AskStopCause(int machineNumber, const QString &message, const QDateTime &stopTime);

} // namespace zelt
