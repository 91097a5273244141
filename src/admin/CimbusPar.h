#pragma once
// CimbusPar: the CNC link parameters of the settings file.
#include <QString>

namespace zelt {

// The CNC link parameters of section Cimbus as the settings file holds them: the
// link's identities and ports, the DDE names and the folders on both sides. Texts stay
// as written (a port that is no number is kept, and read as its default) so that the
// parameters window writes back exactly what it shows.
struct CommParameters
{
    QString hostId = QStringLiteral("?");
    QString hostPort = QStringLiteral("3010");
    QString machineId = QStringLiteral("?");
    QString machinePort = QStringLiteral("3011");
    QString machineIp = QStringLiteral("?");
    bool is840DSL = false;
    QString maskNo;            // machine number in the tool library
    QString ddeApplication = QStringLiteral("?");
    QString topic1 = QStringLiteral("?");
    QString item1 = QStringLiteral("?");
    QString topic2 = QStringLiteral("?");
    QString item2 = QStringLiteral("?");
    QString sourceFolder;      // where part programs are looked up
    QString punchbackFolder;   // where programs uploaded from the control go
    QString controlFolder;     // the control's program folder, with a trailing "\"
    QString tempFolder;        // with a trailing separator
    QString serviceFolder;     // with a trailing separator
    QString nominalFile;
    QString oeeFile = QStringLiteral("C:\\OEE.Txt");

    // The numbers the link uses: the default port when the text is no number, machine
    // number 0 when it is none.
    int HostPortNumber() const;
    int MachinePortNumber() const;
    int MaskNoNumber() const;
};

// The parameters of the active settings file; a missing key gives the default above.
CommParameters ReadCommParameters();

// Writes every parameter under its key; false when the settings file could not be
// written.
bool WriteCommParameters(const CommParameters &parameters);

} // namespace zelt
