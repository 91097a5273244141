/*
 * Shows machine time statistics for one machine or every machine in the cell over a date range:
 * three pies of manually logged operating mode, description and specification, three pies of
 * automatically logged machine mode and status, and an OEE table by day and shift, with export to
 * an Excel workbook. ShowMachineData sets the machine and calls OppdaterClick, which reads m_data
 * from the database's InternBase and then refills the two filter boxes, the six pies and the table
 * in that order. m_filter ties the two combo boxes to the description and specification pies, and
 * a new operating mode resets the description. The first window built registers itself as the
 * instance that MaskDataForm returns. Without a database, updating shows empty views with no
 * message, and export does nothing.
 */
#include "MaskData.h"

#include "Clock.h"
#include "Common.h"
#include "Cursor.h"
#include "DBUtil.h"
#include "MaskExcel.h"
#include "Operator.h"
#include "Shell.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Holds the first window constructed; later windows do not replace it while it lives, and its
// destructor clears it.
TMaskDataForm *instance = nullptr;

const int DefaultDays = 14;
const QString DateFormat = QStringLiteral("dd.MM.yyyy");

// The view takes ownership of the chart. The legend is hidden because ShowPie draws each slice's
// label beside it, and animation is off so every refill is drawn at once.
QChartView *NewPieView(const QString &name, const QString &title, QWidget *parent)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    auto *view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(220, 200);
    return view;
}

// Example: a slice "Produksjon" of 12.5 hours reads "Produksjon (12,50 t)", since the Norwegian
// locale writes a decimal comma.
QString SliceText(const PieSlice &slice)
{
    static const QLocale norwegian(QLocale::NorwegianBokmal);
    return slice.label + QStringLiteral(" (") + norwegian.toString(slice.hours, 'f', 2) + QStringLiteral(" t)");
}

QPushButton *NewButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

QDateEdit *NewDateEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(DateFormat);
    return edit;
}

// Selects the item with the text, or the first ("Vis alle") when the list lacks it.
void SelectItem(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(qMax(0, box->findText(text)));
}

} // namespace

// BuildWindow must come first, because FormCreate sets dates on the editors it creates. Qt::Window
// makes the widget a separate window even with a parent.
TMaskDataForm::TMaskDataForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("MaskDataForm"));
    BuildWindow();
    FormCreate();
    if (!instance)
        instance = this;
}

TMaskDataForm::~TMaskDataForm()
{
    if (instance == this)
        instance = nullptr;
}

