#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelt::sim {

// One file of the control's file system.
struct SimFile
{
    QString path;            // as the control writes it, with "\" separators
    QByteArray contents;
    qint64 time = 0;         // seconds since 1970-01-01
    bool inNc = false;       // loaded into the NC ("FN"), else only on the hard disk ("FM")
};

// The $TC_TP8 bit of value 4: the tool is disabled or has left the magazine.
inline constexpr int ToolDisabledBit = 4;

// One tool of the magazine.
struct SimTool
{
    int internal = 0;        // the control's internal tool number
    int tno = 0;             // the cell's tool number (the tool's name)
    int duplo = 1;
    int count = 0;           // remaining changes
    int time = 0;            // remaining minutes
    int state = 2;           // $TC_TP8 bits; 4 disables the tool
};

// The identification chip of a pallet.
struct SimChip
{
    int fixture = 0;
    int individual = 0;
};

// The simulated control as it starts: identity, timings, pallets, files and tools.
struct SimState
{
    QString machineId;
    QStringList hosts;                       // accepted host ids; any when empty
    int machineMode = 101;
    int cycleMs = 2000;
    int transportMs = 1500;
    int startDelayMs = 0;                    // from the start acknowledgement to machining
    QMap<int, int> places{{100, 0}, {1, 0}, {2, 0}, {3, 0}};  // station code -> pallet
    QMap<int, SimChip> chips;                // pallet -> chip
    QMap<QString, SimFile> files;            // upper-case path -> file
    QSet<QString> folders;                   // upper-case folder paths
    QList<SimTool> tools;
    QMap<QString, QString> xref;             // short name -> folder
    qint64 machineSeconds = 0, spindleSeconds = 0, axisSeconds = 0;
    QStringList commands;                    // control commands run at start
};

// Reads the state file format described in docs/cnclink-simulator.md. Relative local
// files ("file PATH < LOCAL") are read from baseFolder.
bool ParseSimState(const QString &text, const QString &baseFolder, SimState &state, QString *error);

// A station as a code of the control: "machine", "mounting", "buffer", "changer" or
// the code itself (1, 2, 3, 100).
int ParseStationCode(const QString &name, bool *ok);

QString FileKey(const QString &path);
QString ParentFolder(const QString &path);
QString FileNameOf(const QString &path);
// Stores a file and makes its folder known.
void PutFile(SimState &state, const SimFile &file);

// The folder content file of one folder: a header line, then "name,kind,size,time" for
// each entry (kind FN, FM or DR for a subfolder).
QByteArray FolderListing(const SimState &state, const QString &folder);
bool FolderExists(const SimState &state, const QString &folder);

// A tool as "INTERNAL TNO [duplo D] [count C] [time T] [state S]" (the words after the
// keyword); false with the reason when a word is missing, unknown or no number.
bool ParseSimTool(const QStringList &words, SimTool &tool, QString &error);

// The tool data of the whole magazine and of one tool, as system variable assignments.
QByteArray ToolDataFile(const QList<SimTool> &tools);
QByteArray NominalLifeFile(const QList<SimTool> &tools);
// The cross-reference file: one line of NUL-separated entries, "WPD" marking each folder.
QByteArray CrossReferenceFile(const QMap<QString, QString> &xref);

// A LOGGSTAT time field: hours, then minutes and seconds with two digits each.
QString TimeField(qint64 seconds);

} // namespace zelt::sim
