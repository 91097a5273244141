#include "LinkWire.h"

#include "TextUtil.h"

namespace zelt {

namespace {

struct TelegramShape
{
    const char *name;
    int fields;
    bool file;
};

const TelegramShape shapes[] = {
    {"T_MACHINE_M", 1, false},  {"C_SYNCH_M", 2, false},   {"C_ORDER_M", 10, false},
    {"C_DELETE_M", 4, false},   {"T_DATA_M", 4, false},    {"R_DATA_M", 6, true},
    {"R_VAR_M", 5, false},      {"R_DDEDATA_M", 5, false}, {"R_MACHINE_H", 20, false},
    {"R_REPORT_H", 8, false},   {"T_DATA_H", 4, false},    {"R_DATA_H", 6, true},
    {"R_VAR_H", 5, false},      {"R_DDEDATA_H", 2, false}, {HelloTelegram, 2, false},
    {HelloAnswerTelegram, 2, false}, {RefuseTelegram, 3, false},
    {SimCommandTelegram, 1, false}, {SimAnswerTelegram, 1, false},
};

const TelegramShape *FindShape(const QString &name)
{
    for (const TelegramShape &shape : shapes) {
        if (name == QLatin1String(shape.name))
            return &shape;
    }
    return nullptr;
}

QString N(int value)
{
    return QString::number(value);
}

QString Ints(const QList<int> &values)
{
    QStringList parts;
    for (const int value : values)
        parts.append(N(value));
    return parts.join(',');
}

// Writes the fields of a telegram as texts, in order.
class FieldWriter
{
public:
    template <class... Fields>
    void operator()(const Fields &...fields)
    {
        (Write(fields), ...);
    }

    QStringList fields;

private:
    void Write(int value) { fields.append(N(value)); }
    void Write(const QString &text) { fields.append(text); }
    void Write(const QList<int> &values) { fields.append(Ints(values)); }

    template <class T, size_t n>
    void Write(const T (&values)[n])
    {
        for (const T &value : values)
            Write(value);
    }
};

// Reads the fields of a telegram in order; any field that must be a number and is not
// one marks the whole telegram as unreadable.
class FieldReader
{
public:
    explicit FieldReader(const LinkTelegram &telegram) : m_fields(telegram.fields) {}

    template <class... Fields>
    void operator()(Fields &...fields)
    {
        (Read(fields), ...);
    }

    bool Ok() const { return m_ok; }

private:
    void Read(int &value)
    {
        bool ok = false;
        value = Next().toInt(&ok);
        m_ok = m_ok && ok;
    }

    void Read(QString &text) { text = Next(); }

    void Read(QList<int> &values)
    {
        values.clear();
        for (const QString &part : Next().split(',')) {
            bool ok = false;
            values.append(part.toInt(&ok));
            m_ok = m_ok && ok;
        }
    }

    template <class T, size_t n>
    void Read(T (&values)[n])
    {
        for (T &value : values)
            Read(value);
    }

    QString Next()
    {
        if (m_index >= m_fields.size()) {
            m_ok = false;
            return QString();
        }
        return m_fields.at(m_index++);
    }

