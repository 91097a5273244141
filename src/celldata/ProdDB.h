#pragma once
// ProdDB: machining start and end of a pallet and the production log rows.
#include <QDateTime>
#include <QString>

namespace zelt {

class SqlDialect;

// Machining start and end of a pallet and the production log, through the database
// module's statements. Each returns whether its statements succeeded.
bool MarkStopped(int pallet);
// Two statements; a caller that must not lose the row between them runs it in a
// transaction together with the end of the machining.
bool LogProduced(int pallet);
bool RestartMachiningClock(int pallet);
bool StartMachining(int pallet);
// The end is now on the server's clock, or the time given: a record written late tells
// when the machine ended.
bool FinishMachining(int pallet, const QDateTime &at = QDateTime());

// The statements that start and end the machining clock, as the dialect renders them.
QString StartMachiningStatement(const SqlDialect &dialect, int pallet);
QString RestartMachiningClockStatement(const SqlDialect &dialect, int pallet);
QString FinishMachiningStatement(const SqlDialect &dialect, int pallet, const QDateTime &at = QDateTime());

} // namespace zelt