void TMaskDataForm::BuildWindow()
{
    m_fra = NewDateEdit(QStringLiteral("Fra"), this);
    m_til = NewDateEdit(QStringLiteral("Til"), this);
    auto *oppdater = NewButton(QStringLiteral("Oppdater"), QStringLiteral("Oppdater"), this);
    auto *tilExcel = NewButton(QStringLiteral("TilExcel"), QStringLiteral("Til Excel"), this);
    auto *avslutt = NewButton(QStringLiteral("Avslutt"), QStringLiteral("Avslutt"), this);
    connect(oppdater, &QPushButton::clicked, this, &TMaskDataForm::OppdaterClick);
    connect(tilExcel, &QPushButton::clicked, this, &TMaskDataForm::TilExcelClick);
    connect(avslutt, &QPushButton::clicked, this, &TMaskDataForm::AvsluttClick);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Fra:"), this));
    top->addWidget(m_fra);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Til:"), this));
    top->addWidget(m_til);
    top->addSpacing(12);
    top->addWidget(oppdater);
    top->addStretch(1);
    top->addWidget(tilExcel);
    top->addWidget(avslutt);

    auto *manual = new QGroupBox(QStringLiteral("Manuell logging av maskintid"), this);
    m_filter1 = new QComboBox(manual);
    m_filter1->setObjectName(QStringLiteral("Filter1"));
    m_filter1->setMinimumContentsLength(18);
    m_filter2 = new QComboBox(manual);
    m_filter2->setObjectName(QStringLiteral("Filter2"));
    m_filter2->setMinimumContentsLength(24);
    // activated fires only when the user picks an item, so the setCurrentIndex calls in
    // ShowFilter1 and ShowFilter2 do not re-enter these handlers.
    connect(m_filter1, &QComboBox::activated, this, &TMaskDataForm::Filter1CloseUp);
    connect(m_filter2, &QComboBox::activated, this, &TMaskDataForm::Filter2CloseUp);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Driftsmodus:"), manual));
    filters->addWidget(m_filter1);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("Beskrivelse:"), manual));
    filters->addWidget(m_filter2);
    filters->addStretch(1);
    m_driftsmodus = NewPieView(QStringLiteral("DriftsmodusChart"), QStringLiteral("Driftsmodus"), manual);
    m_beskrivelse = NewPieView(QStringLiteral("BeskrivelseChart"), QStringLiteral("Beskrivelse"), manual);
    m_spesifikasjon = NewPieView(QStringLiteral("SpesifikasjonChart"), QStringLiteral("Spesifikasjon"), manual);
    auto *manualCharts = new QHBoxLayout;
    for (QChartView *view : {m_driftsmodus, m_beskrivelse, m_spesifikasjon})
        manualCharts->addWidget(view, 1);
    auto *manualLayout = new QVBoxLayout(manual);
    manualLayout->addLayout(filters);
    manualLayout->addLayout(manualCharts, 1);

    auto *automatic = new QGroupBox(QStringLiteral("Automatisk logging av maskintilstand"), this);
    m_maskinmodus = NewPieView(QStringLiteral("MaskinmodusChart"), QStringLiteral("Maskinmodus"), automatic);
    m_maskinstatus = NewPieView(QStringLiteral("MaskinstatusChart"), QStringLiteral("Maskinstatus"), automatic);
    m_modusStatus = NewPieView(QStringLiteral("ModusStatusChart"), QStringLiteral("Modus/Status"), automatic);
    auto *automaticLayout = new QHBoxLayout(automatic);
    for (QChartView *view : {m_maskinmodus, m_maskinstatus, m_modusStatus})
        automaticLayout->addWidget(view, 1);

    auto *oee = new QGroupBox(QStringLiteral("OEE per døgn og skift"), this);
    m_oee = new QTableWidget(0, 8, oee);
    m_oee->setObjectName(QStringLiteral("OeeTabell"));
    m_oee->setHorizontalHeaderLabels({QStringLiteral("Dag"), QStringLiteral("Skift"), QStringLiteral("Deler"),
                                      QStringLiteral("Gode deler"), QStringLiteral("Tilgjengelighet"),
                                      QStringLiteral("Ytelse"), QStringLiteral("Kvalitet"), QStringLiteral("OEE")});
    m_oee->verticalHeader()->hide();
    m_oee->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_oee->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto *oeeLayout = new QVBoxLayout(oee);
    oeeLayout->addWidget(m_oee);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The upper half is a little taller: it also holds the filters.
    layout->addWidget(manual, 11);
    layout->addWidget(automatic, 9);
    layout->addWidget(oee, 6);
    resize(1280, 1000);
}

void TMaskDataForm::FormCreate()
{
    // The default period runs from DefaultDays before today up to today, both taken from the
    // application clock.
    const QDate today = AppClock().Now().date();
    m_fra->setDate(today.addDays(-DefaultDays));
    m_til->setDate(today);
}

StatsPeriod TMaskDataForm::Period() const
{
    // Built from the date editors on each call, so a changed date takes effect at the next update
    // or export.
    return {m_machine, m_fra->date(), m_til->date()};
}

void TMaskDataForm::ShowMachineData(int machine)
{
    // Any number below 1 is clamped to 0, which stands for all machines of the cell in the title
    // and in the period.
    m_machine = qMax(machine, 0);
    setWindowTitle(m_machine > 0 ? QStringLiteral("Maskin ") + QString::number(m_machine)
                                 : QStringLiteral("Alle maskiner i cellen"));
    // The filter chosen for a previous machine is cleared before the reload refills the boxes.
    m_filter = {};
    OppdaterClick();
    show();
    raise();
}

