#pragma once
// ToolLibrary: the tool library and the machine's tool inventory.
#include <QString>

#include <cstdint>

namespace zelt {

class Query;

// One cutting edge of a tool of the tool library; columns prefixed "Edge1" or "Edge2".
struct ToolEdgeRecord
{
    std::int16_t ToolType = 0;
    std::uint8_t NosePosition = 9;
    double Length1 = 0, Length1Min = 0, Length1Max = 0;
    double Length2 = 0, Length2Min = 0, Length2Max = 0;
    double Length3 = 0, Length3Min = 0, Length3Max = 0;
    double Radius1 = 0, Radius1Min = 0, Radius1Max = 0;
    double CornerRadius = 0, CornerRadiusMin = 0, CornerRadiusMax = 0;
    double Length4 = 0, Length4Min = 0, Length4Max = 0;
    double Length5 = 0, Length5Min = 0, Length5Max = 0;
    double Angle1 = 0, Angle1Min = 0, Angle1Max = 0;
    double Angle2 = 0, Angle2Min = 0, Angle2Max = 0;
    double BaseLength1 = 0, BaseLength1Min = 0, BaseLength1Max = 0;
    double BaseLength2 = 0, BaseLength2Min = 0, BaseLength2Max = 0;
    double BaseLength3 = 0, BaseLength3Min = 0, BaseLength3Max = 0;
    double ClearanceAngle = 0, ClearanceAngleMin = 0, ClearanceAngleMax = 0;
    std::uint8_t ProfileNumber = 0;
    std::uint8_t DresserNumber = 0;
    bool Read2 = false;
    std::uint8_t Radius1Type = 0;
};

// One tool of one machine in the tool library (table NomTotData of the tool database).
// The initial values are those of a tool that is not in the library.
struct ToolLibraryRecord
{
    static constexpr int MonitoredByTime = 1;
    static constexpr int MonitoredByCount = 2;
    static constexpr int DescriptionLength = 32;

    std::int32_t TNo = 0;
    std::uint8_t Edges = 1;
    std::uint8_t ToolSizeLeft = 1;
    std::uint8_t ToolSizeRight = 1;
    std::uint8_t MagLocType = 1;
    std::int16_t ToolStatus = 66;
    std::int16_t ToolMonitoring = 2;
    std::int16_t ToolStatusUser = 0;
    std::int32_t SpeedLimit = 0;
    std::int16_t TorqueLimit = 0;
    std::int16_t HeadGearRatio1 = 1;
    std::int16_t HeadGearRatio2 = 1;
    std::uint8_t ProbeCode = 0;
    std::uint16_t NominalLifeTimeMinutes = 1;
    std::uint16_t NominalLifeTimeChanges = 1;
    QString Description;
    ToolEdgeRecord Edge1;
    ToolEdgeRecord Edge2;
    double LengthMax = 0;
    double RadiusMax = 0;
    std::uint8_t WeightCategory = 0;
    std::int16_t ToolType = 0;
    std::int16_t LengthCategory = 1;
    std::uint8_t DiameterCategory = 1;
    std::int16_t NominalHolderLifeTime = 1;
    bool Mes180Deg = false;
};

// The machine number of this machine in the tool library ([Cimbus] MaskNo); 0 when the
// setting holds no number, which finds no tool.
int LibraryMaskNo();

// "Select * from NomTotData Where MaskNo = <machine> Order By MaskNo, TNo".
QString ToolLibrarySql(int maskNo);

// Finds a tool in the library query (opened when not yet open) and fills the record;
// a tool that is not there gets the not-found values. False when the tool is not
// found; errorText is set only when the query could not be opened.
bool LoadToolLibraryRecord(Query &query, int tno, ToolLibraryRecord &record, QString &errorText);

// Answers the control's request for nominal tool lives: converts "TNomLT0.txt" into
// "TNomLT.txt" with the library's count and time lives of every listed tool. The tool
// database is reached through section "Tools" of the settings file. False with the
// error text when a file cannot be opened or the library cannot be read; no output
// file is then left behind.
bool BuildNominalLifeFile(int maskNo, const QString &input, const QString &output, QString &errorText);

// The output line of one tool: the number zero-padded to the input's width, the count
// life ending in the V column and the time life ending in the M column (1-based).
QString NominalLifeLine(int tno, int width, int vValue, int mValue, int vColumn, int mColumn);

} // namespace zelt