    const QStringList &m_fields;
    int m_index = 0;
    bool m_ok = true;
};

// The fields of each telegram kind in their order on the link, one list for writing and
// reading alike; a list serves every argument structure with the same members.
const auto machineFields = [](auto &io, auto &e) {
    io(e.orderNum, e.machineMode, e.machineStatus, e.ncProgramm, e.clampCubeSide, e.dockPos,
       e.dockPosStatus, e.wpc, e.wpcStatus, e.resInt1, e.resInt2, e.resByte);
};
const auto reportFields = [](auto &io, auto &e) {
    io(e.orderNum, e.typ, e.number, e.time, e.flag, e.resInt1, e.resInt2, e.resByte);
};
// T_DATA_M and T_DATA_H.
const auto requestFields = [](auto &io, auto &d) { io(d.orderNum, d.sfkt, d.name1, d.name2); };
// R_DATA_M and R_DATA_H.
const auto fileFields = [](auto &io, auto &d) {
    requestFields(io, d);
    io(d.dateVal, d.lastFile);
};
// R_VAR_M and R_VAR_H.
const auto varFields = [](auto &io, auto &v) {
    io(v.orderNum, v.varMode, v.varSet, v.varDescr, v.varData);
};
// R_DDEDATA_H: the control's DDE request.
const auto ddeRequestFields = [](auto &io, auto &e) { io(e.orderNum, e.data); };
// R_DDEDATA_M: DDE data for the control's HMI.
const auto ddeDataFields = [](auto &io, auto &j) {
    io(j.orderNum, j.application, j.topic, j.item, j.data);
};
const auto orderFields = [](auto &io, auto &j) { io(j.orderNum, j.function, j.names, j.values); };
const auto deleteFields = [](auto &io, auto &j) { io(j.orderNum, j.function, j.name1, j.name2); };

LinkTelegram Make(const char *name, const QStringList &fields, const QByteArray &contents = {})
{
    return LinkTelegram{QLatin1String(name), fields, contents};
}

bool Is(const LinkTelegram &telegram, const char *name)
{
    return telegram.name == QLatin1String(name);
}

LinkTelegram Write(const char *name, const auto &fieldList, const auto &arguments,
                   const QByteArray &contents = {})
{
    FieldWriter writer;
    fieldList(writer, arguments);
    return Make(name, writer.fields, contents);
}

// False for a telegram of another name, leaving the arguments as they were.
bool Read(const LinkTelegram &telegram, const char *name, const auto &fieldList, auto &arguments)
{
    if (!Is(telegram, name))
        return false;
    FieldReader reader(telegram);
    fieldList(reader, arguments);
    return reader.Ok();
}

} // namespace

int TelegramFieldCount(const QString &name)
{
    const TelegramShape *shape = FindShape(name);
    return shape ? shape->fields : -1;
}

bool TelegramCarriesFile(const QString &name)
{
    const TelegramShape *shape = FindShape(name);
    return shape && shape->file;
}

FrameFields ToFrameFields(const LinkTelegram &telegram)
{
    FrameFields fields;
    fields.reserve(size_t(telegram.fields.size()) + 2);
    fields.push_back(telegram.name.toStdString());
    for (const QString &field : telegram.fields)
        fields.push_back(field.toStdString());
    if (TelegramCarriesFile(telegram.name))
        fields.emplace_back(telegram.contents.constData(), size_t(telegram.contents.size()));
    return fields;
}

bool FromFrameFields(const FrameFields &fields, LinkTelegram &telegram, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (fields.empty())
        return fail(QStringLiteral("empty telegram"));
    telegram = LinkTelegram();
    telegram.name = QString::fromStdString(fields.front());
    const TelegramShape *shape = FindShape(telegram.name);
    if (!shape)
        return fail(QStringLiteral("unknown telegram ") + EncodeControlNames(telegram.name.left(40)));
    const size_t expected = size_t(shape->fields) + (shape->file ? 2 : 1);
    if (fields.size() != expected)
        return fail(QStringLiteral("telegram %1 with %2 fields instead of %3")
                        .arg(telegram.name).arg(fields.size() - 1).arg(expected - 1));
    for (int i = 0; i < shape->fields; ++i)
        telegram.fields.append(QString::fromStdString(fields[size_t(i) + 1]));
    if (shape->file)
        telegram.contents = QByteArray(fields.back().data(), qsizetype(fields.back().size()));
    return true;
}

LinkTelegram ToTelegram(const MachineEvent &e)
{
    return Write("R_MACHINE_H", machineFields, e);
}

LinkTelegram ToTelegram(const ReportEvent &e)
{
    return Write("R_REPORT_H", reportFields, e);
}

LinkTelegram ToFileRequestTelegram(const DataEvent &e)
{
    return Write("T_DATA_H", requestFields, e);
}

LinkTelegram ToFileTelegram(const DataEvent &e, const QByteArray &contents)
{
    return Write("R_DATA_H", fileFields, e, contents);
}

LinkTelegram ToTelegram(const VarEvent &e)
{
    return Write("R_VAR_H", varFields, e);
}

LinkTelegram ToTelegram(const DdeEvent &e)
{
    return Write("R_DDEDATA_H", ddeRequestFields, e);
}

bool FromTelegram(const LinkTelegram &telegram, MachineEvent &e)
{
    return Read(telegram, "R_MACHINE_H", machineFields, e);
}

bool FromTelegram(const LinkTelegram &telegram, ReportEvent &e)
{
    return Read(telegram, "R_REPORT_H", reportFields, e);
}

bool FromTelegram(const LinkTelegram &telegram, DataEvent &e)
{
    if (!Is(telegram, "T_DATA_H"))
        return Read(telegram, "R_DATA_H", fileFields, e);
    e.dateVal = 0;
    e.lastFile = 0;
    return Read(telegram, "T_DATA_H", requestFields, e);
}

bool FromTelegram(const LinkTelegram &telegram, VarEvent &e)
{
    return Read(telegram, "R_VAR_H", varFields, e);
}

bool FromTelegram(const LinkTelegram &telegram, DdeEvent &e)
{
    return Read(telegram, "R_DDEDATA_H", ddeRequestFields, e);
}

LinkTelegram StatusRequestTelegram(int orderNum)
{
    return Make("T_MACHINE_M", {N(orderNum)});
}

LinkTelegram SynchTelegram(int orderNum, int on)
{
    return Make("C_SYNCH_M", {N(orderNum), N(on)});
}

LinkTelegram ToTelegram(const OrderJob &j)
{
    return Write("C_ORDER_M", orderFields, j);
}

LinkTelegram ToTelegram(const DeleteJob &j)
{
    return Write("C_DELETE_M", deleteFields, j);
}

LinkTelegram ToTelegram(const DataRequestJob &j)
{
    return Write("T_DATA_M", requestFields, j);
}

LinkTelegram ToTelegram(const DataSendJob &j, const QByteArray &contents)
{
    return Write("R_DATA_M", fileFields, j, contents);
}

LinkTelegram ToTelegram(const VarJob &j)
{
    return Write("R_VAR_M", varFields, j);
}

LinkTelegram ToTelegram(const DdeJob &j)
{
    return Write("R_DDEDATA_M", ddeDataFields, j);
}

bool FromTelegram(const LinkTelegram &telegram, OrderJob &j)
{
    return Read(telegram, "C_ORDER_M", orderFields, j);
}

bool FromTelegram(const LinkTelegram &telegram, DeleteJob &j)
{
    return Read(telegram, "C_DELETE_M", deleteFields, j);
}

bool FromTelegram(const LinkTelegram &telegram, DataRequestJob &j)
{
    return Read(telegram, "T_DATA_M", requestFields, j);
}

bool FromTelegram(const LinkTelegram &telegram, DataSendJob &j)
{
    return Read(telegram, "R_DATA_M", fileFields, j);
}

bool FromTelegram(const LinkTelegram &telegram, VarJob &j)
{
    return Read(telegram, "R_VAR_M", varFields, j);
}

bool FromTelegram(const LinkTelegram &telegram, DdeJob &j)
{
    return Read(telegram, "R_DDEDATA_M", ddeDataFields, j);
}

QString TelegramLine(const LinkTelegram &telegram)
{
    QString line = telegram.name + QStringLiteral(": ") + EncodeControlNames(telegram.fields.join(QStringLiteral(", ")));
    if (TelegramCarriesFile(telegram.name))
        line += QStringLiteral(" [%1 bytes]").arg(telegram.contents.size());
    return line;
}

} // namespace zelt