void TMaskDataForm::OppdaterClick()
{
    QString error;
    bool read = false;
    {
        CursorOverride wait(Qt::WaitCursor);
        // ReadOee runs only after ReadMachineData succeeds, and both write into m_data. The cursor
        // block ends before the message box so the wait cursor is gone while it shows.
        read = m_database && ReadMachineData(m_database->InternBase, Period(), m_data, error)
               && ReadOee(m_database->InternBase, Period(), m_oeeSettings, m_data, error);
    }
    if (!read)
        m_data = {};
    ShowFilter1();
    ShowFilter2();
    ShowAllPies();
    ShowOee();
    if (!read && m_database)
        ShowMessageBox(QStringLiteral("Oppdater"), QStringLiteral("Kan ikke lese maskindata:\n") + error, this);
}

// The current text is read back after selecting, so m_filter holds what the box shows; a choice
// missing from new data falls to the first item. ShowFilter2 must run after this, since its items
// depend on m_filter.driftsstatus.
void TMaskDataForm::ShowFilter1()
{
    m_filter1->clear();
    m_filter1->addItems(Filter1Items(m_data));
    SelectItem(m_filter1, m_filter.driftsstatus);
    m_filter.driftsstatus = m_filter1->currentText();
}

void TMaskDataForm::ShowFilter2()
{
    m_filter2->clear();
    m_filter2->addItems(Filter2Items(m_data, m_filter));
    SelectItem(m_filter2, m_filter.beskrivelse);
    m_filter.beskrivelse = m_filter2->currentText();
}

void TMaskDataForm::ShowAllPies()
{
    ShowPie(m_driftsmodus, DriftsmodusPie(m_data));
    ShowPie(m_beskrivelse, BeskrivelsePie(m_data, m_filter));
    ShowPie(m_spesifikasjon, SpesifikasjonPie(m_data, m_filter));
    ShowPie(m_maskinmodus, MaskinmodusPie(m_data));
    ShowPie(m_maskinstatus, MaskinstatusPie(m_data));
    ShowPie(m_modusStatus, ModusStatusPie(m_data));
}

void TMaskDataForm::ShowOee()
{
    const QLocale norwegian(QLocale::NorwegianBokmal);
    // Turns a fraction into a percentage with one decimal, so 0.8734 gives "87,3 %"; a figure with
    // no value gives a dash.
    const auto share = [&norwegian](const std::optional<double> &value) {
        return value ? norwegian.toString(*value * 100, 'f', 1) + QStringLiteral(" %") : QStringLiteral("–");
    };
    // The latest day first, each day above its shifts.
    std::vector<const OeeFigures *> rows;
    // Reverse iteration puts the last stored day at the top. Each day scans every shift, so a
    // shift whose day has no day row is not shown.
    for (auto day = m_data.oee.days.crbegin(); day != m_data.oee.days.crend(); ++day) {
        rows.push_back(&*day);
        for (const OeeFigures &shift : m_data.oee.shifts)
            if (shift.day == day->day)
                rows.push_back(&shift);
    }
    m_oee->setRowCount(int(rows.size()));
    for (int row = 0; row < int(rows.size()); ++row) {
        const OeeFigures &figures = *rows[size_t(row)];
        const QStringList cells = {figures.day.toString(DateFormat), figures.label, QString::number(figures.parts),
                                   QString::number(figures.goodParts), share(figures.Availability()),
                                   share(figures.Performance()), share(figures.Quality()), share(figures.Oee())};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // Day totals are told from shift rows by their label and drawn in bold.
            if (figures.label == DayLabel) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            // setItem takes ownership of the item and deletes the one that was there before.
            m_oee->setItem(row, column, item);
        }
    }
}

