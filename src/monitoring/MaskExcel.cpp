/*
 * Writes the statistics to an .xlsx workbook with libxlsxwriter, and reads the export request
 * given on the command line. ExportMachineData reads the rows and the OEE figures.
 * WriteMachineDataWorkbook then creates a temporary file beside the target, has the Workbook
 * wrapper write three sheets into it, and moves it over the target only once the library has
 * closed it. Workbook owns the library handle and its three cell formats, and each Write*Sheet
 * function uses it to add one sheet. TakeMachineDataExport turns the positional arguments into a
 * MachineDataExportRequest and takes them out of the list.
 */
#include "MaskExcel.h"

#include "Database.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cstdio>
#include <optional>

namespace zelt {

namespace {

// StateSheet also names the sheet that the pie chart series point at.
const char OperatingSheet[] = "Maskintid";
const char StateSheet[] = "Maskintilstand";
const char OeeSheet[] = "OEE";
// Five decimals; a comma here would be the thousands separator of the workbook.
const char HoursFormat[] = "0.00000";
// A share of 0.875 shows as 87.5%.
const char ShareFormat[] = "0.0%";

// The rows of a workbook under construction; closed (and so written) or freed once.
class Workbook
{
public:
    // workbook_new gives null when the workbook cannot be started. The formats are only made for a
    // valid book and belong to it, so they are not freed separately.
    explicit Workbook(const QString &file) : m_book(workbook_new(QFile::encodeName(file).constData()))
    {
        if (m_book) {
            m_hours = workbook_add_format(m_book);
            format_set_num_format(m_hours, HoursFormat);
            m_bold = workbook_add_format(m_book);
            format_set_bold(m_bold);
            m_share = workbook_add_format(m_book);
            format_set_num_format(m_share, ShareFormat);
        }
    }
    // Closing also writes the file, so a Workbook dropped without Close still leaves a file at its
    // path. Close clears the handle so this does not run a second time.
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
    }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    bool IsOpen() const { return m_book != nullptr; }
    lxw_workbook *Book() const { return m_book; }

    void Text(lxw_worksheet *sheet, int row, int column, const QString &text, bool heading = false)
    {
        // Headings get the bold format; plain text passes no format and takes the sheet's default.
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(),
                               heading ? m_bold : nullptr);
    }
    void Hours(lxw_worksheet *sheet, int row, int column, double hours)
    {
        worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), hours, m_hours);
    }
    void Count(lxw_worksheet *sheet, int row, int column, int count)
    {
        // Counts get no number format, so they show as whole numbers.
        worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), count, nullptr);
    }
    // A share as a percentage; an empty cell where the figure has no denominator.
    void Share(lxw_worksheet *sheet, int row, int column, const std::optional<double> &share)
    {
        // An empty optional writes nothing, so the cell stays blank rather than showing 0%.
        if (share)
            worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), *share, m_share);
    }

    // Writes the file; false with the library's error text.
    bool Close(QString &errorText)
    {
        // The handle is cleared before the result is checked, so the destructor never closes it
        // again.
        const lxw_error result = workbook_close(m_book);
        m_book = nullptr;
        if (result == LXW_NO_ERROR)
            return true;
        errorText = QString::fromUtf8(lxw_strerror(result));
        return false;
    }

private:
    lxw_workbook *m_book = nullptr;
    lxw_format *m_hours = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_share = nullptr;
};

void WriteOperatingSheet(Workbook &book, const MachineData &data)
{
    lxw_worksheet *sheet = workbook_add_worksheet(book.Book(), OperatingSheet);
    // There is one heading per column of OperatingSumsSql; the data rows follow from row 1 in the
    // order the query returned them.
    const char *headings[] = {"DriftsStatus", "Beskrivelse", "Spesifikasjon", "SumTid"};
    for (int column = 0; column < 4; ++column)
        book.Text(sheet, 0, column, QString::fromLatin1(headings[column]), true);
    // Columns 0 to 2 hold the texts and are made wider than the hours in column 3.
    worksheet_set_column(sheet, 0, 2, 28, nullptr);
    worksheet_set_column(sheet, 3, 3, 12, nullptr);
    int row = 1;
    for (const OperatingSum &sum : data.operating) {
        book.Text(sheet, row, 0, sum.driftsstatus);
        book.Text(sheet, row, 1, sum.beskrivelse);
        book.Text(sheet, row, 2, sum.spesifikasjon);
        book.Hours(sheet, row, 3, sum.hours);
        ++row;
    }
}

