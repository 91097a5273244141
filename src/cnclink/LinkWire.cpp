#include "LinkWire.h"

#include "Common.h"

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

// Reads the fields of a telegram in order; any field that must be a number and is not
// one marks the whole telegram as unreadable.
class FieldReader
{
public:
    explicit FieldReader(const LinkTelegram &telegram) : m_fields(telegram.fields) {}

    int Int()
    {
        bool ok = false;
        const int value = Next().toInt(&ok);
        m_ok = m_ok && ok;
        return value;
    }

    QString Text() { return Next(); }

    QList<int> Ints()
    {
        QList<int> values;
        for (const QString &part : Next().split(',')) {
            bool ok = false;
            values.append(part.toInt(&ok));
            m_ok = m_ok && ok;
        }
        return values;
    }

    bool Ok() const { return m_ok; }

private:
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

LinkTelegram Make(const char *name, const QStringList &fields, const QByteArray &contents = {})
{
    return LinkTelegram{QLatin1String(name), fields, contents};
}

bool Is(const LinkTelegram &telegram, const char *name)
{
    return telegram.name == QLatin1String(name);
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
    QStringList f = {N(e.orderNum), N(e.machineMode), N(e.machineStatus), e.ncProgramm,
                     N(e.clampCubeSide)};
    for (const int value : e.dockPos)
        f.append(N(value));
    for (const int value : e.dockPosStatus)
        f.append(N(value));
    for (const QString &text : e.wpc)
        f.append(text);
    for (const int value : e.wpcStatus)
        f.append(N(value));
    f << N(e.resInt1) << N(e.resInt2) << N(e.resByte);
    return Make("R_MACHINE_H", f);
}

LinkTelegram ToTelegram(const ReportEvent &e)
{
    return Make("R_REPORT_H", {N(e.orderNum), N(e.typ), Ints(e.number), Ints(e.time), Ints(e.flag),
                               N(e.resInt1), N(e.resInt2), N(e.resByte)});
}

LinkTelegram ToFileRequestTelegram(const DataEvent &e)
{
    return Make("T_DATA_H", {N(e.orderNum), N(e.sfkt), e.name1, e.name2});
}

LinkTelegram ToFileTelegram(const DataEvent &e, const QByteArray &contents)
{
    return Make("R_DATA_H", {N(e.orderNum), N(e.sfkt), e.name1, e.name2, N(e.dateVal), N(e.lastFile)},
                contents);
}

LinkTelegram ToTelegram(const VarEvent &e)
{
    return Make("R_VAR_H", {N(e.orderNum), N(e.varMode), e.varSet, e.varDescr, e.varData});
}

LinkTelegram ToTelegram(const DdeEvent &e)
{
    return Make("R_DDEDATA_H", {N(e.orderNum), e.data});
}

bool FromTelegram(const LinkTelegram &telegram, MachineEvent &e)
{
    if (!Is(telegram, "R_MACHINE_H"))
        return false;
    FieldReader r(telegram);
    e.orderNum = r.Int();
    e.machineMode = r.Int();
    e.machineStatus = r.Int();
    e.ncProgramm = r.Text();
    e.clampCubeSide = r.Int();
    for (int &value : e.dockPos)
        value = r.Int();
    for (int &value : e.dockPosStatus)
        value = r.Int();
    for (QString &text : e.wpc)
        text = r.Text();
    for (int &value : e.wpcStatus)
        value = r.Int();
    e.resInt1 = r.Int();
    e.resInt2 = r.Int();
    e.resByte = r.Int();
    return r.Ok();
}

bool FromTelegram(const LinkTelegram &telegram, ReportEvent &e)
{
    if (!Is(telegram, "R_REPORT_H"))
        return false;
    FieldReader r(telegram);
    e.orderNum = r.Int();
    e.typ = r.Int();
    e.number = r.Ints();
    e.time = r.Ints();
    e.flag = r.Ints();
    e.resInt1 = r.Int();
    e.resInt2 = r.Int();
    e.resByte = r.Int();
    return r.Ok();
}

bool FromTelegram(const LinkTelegram &telegram, DataEvent &e)
{
    const bool file = Is(telegram, "R_DATA_H");
    if (!file && !Is(telegram, "T_DATA_H"))
        return false;
    FieldReader r(telegram);
    e.orderNum = r.Int();
    e.sfkt = r.Int();
    e.name1 = r.Text();
    e.name2 = r.Text();
    e.dateVal = file ? r.Int() : 0;
    e.lastFile = file ? r.Int() : 0;
    return r.Ok();
}

bool FromTelegram(const LinkTelegram &telegram, VarEvent &e)
{
    if (!Is(telegram, "R_VAR_H"))
        return false;
    FieldReader r(telegram);
    e.orderNum = r.Int();
    e.varMode = r.Int();
    e.varSet = r.Text();
    e.varDescr = r.Text();
    e.varData = r.Text();
    return r.Ok();
}

bool FromTelegram(const LinkTelegram &telegram, DdeEvent &e)
{
    if (!Is(telegram, "R_DDEDATA_H"))
        return false;
    FieldReader r(telegram);
    e.orderNum = r.Int();
    e.data = r.Text();
    return r.Ok();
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
    return Make("C_ORDER_M", {N(j.orderNum), N(j.function), j.names[0], j.names[1], j.names[2],
                              j.names[3], N(j.values[0]), N(j.values[1]), N(j.values[2]),
                              N(j.values[3])});
}

LinkTelegram ToTelegram(const DeleteJob &j)
{
    return Make("C_DELETE_M", {N(j.orderNum), N(j.function), j.name1, j.name2});
}

LinkTelegram ToTelegram(const DataRequestJob &j)
{
    return Make("T_DATA_M", {N(j.orderNum), N(j.sfkt), j.name1, j.name2});
}

LinkTelegram ToTelegram(const DataSendJob &j, const QByteArray &contents)
{
    return Make("R_DATA_M", {N(j.orderNum), N(j.sfkt), j.name1, j.name2, N(j.dateVal), N(j.lastFile)},
                contents);
}

LinkTelegram ToTelegram(const VarJob &j)
{
    return Make("R_VAR_M", {N(j.orderNum), N(j.varMode), j.varSet, j.varDescr, j.varData});
}

LinkTelegram ToTelegram(const DdeJob &j)
{
    return Make("R_DDEDATA_M", {N(j.orderNum), j.application, j.topic, j.item, j.data});
}

bool FromTelegram(const LinkTelegram &telegram, OrderJob &j)
{
    if (!Is(telegram, "C_ORDER_M"))
        return false;
    FieldReader r(telegram);
    j.orderNum = r.Int();
    j.function = r.Int();
    for (QString &name : j.names)
        name = r.Text();
    for (int &value : j.values)
        value = r.Int();
    return r.Ok();
}

bool FromTelegram(const LinkTelegram &telegram, DeleteJob &j)
{
    if (!Is(telegram, "C_DELETE_M"))
        return false;
    FieldReader r(telegram);
    j.orderNum = r.Int();
    j.function = r.Int();
    j.name1 = r.Text();
    j.name2 = r.Text();
    return r.Ok();
}

bool FromTelegram(const LinkTelegram &telegram, DataRequestJob &j)
{
    if (!Is(telegram, "T_DATA_M"))
        return false;
    FieldReader r(telegram);
    j.orderNum = r.Int();
    j.sfkt = r.Int();
    j.name1 = r.Text();
    j.name2 = r.Text();
    return r.Ok();
}

bool FromTelegram(const LinkTelegram &telegram, DataSendJob &j)
{
    if (!Is(telegram, "R_DATA_M"))
        return false;
    FieldReader r(telegram);
    j.orderNum = r.Int();
    j.sfkt = r.Int();
    j.name1 = r.Text();
    j.name2 = r.Text();
    j.dateVal = r.Int();
    j.lastFile = r.Int();
    return r.Ok();
}

bool FromTelegram(const LinkTelegram &telegram, VarJob &j)
{
    if (!Is(telegram, "R_VAR_M"))
        return false;
    FieldReader r(telegram);
    j.orderNum = r.Int();
    j.varMode = r.Int();
    j.varSet = r.Text();
    j.varDescr = r.Text();
    j.varData = r.Text();
    return r.Ok();
}

bool FromTelegram(const LinkTelegram &telegram, DdeJob &j)
{
    if (!Is(telegram, "R_DDEDATA_M"))
        return false;
    FieldReader r(telegram);
    j.orderNum = r.Int();
    j.application = r.Text();
    j.topic = r.Text();
    j.item = r.Text();
    j.data = r.Text();
    return r.Ok();
}

QString TelegramLine(const LinkTelegram &telegram)
{
    QString line = telegram.name + QStringLiteral(": ") + EncodeControlNames(telegram.fields.join(QStringLiteral(", ")));
    if (TelegramCarriesFile(telegram.name))
        line += QStringLiteral(" [%1 bytes]").arg(telegram.contents.size());
    return line;
}

} // namespace zelt
