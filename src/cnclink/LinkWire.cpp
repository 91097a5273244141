/*
 * Converts between the argument structures of the control's events and jobs and LinkTelegram, and
 * between LinkTelegram and frame fields. Each telegram kind has one field-list lambda that both
 * FieldWriter and FieldReader walk, so writing and reading share one order. FieldKinds walks the
 * same lists to build most entries of the Shapes table. Incoming frames pass FromFrameFields,
 * which checks the name, the field count and the number fields before any text is made. The From*
 * functions then parse those texts. EncodeTelegram puts a file's bytes in as the frame's last
 * field.
 */
#include "LinkWire.h"

#include "TextUtil.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

namespace {

// A field that must be a number is refused, before any text is made of it, when it is
// longer than these or holds anything a number is not written with.
constexpr std::size_t MaxNumberBytes = 24;
constexpr std::size_t MaxNumberListBytes = 1024;

QString N(int value)
{
    return QString::number(value);
}

// Joins the numbers with commas and no spaces, so {3, -1} gives "3,-1", the form FieldReader
// splits again.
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
    // The fold expression writes the arguments left to right, so the order in a field list is the
    // order on the link.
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

    // An array member such as MachineEvent::dockPos[3] becomes three separate fields, one per
    // element, in index order.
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
    // A failed conversion leaves 0 in the value and marks the telegram unreadable, but reading
    // goes on, so the later fields are still filled.
    void Read(int &value)
    {
        bool ok = false;
        value = Next().toInt(&ok);
        m_ok = m_ok && ok;
    }

    void Read(QString &text) { text = Next(); }

    // Each comma-separated part becomes one element, so "4,5" gives {4, 5}; an empty field splits
    // into one empty part, which fails toInt.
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

