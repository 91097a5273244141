#pragma once
// NcFilNavn: NC program file names and file error codes.
#include "ControlPath.h"

#include <QString>
#include <QStringList>

namespace zelt {

// File error codes of the program file operations: the operating system's numbers for
// open failures and the runtime's numbers for read and write faults.
enum FileErrorCode : int {
    FileOk = 0,
    FileNotFound = 2,
    FilePathNotFound = 3,
    FileAccessDenied = 5,
    FileReadFault = 100,
    FileWriteFault = 101,
    FileInvalidName = 123,
    FileNotCopied = -3,
};


// A program name that stays inside the folder it is looked up or written in: no folder
// separator of either kind, no "..", and no ":" (a drive or a Windows file stream). Requested names come from the control, SAP or
// an operator, and names inside a program file come from whoever wrote it.
bool IsSafeProgramName(const QString &name);

// Finds the program file of a requested name in a program folder. The name may carry
// any prefix in the file name ("*" + name); more than one match makes the request
// ambiguous and it fails. An unsafe name is never found.
bool FindProgramFile(const QString &folder, const QString &name, QString &fullPath);

// Splits a program file holding several "%_N_" sections into one file per section in
// the target folder and appends the produced names to the list (with the tool
// calculation flag only main programs). A file without sections is copied whole as
// programName + defaultExtension. Returns a file error code (0 = none).
int SplitProgramFile(bool toolCalculation, const QString &source, const QString &targetFolder,
                     QStringList &programs, const QString &defaultExtension, const QString &programName);

// The main program of a split: the last ".MPF" entry of the list, else the program
// name with the extension ".MPF".
QString MainProgramName(const QString &programName, const QStringList &programs);

// Copies a text file line by line, every line ending in CR LF in the target. The
// error code is -3 until the source opened, then the file error code of the copy.
bool CopyTextFile(const QString &source, const QString &target, int &errorCode);

// The file's length in bytes; -1 when it cannot be read.
qint64 FileSizeBytes(const QString &path);

} // namespace zelt