// A table of one pie's slices at the column, and its chart at the anchor cell.
void WritePieTable(Workbook &book, lxw_worksheet *sheet, int column, const QString &title, const Pie &pie,
                   int chartRow)
{
    // Row 0 holds the title and "SumTid" over the two columns this table uses.
    book.Text(sheet, 0, column, title, true);
    book.Text(sheet, 0, column + 1, QStringLiteral("SumTid"), true);
    worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), 34, nullptr);
    worksheet_set_column(sheet, lxw_col_t(column + 1), lxw_col_t(column + 1), 12, nullptr);
    int row = 1;
    for (const PieSlice &slice : pie) {
        book.Text(sheet, row, column, slice.label);
        book.Hours(sheet, row, column + 1, slice.hours);
        ++row;
    }
    // An empty pie leaves only the headings, and no chart is added since it would have no rows to
    // point at.
    if (pie.empty())
        return;
    lxw_chart *chart = workbook_add_chart(book.Book(), LXW_CHART_PIE);
    chart_title_set_name(chart, title.toUtf8().constData());
    lxw_chart_series *series = chart_add_series(chart, nullptr, nullptr);
    // With three slices the data sits in rows 1 to 3, so last is 3, the inclusive last row of the
    // series.
    const auto last = lxw_row_t(pie.size());
    // The series names StateSheet, so this table must be written on that sheet for the chart to
    // find its cells.
    chart_series_set_categories(series, StateSheet, 1, lxw_col_t(column), last, lxw_col_t(column));
    chart_series_set_values(series, StateSheet, 1, lxw_col_t(column + 1), last, lxw_col_t(column + 1));
    chart_series_set_labels(series);
    // Every chart goes to column 6, to the right of both tables; only the row differs.
    worksheet_insert_chart(sheet, lxw_row_t(chartRow), 6, chart);
}

void WriteStateSheet(Workbook &book, const MachineData &data)
{
    lxw_worksheet *sheet = workbook_add_worksheet(book.Book(), StateSheet);
    // The rows each chart is given, so the second chart starts at row 19, under the first.
    const int chartRows = 18;
    // The mode table uses columns 0 and 1 and the status table columns 3 and 4, with column 2 left
    // empty between them.
    WritePieTable(book, sheet, 0, QStringLiteral("Maskinmodus"), MaskinmodusPie(data), 1);
    WritePieTable(book, sheet, 3, QStringLiteral("Maskinstatus"), MaskinstatusPie(data), 1 + chartRows);
}

void WriteOeeRow(Workbook &book, lxw_worksheet *sheet, int row, const OeeFigures &figures)
{
    // Times are held in seconds, so 28800 seconds are written as 8.00000 hours.
    constexpr double SecondsPerHour = 3600.0;
    book.Text(sheet, row, 0, figures.day.toString(QStringLiteral("yyyy-MM-dd")));
    // Day rows are told apart from shift rows by a label equal to DayLabel, which is written bold.
    book.Text(sheet, row, 1, figures.label, figures.label == DayLabel);
    book.Text(sheet, row, 2, figures.from.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    book.Text(sheet, row, 3, figures.until.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    book.Hours(sheet, row, 4, figures.shiftSeconds / SecondsPerHour);
    book.Hours(sheet, row, 5, figures.plannedStopSeconds / SecondsPerHour);
    book.Hours(sheet, row, 6, figures.PlannedSeconds() / SecondsPerHour);
    book.Hours(sheet, row, 7, figures.runSeconds / SecondsPerHour);
    book.Hours(sheet, row, 8, figures.idealSeconds / SecondsPerHour);
    book.Count(sheet, row, 9, figures.parts);
    book.Count(sheet, row, 10, figures.goodParts);
    book.Share(sheet, row, 11, figures.Availability());
    book.Share(sheet, row, 12, figures.Performance());
    book.Share(sheet, row, 13, figures.Quality());
    book.Share(sheet, row, 14, figures.Oee());
}

// Each day's shifts followed by the day itself.
void WriteOeeSheet(Workbook &book, const OeeReport &oee)
{
    lxw_worksheet *sheet = workbook_add_worksheet(book.Book(), OeeSheet);
    const char *headings[] = {"Dag", "Skift", "Fra", "Til", "Skifttid", "PlanlagtStans", "PlanlagtTid", "Driftstid",
                              "IdeellTid", "Deler", "GodeDeler", "Tilgjengelighet", "Ytelse", "Kvalitet", "OEE"};
    // The 15 headings cover columns 0 to 14, the cells WriteOeeRow fills.
    for (int column = 0; column < 15; ++column)
        book.Text(sheet, 0, column, QString::fromLatin1(headings[column]), true);
    worksheet_set_column(sheet, 0, 3, 17, nullptr);
    worksheet_set_column(sheet, 4, 14, 14, nullptr);
    // The shifts are in time order and each day's shifts follow each other, so one walk
    // through them serves every day.
    int row = 1;
    // The shift iterator lives outside the day loop and only moves forward, so each shift is
    // written at most once.
    auto shift = oee.shifts.begin();
    for (const OeeFigures &day : oee.days) {
        // Shifts are written while their day matches; the first shift of a later day stops the
        // loop and waits for its own day, whose row follows its shifts.
        for (; shift != oee.shifts.end() && shift->day == day.day; ++shift)
            WriteOeeRow(book, sheet, row++, *shift);
        WriteOeeRow(book, sheet, row++, day);
    }
}

QDate ParseDate(const QString &text)
{
    // Tries the ISO form first, then dd.MM.yyyy. Text matching neither gives an invalid QDate,
    // which TakeMachineDataExport reports.
    for (const QString &format : {QStringLiteral("yyyy-MM-dd"), QStringLiteral("dd.MM.yyyy")}) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid())
            return date;
    }
    return {};
}