    // A field past the end reads as empty text and marks the telegram unreadable, so a short
    // telegram fails even when only a text field is missing.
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
    // These are twenty fields, because each of the four arrays gives three; counting orderNum as
    // 1, dockPos is fields 6 to 8.
    io(e.orderNum, e.machineMode, e.machineStatus, e.ncProgramm, e.clampCubeSide, e.dockPos,
       e.dockPosStatus, e.wpc, e.wpcStatus, e.resInt1, e.resInt2, e.resByte);
};
const auto reportFields = [](auto &io, auto &e) {
    // The kinds are "iillliii": number, time and flag are lists, each carried as one
    // comma-separated field.
    io(e.orderNum, e.typ, e.number, e.time, e.flag, e.resInt1, e.resInt2, e.resByte);
};
// T_DATA_M and T_DATA_H.
const auto requestFields = [](auto &io, auto &d) { io(d.orderNum, d.sfkt, d.name1, d.name2); };
// R_DATA_M and R_DATA_H.
const auto fileFields = [](auto &io, auto &d) {
    // The request's four fields come first, so R_DATA_* differs from T_DATA_* only by dateVal and
    // lastFile at the end and by the file's bytes.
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

// Notes the kind of each field of a telegram in order: 'i' an integer, 'l' a list of
// integers, 't' a text.
class FieldKinds
{
public:
    template <class... Fields>
    void operator()(const Fields &...fields)
    {
        (Note(fields), ...);
    }

    std::string kinds;

private:
    void Note(int) { kinds += 'i'; }
    void Note(const QString &) { kinds += 't'; }
    void Note(const QList<int> &) { kinds += 'l'; }

    template <class T, size_t n>
    void Note(const T (&values)[n])
    {
        for (const T &value : values)
            Note(value);
    }
};

// Runs a field list over a default-made Arguments, so the kinds depend only on member types; the
// list gets a const object, which is why FieldKinds takes const fields.
template <class Arguments>
std::string KindsOf(const auto &fieldList)
{
    FieldKinds kinds;
    const Arguments arguments{};
    fieldList(kinds, arguments);
    return kinds.kinds;
}

// A telegram name with the kinds of its text fields and whether a file's bytes follow them.
struct TelegramShape
{
    std::string_view name;
    std::string kinds;
    bool file = false;
};

// The table is built once, on first call. Most kinds come from the same field lists the readers
// and writers use, so changing a list changes the expected field count too. T_MACHINE_M and
// C_SYNCH_M are written by hand to match StatusRequestTelegram and SynchTelegram.
const std::vector<TelegramShape> &Shapes()
{
    static const std::vector<TelegramShape> shapes = {
        {"T_MACHINE_M", "i"},
        {"C_SYNCH_M", "ii"},
        {"C_ORDER_M", KindsOf<OrderJob>(orderFields)},
        {"C_DELETE_M", KindsOf<DeleteJob>(deleteFields)},
        {"T_DATA_M", KindsOf<DataRequestJob>(requestFields)},
        {"R_DATA_M", KindsOf<DataSendJob>(fileFields), true},
        {"R_VAR_M", KindsOf<VarJob>(varFields)},
        {"R_DDEDATA_M", KindsOf<DdeJob>(ddeDataFields)},
        {"R_MACHINE_H", KindsOf<MachineEvent>(machineFields)},
        {"R_REPORT_H", KindsOf<ReportEvent>(reportFields)},
        {"T_DATA_H", KindsOf<DataEvent>(requestFields)},
        {"R_DATA_H", KindsOf<DataEvent>(fileFields), true},
        {"R_VAR_H", KindsOf<VarEvent>(varFields)},
        {"R_DDEDATA_H", KindsOf<DdeEvent>(ddeRequestFields)},
        // The greeting's code is read by the link itself, which refuses a code that is no
        // number instead of skipping the greeting.
        {HelloTelegram, "tt"},
        {HelloAnswerTelegram, "tt"},
        {RefuseTelegram, "tii"},
        {SimCommandTelegram, "t"},
        {SimAnswerTelegram, "t"},
    };
    return shapes;
}

// This is a linear search of the table; the returned pointer stays valid because the table is a
// static that is never changed.
const TelegramShape *FindShape(std::string_view name)
{
    for (const TelegramShape &shape : Shapes()) {
        if (name == shape.name)
            return &shape;
    }
    return nullptr;
}

// Compares the name's UTF-8 bytes, the form in which TextFrameFields puts names into frames.
const TelegramShape *FindShape(const QString &name)
{
    const std::string bytes = name.toStdString();
    return FindShape(std::string_view(bytes));
}

// Checks only length and characters: "1-2" passes here and is refused later by toInt in
// FieldReader, and an empty field passes too. A 25-byte integer field is refused at once.
bool WrittenAsNumber(std::string_view field, char kind)
{
    const bool list = kind == 'l';
    if (field.size() > (list ? MaxNumberListBytes : MaxNumberBytes))
        return false;
    return std::all_of(field.begin(), field.end(), [list](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == ' ' || (list && c == ',');
    });
}

LinkTelegram Make(const char *name, const QStringList &fields, const QByteArray &contents = {})
{
    return LinkTelegram{QLatin1String(name), fields, contents};
}

bool Is(const LinkTelegram &telegram, const char *name)
{
    return telegram.name == QLatin1String(name);
}

// Runs the field list with a FieldWriter and wraps its texts with the name; the contents reach a
// frame only for a name that carries a file.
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
    // For the right name the fields are overwritten in order even when one fails, so after a false
    // answer the arguments may be partly filled.
    FieldReader reader(telegram);
    fieldList(reader, arguments);
    return reader.Ok();
}

} // namespace

// Counts text fields only, without the name or a file: C_SYNCH_M gives 2 and R_DATA_H gives 6.
int TelegramFieldCount(const QString &name)
{
    const TelegramShape *shape = FindShape(name);
    return shape ? int(shape->kinds.size()) : -1;
}

bool TelegramCarriesFile(const QString &name)
{
    const TelegramShape *shape = FindShape(name);
    return shape && shape->file;
}

// Any known name ending in _M counts, including the link's own X_HELLO_M and X_SIM_M.
bool IsHostTelegram(const QString &name)
{
    return FindShape(name) && name.endsWith(QLatin1String("_M"));
}

