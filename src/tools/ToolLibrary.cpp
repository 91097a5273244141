/*
 * Reads tool library rows of NomTotData into ToolLibraryRecord values and builds the control's
 * nominal life answer. BuildNominalLifeFile copies the request's comment lines and looks each
 * listed tool up in one shared query. It turns each tool's monitoring mode into a V and an M value
 * and writes them aligned to the columns the comment heading marks. Each edge's reals are filled
 * by one loop over a name and member pointer table.
 */
#include "ToolLibrary.h"

#include "Common.h"
#include "DBUtil.h"
#include "FileUtil.h"
#include "ToolData.h"
#include "Util.h"

#include <QFile>

#include <utility>

namespace zelt {

namespace {

// These are the 1-based end columns of V and M until a comment heading with "; " sets others.
const int DefaultVColumn = 40;
const int DefaultMColumn = 44;
// These are the values written in place of lives: -2 for a tool missing from the library, -1 for a
// tool with neither monitoring bit.
const int NotInLibrary = -2;
const int NotMonitored = -1;

int Int(const Query &query, const QString &column)
{
    return query.FieldInt(column);
}

bool Flag(const Query &query, const QString &column)
{
    // Only exactly 1 reads true; 2 or -1 read false.
    return query.FieldInt(column) == 1;
}

// Expands to three name and member pointer pairs. E.g. Angle1 gives "Angle1", "Angle1Min" and
// "Angle1Max", each paired with its field.
#define ZELT_EDGE_GROUP(name)                                                             \
    {QStringLiteral(#name), &ToolEdgeRecord::name},                                       \
        {QStringLiteral(#name "Min"), &ToolEdgeRecord::name##Min},                        \
        {QStringLiteral(#name "Max"), &ToolEdgeRecord::name##Max}

// Thirteen groups give 39 reals per edge. Each name is appended to the edge prefix to form the
// column name, e.g. "Edge2Radius1Max".
const std::pair<QString, double ToolEdgeRecord::*> EdgeReals[] = {
    ZELT_EDGE_GROUP(Length1),     ZELT_EDGE_GROUP(Length2),      ZELT_EDGE_GROUP(Length3),
    ZELT_EDGE_GROUP(Radius1),     ZELT_EDGE_GROUP(CornerRadius), ZELT_EDGE_GROUP(Length4),
    ZELT_EDGE_GROUP(Length5),     ZELT_EDGE_GROUP(Angle1),       ZELT_EDGE_GROUP(Angle2),
    ZELT_EDGE_GROUP(BaseLength1), ZELT_EDGE_GROUP(BaseLength2),  ZELT_EDGE_GROUP(BaseLength3),
    ZELT_EDGE_GROUP(ClearanceAngle),
};

#undef ZELT_EDGE_GROUP

ToolEdgeRecord LoadEdge(const Query &query, const QString &prefix)
{
    ToolEdgeRecord edge;
    // The casts cut database values to the width of the narrow fields.
    edge.ToolType = std::int16_t(Int(query, prefix + QStringLiteral("ToolType")));
    edge.NosePosition = std::uint8_t(Int(query, prefix + QStringLiteral("NosePosition")));
    for (const auto &[name, member] : EdgeReals)
        edge.*member = query.FieldDouble(prefix + name);
    edge.ProfileNumber = std::uint8_t(Int(query, prefix + QStringLiteral("ProfileNumber")));
    edge.DresserNumber = std::uint8_t(Int(query, prefix + QStringLiteral("DresserNumber")));
    edge.Read2 = Flag(query, prefix + QStringLiteral("Read2"));
    edge.Radius1Type = std::uint8_t(Int(query, prefix + QStringLiteral("Radius1Type")));
    return edge;
}

ToolLibraryRecord LoadRecord(const Query &query)
{
    ToolLibraryRecord r;
    r.TNo = Int(query, QStringLiteral("TNo"));
    r.Edges = std::uint8_t(Int(query, QStringLiteral("Edges")));
    r.ToolSizeLeft = std::uint8_t(Int(query, QStringLiteral("ToolSizeLeft")));
    r.ToolSizeRight = std::uint8_t(Int(query, QStringLiteral("ToolSizeRight")));
    r.MagLocType = std::uint8_t(Int(query, QStringLiteral("MagLocType")));
    r.ToolStatus = std::int16_t(Int(query, QStringLiteral("ToolStatus")));
    r.ToolMonitoring = std::int16_t(Int(query, QStringLiteral("ToolMonitoring")));
    r.ToolStatusUser = std::int16_t(Int(query, QStringLiteral("ToolStatusUser")));
    r.SpeedLimit = Int(query, QStringLiteral("SpeedLimit"));
    r.TorqueLimit = std::int16_t(Int(query, QStringLiteral("TorqueLimit")));
    r.HeadGearRatio1 = std::int16_t(Int(query, QStringLiteral("HeadGearRatio1")));
    r.HeadGearRatio2 = std::int16_t(Int(query, QStringLiteral("HeadGearRatio2")));
    r.ProbeCode = std::uint8_t(Int(query, QStringLiteral("ProbeCode")));
    r.NominalLifeTimeMinutes = std::uint16_t(Int(query, QStringLiteral("NominalLifeTimeMinutes")));
    r.NominalLifeTimeChanges = std::uint16_t(Int(query, QStringLiteral("NominalLifeTimeChanges")));
    r.Description = query.FieldText(QStringLiteral("Description")).left(ToolLibraryRecord::DescriptionLength);
    r.Edge1 = LoadEdge(query, QStringLiteral("Edge1"));
    r.Edge2 = LoadEdge(query, QStringLiteral("Edge2"));
    r.LengthMax = query.FieldDouble(QStringLiteral("LengthMax"));
    r.RadiusMax = query.FieldDouble(QStringLiteral("RadiusMax"));
    r.WeightCategory = std::uint8_t(Int(query, QStringLiteral("WeightCategory")));
    r.ToolType = std::int16_t(Int(query, QStringLiteral("ToolType")));
    // This fallback needs Edge1 loaded above. A tool type of 0 takes the first edge's type.
    if (r.ToolType == 0)
        r.ToolType = r.Edge1.ToolType;
    r.LengthCategory = std::int16_t(Int(query, QStringLiteral("LengthCategory")));
    r.DiameterCategory = std::uint8_t(Int(query, QStringLiteral("DiameterCategory")));
    r.NominalHolderLifeTime = std::int16_t(Int(query, QStringLiteral("NominalHolderLifeTime")));
    r.Mes180Deg = Flag(query, QStringLiteral("Mes180Deg"));
    return r;
}

// The V and M values of a tool by its library state.
std::pair<int, int> LifeValues(bool found, const ToolLibraryRecord &record)
{
    // The time bit is tested first, so monitoring 3 reports a time life. E.g. monitoring 1 with 90
    // minutes gives V 0 and M 90, and monitoring 2 with 500 changes gives V 500 and M 0.
    if (!found)
        return {NotInLibrary, NotInLibrary};
    if (record.ToolMonitoring & ToolLibraryRecord::MonitoredByTime)
        return {0, record.NominalLifeTimeMinutes};
    if (record.ToolMonitoring & ToolLibraryRecord::MonitoredByCount)
        return {record.NominalLifeTimeChanges, 0};
    return {NotMonitored, NotMonitored};
}

QString AlignedTo(const QString &line, const QString &value, int column)
{
    // Pads with spaces so the value ends on the 1-based column. E.g. line "0012", value "250" and
    // column 40 give 33 spaces and a 40-character line. A line already too long gets no padding.
    const qsizetype gap = column - line.size() - value.size();
    return line + QString(qMax<qsizetype>(0, gap), ' ') + value;
}

qsizetype LeadingDigits(const QString &line)
{
    qsizetype count = 0;
    while (count < line.size() && line[count] >= '0' && line[count] <= '9')
        ++count;
    return count;
}

} // namespace

int LibraryMaskNo()
{
    bool ok = false;
    const int maskNo = ReadIniUpper(QStringLiteral("Cimbus"), QStringLiteral("MaskNo"), QString()).trimmed().toInt(&ok);
    return ok ? maskNo : 0;
}

QString ToolLibrarySql(int maskNo)
{
    return QStringLiteral("Select * from NomTotData Where MaskNo = ") + QString::number(maskNo)
           + QStringLiteral(" Order By MaskNo, TNo");
}

bool LoadToolLibraryRecord(Query &query, int tno, ToolLibraryRecord &record, QString &errorText)
{
    record = ToolLibraryRecord{};
    if (!query.IsOpen() && !query.Open()) {
        errorText = query.LastError();
        return false;
    }
    // When the tool is not found, the result is false, errorText is left untouched and the record
    // keeps its initial values.
    if (!query.Locate(QStringLiteral("TNo"), tno))
        return false;
    record = LoadRecord(query);
    return true;
}

QString NominalLifeLine(int tno, int width, int vValue, int mValue, int vColumn, int mColumn)
{
    // E.g. tno 12, width 4, V 250, M 0 and columns 40 and 44 give "0012", 33 spaces, "250", 3
    // spaces and "0".
    QString line = ZeroPad(tno, width);
    line = AlignedTo(line, QString::number(vValue), vColumn);
    return AlignedTo(line, QString::number(mValue), mColumn);
}

bool BuildNominalLifeFile(int maskNo, const QString &input, const QString &output, QString &errorText)
{
    QStringList lines;
    if (!ReadToolDataLines(input, lines, errorText))
        return false;
    QFile out(output);
    // The output is opened before the library is touched so that the failure path can remove it.
    // Truncate drops any earlier answer.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        errorText = QStringLiteral("Kan ikke skrive ") + output;
        return false;
    }
    // A half answer must not reach the control: the output goes when the build fails.
    const auto failed = [&out] {
        out.remove();
        return false;
    };

    auto query = NewQueryFromIni(SettingsFilePath(), QStringLiteral("Tools"), ToolLibrarySql(maskNo));
    int vColumn = DefaultVColumn;
    int mColumn = DefaultMColumn;
    QString text;
    for (const QString &line : lines) {
        // Comment lines are copied unchanged but always end in CR LF.
        if (line.startsWith(';')) {
            text += line + QStringLiteral("\r\n");
            // The heading moves the columns to the first 'V' and 'M': their 0-based index plus one
            // is the 1-based end column, so 'V' at index 39 gives 40. Without a 'V' the column is
            // 0 and the value follows with no padding.
            if (line.contains(QStringLiteral("; "))) {
                vColumn = int(line.indexOf('V')) + 1;
                mColumn = int(line.indexOf('M')) + 1;
            }
            continue;
        }
        // The digit count becomes the zero-pad width, so "0012" comes back as "0012". Lines
        // without leading digits, or with tool number 0, are left out of the answer.
        const qsizetype width = LeadingDigits(line);
        const int tno = width > 0 ? DigitsToInt(line.left(width)) : 0;
        if (tno <= 0)
            continue;
        ToolLibraryRecord record;
        const bool found = LoadToolLibraryRecord(*query, tno, record, errorText);
        // The error text is set only when the query cannot be opened. A tool that is simply not
        // found goes on with the not-in-library values.
        if (!errorText.isEmpty())
            return failed();
        const auto [vValue, mValue] = LifeValues(found, record);
        text += NominalLifeLine(tno, int(width), vValue, mValue, vColumn, mColumn) + QStringLiteral("\r\n");
    }
    if (out.write(TextToBytes(text)) < 0 || !out.flush()) {
        errorText = QStringLiteral("Kan ikke skrive ") + output;
        return failed();
    }
    return true;
}

} // namespace zelt
