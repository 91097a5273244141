#pragma once

#include <QString>

namespace zelt {

class Connection;
struct CellStatus;

// Reads what the cell database knows of one cell: the machine's row of Maskiner (mode,
// state), its four stations of Buffer in station order (spindle, mounting station,
// buffer, pallet changer) with the pallets on them, the active warnings, the program of
// the pallet being machined and the last operating message that stopped automatic running.
class CellStatusReader
{
public:
    CellStatusReader(Connection &connection, int machine) : m_connection(connection), m_machine(machine) {}

    // False with the error text when a query fails; the status is then partly filled.
    bool Read(CellStatus &status, QString &errorText);

private:
    bool ReadMachine(CellStatus &status, QString &errorText);
    bool ReadStations(CellStatus &status, QString &errorText);
    bool ReadPallets(CellStatus &status, QString &errorText);
    bool ReadWarnings(CellStatus &status, QString &errorText);
    bool ReadLastStop(CellStatus &status, QString &errorText);

    Connection &m_connection;
    int m_machine = 0;
};

} // namespace zelt