void TMaskDataForm::ShowPie(QChartView *view, const Pie &pie)
{
    QChart *chart = view->chart();
    // removeAllSeries deletes the old series, and with them its slices and their hover
    // connections.
    chart->removeAllSeries();
    auto *series = new QPieSeries(chart);
    // A small pie leaves room around it for the labels of its slices.
    series->setPieSize(0.45);
    QFont labelFont = view->font();
    labelFont.setPointSizeF(labelFont.pointSizeF() * 0.85);
    for (const PieSlice &slice : pie) {
        QPieSlice *shown = series->append(SliceText(slice), slice.hours);
        shown->setLabelFont(labelFont);
        shown->setLabelVisible(true);
        // A long label is cut at the edge of the chart; the pointer shows all of it.
        connect(shown, &QPieSlice::hovered, view, [view, text = shown->label()](bool entered) {
            QToolTip::showText(QCursor::pos(), entered ? text : QString(), view);
        });
    }
    chart->addSeries(series);
}

// A new operating mode resets the description to VisAlle before box 2 is refilled; Filter2CloseUp
// then reads what box 2 actually shows and redraws the specification pie. The operating mode pie
// does not depend on the filter and stays as it is.
void TMaskDataForm::Filter1CloseUp()
{
    m_filter.driftsstatus = m_filter1->currentText();
    m_filter.beskrivelse = VisAlle;
    ShowFilter2();
    ShowPie(m_beskrivelse, BeskrivelsePie(m_data, m_filter));
    Filter2CloseUp();
}

void TMaskDataForm::Filter2CloseUp()
{
    m_filter.beskrivelse = m_filter2->currentText();
    ShowPie(m_spesifikasjon, SpesifikasjonPie(m_data, m_filter));
}

// Falls back to the home folder when no Documents folder exists. Machine 3 gives "Maskindata M3
// <from> - <to>.xlsx" with ISO yyyy-MM-dd dates, and machine 0 gives "alle" in place of M3.
QString TMaskDataForm::ProposedExportFile() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString machine = m_machine > 0 ? QStringLiteral("M") + QString::number(m_machine) : QStringLiteral("alle");
    return folder + QStringLiteral("/Maskindata ") + machine + ' ' + m_fra->date().toString(Qt::ISODate)
           + QStringLiteral(" - ") + m_til->date().toString(Qt::ISODate) + QStringLiteral(".xlsx");
}

void TMaskDataForm::TilExcelClick()
{
    if (!m_database)
        return;
    Prompt where;
    where.kind = PromptKind::SaveFile;
    where.caption = QStringLiteral("Til Excel");
    where.defaultText = ProposedExportFile();
    where.filter = QStringLiteral("Excel-arbeidsbok (*.xlsx)");
    const Answer chosen = Operator().Ask(where, this);
    if (!chosen.Accepted() || chosen.text.isEmpty())
        return;
    QString file = chosen.text;
    // The test ignores case, so a name already ending in ".XLSX" is kept as chosen.
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xlsx");
    QString error;
    bool written = false;
    {
        CursorOverride wait(Qt::WaitCursor);
        // The export reads the database itself for the current Period rather than using m_data, so
        // it follows the date editors even if Oppdater was not pressed.
        written = ExportMachineData(m_database->InternBase, Period(), m_oeeSettings, file, error);
    }
    if (!written) {
        ShowMessageBox(QStringLiteral("Til Excel"), QStringLiteral("Eksporten feilet:\n") + error, this);
        return;
    }
    const int opened = LaunchFile(file, QString(), QString(), WindowMode::Normal);
    // A result of 32 or less counts as failure to open the file; the workbook is already saved,
    // and the message says where and includes ShellErrorText for the code.
    if (opened <= 32)
        ShowMessageBox(QStringLiteral("Til Excel"),
                       QStringLiteral("Maskindata er lagret i\n") + file
                           + QStringLiteral("\n\nFant ikke noe program som kan åpne regnearket (")
                           + ShellErrorText(opened) + ')',
                       this);
}

void TMaskDataForm::AvsluttClick()
{
    close();
}

TMaskDataForm *MaskDataForm()
{
    // Null when no window has been constructed or the registered one was destroyed.
    return instance;
}

} // namespace zelt
