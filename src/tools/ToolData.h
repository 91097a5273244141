#pragma once
// ToolData: the control's tool data file.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace zelt {

// One assignment line of the control's tool data file, "$TC_MOP4[12,1]=250 'comment".
struct ToolDataLine
{
    QString name;
    int index1 = 0;   // the control's internal tool number
    int index2 = 0;   // the cutting edge; 0 without a comma
    int value = 0;
};

// Splits one line; an empty name and zeros when no "[" stands before "]=". Numbers keep
// only "-" and digits ("12.5" reads 125, "\"17\"" reads 17); unreadable gives 0.
ToolDataLine ParseToolDataLine(const QString &line);

// One tool of the magazine as the whole-magazine file describes it.
struct MagazineToolSlot
{
    std::int32_t InterntTNo = 0;   // the slot's key; 0 = free
    std::int32_t TNo = 0;
    std::int32_t DuploNo = 0;
    std::int32_t Vekslinger = 0;
    std::int32_t Tid = 0;
    bool disabled = true;

    // A tool that goes into the inventory: keyed, numbered, enabled and with life left.
    bool Writable() const;
};

// The magazine: 300 tools searched by internal tool number; only the first 299 are ever
// keyed, so the data of any further tool fall into the last slot and are never written.
struct MagazineToolTable
{
    static constexpr int SlotCount = 300;
    static constexpr int KeyedSlots = 299;
    std::array<MagazineToolSlot, SlotCount> tools{};

    // Applies one parsed line of a whole-magazine file.
    void Apply(const ToolDataLine &line);
};

// The control's text file as lines (CR LF, LF or CR end a line), in the Windows code page.
bool ReadToolDataLines(const QString &file, QStringList &lines, QString &errorText);

// Reads a whole-magazine file into the table and deletes the file. False with the
// error text when the file cannot be read; the table is then all initial tools.
bool LoadMagazineToolTable(const QString &file, MagazineToolTable &table, QString &errorText);

// The one tool that was just loaded into or unloaded from the magazine.
struct SingleToolRecord
{
    int TNo = 0;
    int DuploNo = 0;
    int InterntTNo = 0;
    int Vekslinger = 0;
    int Tid = 0;
    int stateBits = 0;
    bool valid = false;    // tool number, duplo number and internal number all given
    bool usable = false;   // enabled, with changes or time left
};

// The record of a single tool file's lines.
SingleToolRecord ParseSingleToolLines(const QStringList &lines);

// Reads a single tool file and deletes it. False with the error text when the file
// cannot be read.
bool ReadSingleToolFile(const QString &file, SingleToolRecord &record, QString &errorText);

} // namespace zelt
