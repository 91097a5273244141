#pragma once
// ToolScan: the tools an NC program calls.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <map>

namespace zelt {

class TDBModule;

// The integer that follows the key in a program line (spaces removed, words between
// "(" and ")" skipped, the key standing at the start or after "." or a digit and
// followed by a digit); 0 when there is none.
int ScanToolWord(QStringView key, QStringView line);

// Sets the current tool to the number after "T", or else after "TL=", when either is
// greater than 0; otherwise leaves it unchanged.
void CurrentToolOfLine(QStringView line, int &currentTool);

// True when the line changes the tool: its first "M" word is 6, or its first "L" word
// is 6, or it holds "TL_CHANG" anywhere.
bool IsToolChangeLine(QStringView line);

// The number of tool changes per tool number that the program makes; a change before
// any tool word counts against tool 0.
std::map<int, int> CountToolChanges(const QStringList &program);

// Replaces the pallet tool rows of one program of a pallet (Palett, Side, Nummer,
// MaskNo) with the program's change counts. A row that cannot be stored does not stop
// the others; false when any statement failed.
bool RegisterProgramTools(TDBModule &db, const QStringList &program, int palett, int side, int nummer,
                          int maskNo);

// The lines of a program text as the pallet's `Fil` holds it (CR LF, LF or CR).
QStringList ProgramLines(const QString &programText);

} // namespace zelt