namespace {

// The telegram's name and text fields, without the file's bytes.
FrameFields TextFrameFields(const LinkTelegram &telegram)
{
    FrameFields fields;
    fields.reserve(size_t(telegram.fields.size()) + 2);
    fields.push_back(telegram.name.toStdString());
    for (const QString &field : telegram.fields)
        fields.push_back(field.toStdString());
    return fields;
}

QString Utf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// This view into the telegram's contents is valid only while that QByteArray is neither changed
// nor destroyed.
std::string_view ContentsView(const LinkTelegram &telegram)
{
    return std::string_view(telegram.contents.constData(), size_t(telegram.contents.size()));
}

} // namespace

// Unlike EncodeTelegram, this copies the file's bytes into a field string of their own.
FrameFields ToFrameFields(const LinkTelegram &telegram)
{
    FrameFields fields = TextFrameFields(telegram);
    if (TelegramCarriesFile(telegram.name))
        fields.emplace_back(ContentsView(telegram));
    return fields;
}

std::string_view EncodeTelegram(const LinkTelegram &telegram, FrameEncoder &encoder)
{
    FrameFields head = TextFrameFields(telegram);
    if (TelegramCarriesFile(telegram.name))
        return encoder.Encode(head, ContentsView(telegram));
    // head always holds at least the name, so back exists; for T_MACHINE_M, head keeps the name
    // and last takes the order number.
    const std::string last = std::move(head.back());
    head.pop_back();
    return encoder.Encode(head, last);
}

std::string EncodeTelegram(const LinkTelegram &telegram)
{
    // The encoder is used once, and the frame is copied out before the encoder and its buffer are
    // destroyed.
    FrameEncoder encoder;
    return std::string(EncodeTelegram(telegram, encoder));
}

bool FromFrameFields(const FrameView &fields, LinkTelegram &telegram, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (fields.empty())
        return fail(QStringLiteral("empty telegram"));
    // The telegram is cleared only after the empty check, so an empty frame leaves it untouched;
    // any later failure leaves it cleared or only partly set.
    telegram = LinkTelegram();
    const TelegramShape *shape = FindShape(fields.front());
    // Quotes at most the first 40 bytes of an unknown name, which keeps the error text short.
    if (!shape)
        return fail(QStringLiteral("unknown telegram ") + EncodeControlNames(Utf8(fields.front().substr(0, 40))));
    telegram.name = QString::fromLatin1(shape->name.data(), qsizetype(shape->name.size()));
    const size_t count = shape->kinds.size();
    // A frame holds the name, the text fields and, for a file telegram, one field of bytes:
    // R_DATA_H needs 1 + 6 + 1 = 8 frame fields, and the error counts them without the name as 7.
    const size_t expected = count + (shape->file ? 2 : 1);
    if (fields.size() != expected)
        return fail(QStringLiteral("telegram %1 with %2 fields instead of %3")
                        .arg(telegram.name).arg(fields.size() - 1).arg(expected - 1));
    // Every number field is checked before any text is made, so a refused frame converts nothing;
    // text fields are not checked.
    for (size_t i = 0; i < count; ++i) {
        const std::string_view field = fields[i + 1];
        const char kind = shape->kinds[i];
        if (kind != 't' && !WrittenAsNumber(field, kind))
            return fail(QStringLiteral("telegram %1: field %2 is no number (%3 bytes)")
                            .arg(telegram.name).arg(i + 1).arg(field.size()));
    }
    for (size_t i = 0; i < count; ++i)
        telegram.fields.append(Utf8(fields[i + 1]));
    // The file's bytes are copied out of the decoder's buffer, because the view dies when the
    // decoder is next used.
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
    // T_DATA_H carries neither dateVal nor lastFile, so both are zeroed rather than kept from an
    // earlier use of e. Any other name falls to the R_DATA_H read, which answers false and leaves
    // e unchanged when the name is neither.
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
    // For example, a file telegram with 1024 bytes of contents ends its line with "[1024 bytes]".
    if (TelegramCarriesFile(telegram.name))
        line += QStringLiteral(" [%1 bytes]").arg(telegram.contents.size());
    return line;
}

} // namespace zelt