// Moves the finished file over the target; a target that exists is replaced.
bool MoveIntoPlace(const QString &written, const QString &target, QString &errorText)
{
    // Where the platform's rename replaces an existing target, one step is enough; where it
    // refuses, the fallback removes the target and renames with QFile.
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (QFile::exists(target) && QFile::remove(target) && QFile::rename(written, target))
        return true;
    // Reached when a fallback step fails; the temporary file is then removed by the caller's
    // QTemporaryFile.
    errorText = QStringLiteral("The workbook could not be moved to %1").arg(target);
    return false;
}

} // namespace

bool WriteMachineDataWorkbook(const MachineData &data, const QString &file, QString &errorText)
{
    const QFileInfo target(file);
    // The temporary file lies in the target's own directory, hidden by the leading dot, so the
    // final rename stays on one file system. QTemporaryFile replaces XXXXXX with a unique part.
    QTemporaryFile written(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                           + QStringLiteral(".XXXXXX"));
    // Opening creates the file, which shows the directory can be written before any workbook is
    // started.
    if (!written.open()) {
        errorText = QStringLiteral("%1 cannot be written: %2").arg(file, written.errorString());
        return false;
    }
    // The handle is closed so the library can open the path itself. The QTemporaryFile object
    // still deletes the file on every failure return below.
    written.close();
    Workbook book(written.fileName());
    if (!book.IsOpen()) {
        errorText = QStringLiteral("The workbook could not be started");
        return false;
    }
    // The sheets appear in the workbook in this order.
    WriteOperatingSheet(book, data);
    WriteStateSheet(book, data);
    WriteOeeSheet(book, data.oee);
    if (!book.Close(errorText)) {
        // The library's message is wrapped with the target name, so the temporary name never
        // reaches the user.
        errorText = QStringLiteral("%1 cannot be written: %2").arg(file, errorText);
        return false;
    }
    // A temporary file is private to its owner; the workbook is an ordinary document.
    QFile::setPermissions(written.fileName(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // errorText is already set on failure, and the temporary file is removed when written goes out
    // of scope.
    if (!MoveIntoPlace(written.fileName(), target.absoluteFilePath(), errorText))
        return false;
    // After the move the file lives under the target name, so auto-remove is turned off to keep
    // the destructor from acting on it.
    written.setAutoRemove(false);
    return true;
}

bool ExportMachineData(Connection &connection, const StatsPeriod &period, const OeeSettings &oee, const QString &file,
                       QString &errorText)
{
    MachineData data;
    // ReadMachineData clears data, so the OEE figures are read second; the || stops at the first
    // failure and keeps its error text.
    if (!ReadMachineData(connection, period, data, errorText) || !ReadOee(connection, period, oee, data, errorText))
        return false;
    return WriteMachineDataWorkbook(data, file, errorText);
}

MachineDataExportRequest TakeMachineDataExport(QStringList &positional, const QString &machine)
{
    MachineDataExportRequest request;
    // Set even when the values are wrong, so the caller knows the option was given and can report
    // the error.
    request.requested = true;
    // An empty machine text keeps the default 0, which means all machines; texts such as "3x" or
    // "-1" are refused.
    if (!machine.isEmpty()) {
        bool number = false;
        request.period.machine = machine.toInt(&number);
        if (!number || request.period.machine < 0) {
            request.error =
                QStringLiteral("--machine takes a machine number (0 for all machines), not \"%1\"").arg(machine);
            return request;
        }
    }
    // A first argument naming an .ini file is the settings file, as at every start.
    const bool settingsFirst =
        !positional.isEmpty() && positional.first().endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive);
    // The arguments site.ini A B C.xlsx give the values A, B and C.xlsx.
    const QStringList values = positional.mid(settingsFirst ? 1 : 0);
    // Exactly three values are needed; with any other count positional is left as it was.
    if (values.size() != 3) {
        request.error = QStringLiteral("--export-machine-data needs FRA, TIL and FILE.xlsx");
        return request;
    }
    // Only the settings file, if any, stays in positional, so later handling of the arguments
    // never sees the export values.
    positional.resize(settingsFirst ? 1 : 0);
    request.period.fra = ParseDate(values[0]);
    request.period.til = ParseDate(values[1]);
    request.file = values[2];
    // Invalid dates are checked first. fra after til is refused, while fra equal to til exports
    // one day.
    if (!request.period.fra.isValid() || !request.period.til.isValid())
        request.error = QStringLiteral("FRA and TIL must be dates as yyyy-mm-dd or dd.mm.yyyy");
    else if (request.period.fra > request.period.til)
        request.error = QStringLiteral("FRA (%1) lies after TIL (%2)").arg(values[0], values[1]);
    return request;
}

} // namespace zelt
