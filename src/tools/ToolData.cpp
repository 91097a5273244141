/*
 * Parses the control's tool data files, assignment lines such as $TC_TP2[12]=..., into a
 * whole-magazine table or one single-tool record. Both loaders read the file as lines, delete it,
 * then pass each line through ParseToolDataLine. The magazine path applies each line to the slot
 * keyed by the internal tool number. The single path keeps the last value of each variable and
 * works out validity and usability at the end.
 */
#include "ToolData.h"

#include "Common.h"
#include "FileUtil.h"
#include "ToolScan.h"

#include <QFile>

namespace zelt {

namespace {

const QString TP1 = QStringLiteral("$TC_TP1");
const QString TP2 = QStringLiteral("$TC_TP2");
const QString TP8 = QStringLiteral("$TC_TP8");
const QString MOP2 = QStringLiteral("$TC_MOP2");
const QString MOP4 = QStringLiteral("$TC_MOP4");

// The state bit the magazine load reads as "disabled"; a single tool file also counts
// the bit of value 1024.
const int DisabledBit = 4;
const int SingleDisabledBits = 4 | 1024;

bool IsToolVariable(const QString &name)
{
    return name == TP1 || name == TP2 || name == TP8 || name == MOP2 || name == MOP4;
}

// A file of the control is read once; a copy left behind is harmless, as the next
// delivery overwrites it.
void RemoveReadFile(const QString &file)
{
    QFile::remove(file);
}

} // namespace

ToolDataLine ParseToolDataLine(const QString &line)
{
    QString text = line;
    // Everything from the first apostrophe on is a comment. E.g. "$TC_MOP4[12,1]=250 'x" keeps
    // "$TC_MOP4[12,1]=250". Its '[' at 8 and "]=" at 13 give name "$TC_MOP4", indices "12,1" (12
    // and 1) and value "250".
    const qsizetype apostrophe = text.indexOf('\'');
    if (apostrophe >= 0)
        text = text.left(apostrophe).trimmed();
    const qsizetype open = text.indexOf('[');
    const qsizetype assign = text.indexOf(QStringLiteral("]="));
    ToolDataLine result;
    // With no "[", no "]=", or the "]=" first, the name stays empty, and no variable check matches
    // an empty name.
    if (open < 0 || assign < 0 || open >= assign)
        return result;
    result.name = text.left(open);
    // At most ten characters after "]=" are read as the value.
    result.value = DigitsToInt(text.mid(assign + 2, 10));
    const QString indices = text.mid(open + 1, assign - open - 1);
    const qsizetype comma = indices.indexOf(',');
    if (comma >= 0) {
        result.index1 = DigitsToInt(indices.left(comma));
        result.index2 = DigitsToInt(indices.mid(comma + 1));
    } else {
        result.index1 = DigitsToInt(indices);
    }
    return result;
}

bool MagazineToolSlot::Writable() const
{
    // disabled starts true, so a slot that never gets a TP8 line is never writable.
    return InterntTNo > 0 && TNo > 0 && !disabled && (Vekslinger > 0 || Tid > 0);
}

void MagazineToolTable::Apply(const ToolDataLine &line)
{
    const int tool = line.index1;
    if (tool <= 0 || !IsToolVariable(line.name))
        return;
    // The loop claims the first free keyed slot for a new tool, so slots fill in the order in
    // which tools first appear.
    MagazineToolSlot *slot = &tools[SlotCount - 1];
    for (int i = 0; i < KeyedSlots; ++i) {
        if (tools[i].InterntTNo == 0)
            tools[i].InterntTNo = tool;
        if (tools[i].InterntTNo == tool) {
            slot = &tools[i];
            break;
        }
    }
    // Changes and time count only for cutting edge 1. A MOP line of another edge has still keyed
    // its slot above.
    if (line.name == TP2)
        slot->TNo = line.value;
    else if (line.name == TP1)
        slot->DuploNo = line.value;
    else if (line.name == TP8)
        slot->disabled = (line.value & DisabledBit) != 0;
    else if (line.name == MOP4 && line.index2 == 1)
        slot->Vekslinger = line.value;
    else if (line.name == MOP2 && line.index2 == 1)
        slot->Tid = line.value;
}

bool ReadToolDataLines(const QString &file, QStringList &lines, QString &errorText)
{
    QString text;
    if (!ReadFileChars(file, text)) {
        errorText = QStringLiteral("Kan ikke lese ") + file;
        return false;
    }
    lines = ProgramLines(text);
    return true;
}

bool LoadMagazineToolTable(const QString &file, MagazineToolTable &table, QString &errorText)
{
    table = MagazineToolTable{};
    QStringList lines;
    if (!ReadToolDataLines(file, lines, errorText))
        return false;
    // The file is deleted once its text is in memory, before any line is applied.
    RemoveReadFile(file);
    for (const QString &line : lines)
        table.Apply(ParseToolDataLine(line));
    return true;
}

SingleToolRecord ParseSingleToolLines(const QStringList &lines)
{
    SingleToolRecord record;
    for (const QString &text : lines) {
        const ToolDataLine line = ParseToolDataLine(text);
        // TP1, TP2 and TP8 count only without an edge index, and MOP4 and MOP2 only for edge 1. A
        // repeated variable overwrites the earlier value.
        if (line.name == TP1 && line.index2 == 0) {
            record.DuploNo = line.value;
        } else if (line.name == TP2 && line.index2 == 0) {
            record.TNo = line.value;
            record.InterntTNo = line.index1;
        } else if (line.name == MOP4 && line.index2 == 1) {
            record.Vekslinger = line.value;
        } else if (line.name == MOP2 && line.index2 == 1) {
            record.Tid = line.value;
        } else if (line.name == TP8 && line.index2 == 0) {
            record.stateBits = line.value;
        }
    }
    record.valid = record.TNo > 0 && record.DuploNo > 0 && record.InterntTNo > 0;
    // E.g. stateBits 1024 makes the tool unusable even with changes left. stateBits 0 with no
    // changes and no time is unusable too.
    const bool disabled = (record.stateBits & SingleDisabledBits) != 0;
    record.usable = !disabled && (record.Vekslinger > 0 || record.Tid > 0);
    return record;
}

bool ReadSingleToolFile(const QString &file, SingleToolRecord &record, QString &errorText)
{
    record = SingleToolRecord{};
    QStringList lines;
    if (!ReadToolDataLines(file, lines, errorText))
        return false;
    RemoveReadFile(file);
    record = ParseSingleToolLines(lines);
    return true;
}

} // namespace zelt
