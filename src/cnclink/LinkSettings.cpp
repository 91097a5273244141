/*
 * Reads the link engine's settings from the Program, Cimbus and Logging sections, with a default
 * for each key the file lacks. The two numbered series end differently. The further program
 * folders stop before the first empty AltKatalogN. The log transfer table keeps its first entry
 * whose control or PC folder is empty and stops after it.
 */
#include "LinkSettings.h"

#include "Util.h"

namespace zelt {

namespace {

const QString ProgramSection = QStringLiteral("Program");
const QString CimbusSection = QStringLiteral("Cimbus");
const QString LoggingSection = QStringLiteral("Logging");

QStringList ReadFurtherProgramFolders()
{
    QStringList folders;
    // AltKatalog3 is never read when AltKatalog2 is empty, because the first gap ends the list.
    for (int n = 1;; ++n) {
        const QString folder = ReadIniPath(CimbusSection, QStringLiteral("AltKatalog") + QString::number(n), QString());
        if (folder.isEmpty())
            return folders;
        folders.append(folder);
    }
}

QList<LogTransferEntry> ReadLogTransferTable()
{
    QList<LogTransferEntry> table;
    for (int n = 1;; ++n) {
        auto key = [n](const char *name) { return QString::fromLatin1(name) + '[' + QString::number(n) + ']'; };
        LogTransferEntry entry;
        entry.controlFolder = ReadIniUpper(LoggingSection, key("CNCMappeNavn"), QString());
        entry.fileName = ReadIniUpper(LoggingSection, key("CNCFilNavn"), QString());
        entry.pcFolder = ReadIniPath(LoggingSection, key("KELKatalog"), QString());
        entry.fileType = ReadIniUpper(LoggingSection, key("FilType"), QString());
        // The entry is appended before the check, so the table always holds at least one entry,
        // and its last entry lacks a control or PC folder.
        table.append(entry);
        if (entry.controlFolder.isEmpty() || entry.pcFolder.isEmpty())
            return table;
    }
}

} // namespace

LinkSettings ReadLinkSettings()
{
    LinkSettings settings;
    settings.maskNo = ReadIniInt(ProgramSection, QStringLiteral("MaskNo"), 0);
    settings.fileServer = ReadIniString(ProgramSection, QStringLiteral("FilServer"), QString()).trimmed();
    settings.furtherProgramFolders = ReadFurtherProgramFolders();
    settings.clearFolderOnDirectLoad = ReadIniBool(CimbusSection, QStringLiteral("SlettMappe"), true);
    settings.logSchedule = ParseLogSchedule(ReadIniUpper(LoggingSection, QStringLiteral("FilType1Tid"), QStringLiteral("71200")));
    settings.logTransferTable = ReadLogTransferTable();
    return settings;
}

} // namespace zelt
