#pragma once
// Shell: opening documents and starting programs through the desktop.
#include <QString>

namespace zelt {

// How a started program's window shows; only a hint on platforms without one.
enum class WindowMode { Normal, Minimised, Maximised, Hidden };

// Result codes of an "open" request, in the form the Windows shell gives them:
// above 32 is success, 32 or less is the failure code.
constexpr int ShellOk = 33;
constexpr int ShellFileNotFound = 2;
constexpr int ShellAccessDenied = 5;
constexpr int ShellNoAssociation = 31;

// Asks the desktop to "open" a file: a program is started detached with the
// parameters (split like a command line) in the working folder; any other file or a
// URL opens in the program the desktop associates with it.
int ShellOpen(const QString &file, const QString &parameters, const QString &workingFolder,
              WindowMode mode);

} // namespace zelt
