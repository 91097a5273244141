/*
 * A dialog for one station of the cell: FormShow reads the station through the reader handed to
 * SetCell and the pallet's row in the Palett table, then fills a status box and the fields below
 * it. StatusChange enables and clears the fields the chosen status allows, and LagreClick checks
 * them, writes the station's state, places the pallet through the pallet query and updates the
 * Palett row. SetCell must come before OpenForStation or PrepareForStation, which set the
 * station's tag and fill the dialog. The pallet number is shown in the control's numbering and
 * stored in the database's, converted by ToControlPallet and ToDatabasePallet. The two file
 * buttons attach an NC program read from disk to the pallet row or show the one it holds.
 */
#include "Palett.h"

#include "BufferDB.h"
#include "Common.h"
#include "DBUtil.h"
#include "FileUtil.h"
#include "Operator.h"
#include "PalettDB.h"
#include "PalettNr.h"
#include "SqlDialect.h"
#include "ToolScan.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelt {

namespace {

// Caption of every message box LagreClick raises through Fail.
const QString SaveCaption = QStringLiteral("Lagre palettinnhold");

// Puts a caption and its field in one grid row and returns the label, which the caller keeps so
// StatusChange can grey it out together with the field. The label takes the field's parent, so the
// field must already have one.
QLabel *AddRow(QGridLayout *grid, int row, const QString &caption, QWidget *field)
{
    auto *label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    return label;
}

} // namespace

TPalettForm::TPalettForm(TDBModule &database, QWidget *parent) : QDialog(parent), m_database(database)
{
    setObjectName(QStringLiteral("PalettForm"));
    BuildControls();
}

void TPalettForm::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Combo index i holds display state i+1: FormShow selects state-1 and LagreClick adds 1 back,
    // so the loop's order from DisplayStationOff to DisplayMachiningAborted fixes that mapping.
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("Status"));
    for (int state = DisplayStationOff; state <= DisplayMachiningAborted; ++state)
        m_status->addItem(PalletDisplayText(state));
    // A change of status by the user re-applies the enabling rule at once; FormShow blocks this
    // signal while it fills the box.
    connect(m_status, &QComboBox::currentIndexChanged, this, [this] { StatusChange(); });
    auto field = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    m_palett = field("Palett");
    m_fikstur = field("Fikstur");
    m_individ = field("Individ");
    m_serieNr = field("SerieNr");
    m_prioritet = new QComboBox(this);
    m_prioritet->setObjectName(QStringLiteral("Prioritet"));
    // The index is the Prioritet value stored in the Palett row: 0 Haster, 1 Vanlig, 2
    // Uprioritert.
    m_prioritet->addItems({QStringLiteral("Haster"), QStringLiteral("Vanlig"), QStringLiteral("Uprioritert")});
    AddRow(grid, 0, QStringLiteral("Status:"), m_status);
    m_palettTekst = AddRow(grid, 1, QStringLiteral("Palett:"), m_palett);
    m_fiksturTekst = AddRow(grid, 2, QStringLiteral("Fiksturnr.:"), m_fikstur);
    m_individTekst = AddRow(grid, 3, QStringLiteral("Fiksturindivid:"), m_individ);
    m_serieNrTekst = AddRow(grid, 4, QStringLiteral("Serienr:"), m_serieNr);
    m_prioritetTekst = AddRow(grid, 5, QStringLiteral("Prioritet:"), m_prioritet);
    grid->setColumnMinimumWidth(1, 220);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    // Every button but Avslutt runs a member handler; autoDefault is off so that Enter in a line
    // edit does not click one of them, Lagre included.
    auto button = [this, buttons](const char *name, const QString &text, void (TPalettForm::*handler)()) {
        auto *push = new QPushButton(text, this);
        push->setObjectName(QString::fromLatin1(name));
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(push);
    };
    button("VelgFil", QStringLiteral("Velg fil"), &TPalettForm::VelgFilClick);
    button("VisFil", QStringLiteral("Vis fil"), &TPalettForm::VisFilClick);
    button("Lagre", QStringLiteral("Lagre"), &TPalettForm::LagreClick);
    auto *avslutt = new QPushButton(QStringLiteral("Avslutt"), this);
    avslutt->setObjectName(QStringLiteral("Avslutt"));
    avslutt->setAutoDefault(false);
    // Avslutt rejects, so OpenForStation returns QDialog::Rejected; only LagreClick accepts.
    connect(avslutt, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(avslutt);
    layout->addLayout(buttons);
}

// Stores the machine number, the offset added to a tag to get the station number, the two queries
// and the reader; the queries and the reader may be null, and every use of them checks first.
void TPalettForm::SetCell(int machine, int stationOffset, Query *palletQuery, Query *stationQuery, StationReader reader)
{
    m_machine = machine;
    m_stationOffset = stationOffset;
    m_palletQuery = palletQuery;
    m_stationQuery = stationQuery;
    m_reader = std::move(reader);
}

int TPalettForm::OpenForStation(int tag, const QString &caption)
{
    PrepareForStation(tag, caption);
    return exec();
}

void TPalettForm::PrepareForStation(int tag, const QString &caption)
{
    // Set before FormShow, because the reader is called with this tag.
    m_tag = tag;
    setWindowTitle(caption);
    FormShow();
}

void TPalettForm::FormShow()
{
    // Without a reader, the default read finds no pallet and no active station; true is passed as
    // closeAfter.
    const StationDialogRead read = m_reader ? m_reader(m_tag, true) : StationDialogRead{};
    // When no pallet row was found, pallet, fixture and status fall to 0, and fixture 0 skips the
    // Palett lookup below.
    const int pallet = read.palletFound ? read.pallet : 0;
    const int fixture = read.palletFound ? read.fixture : 0;
    const int status = read.palletFound ? read.status : 0;
    // Whether the station is active, whether a pallet stands there, its fixture and its status
    // decide which display state the box opens on.
    const int state = PalletDisplayState(read.active, read.palletFound, fixture, status);
    {
        // The blocker keeps StatusChange from running on this half-filled dialog; it runs once,
        // explicitly, at the end, after every field holds its value.
        const QSignalBlocker quiet(m_status);
        m_status->setCurrentIndex(state - 1);
    }
    m_palett->setText(QString::number(ToControlPallet(pallet)));
    m_fikstur->setText(QString::number(fixture));
    if (fixture < 1) {
        m_individ->clear();
        m_serieNr->clear();
        m_prioritet->setCurrentIndex(-1);
    } else {
        // The Palett row is looked up by the database number read from the station, not by the
        // converted number shown in the field.
        const QString where = QStringLiteral(" From Palett Where Palett = ") + QString::number(pallet);
        m_individ->setText(m_database.SelectText(QStringLiteral("Select Individ") + where));
        m_serieNr->setText(m_database.SelectText(QStringLiteral("Select SerieNr") + where));
        const int priority = m_database.SelectInt(QStringLiteral("Select Prioritet") + where);
        // A stored priority outside 0 to 2 leaves no entry selected: e.g. 3 gives index -1.
        m_prioritet->setCurrentIndex(priority >= 0 && priority <= 2 ? priority : -1);
    }
    // Clears whatever the chosen state does not allow, so a field just filled from the database
    // may be emptied again here.
    StatusChange();
}

void TPalettForm::StatusChange()
{
    // Each field opens at a threshold of the box's index: e.g. index 3 enables only the pallet
    // field and clears fixture, individual, serial number and priority; index 5 is the only one
    // that enables priority.
    const int index = m_status->currentIndex();
    auto enable = [](QWidget *field, QLabel *caption, bool on) {
        field->setEnabled(on);
        caption->setEnabled(on);
        // Disabled fields are emptied, so LagreClick's checks and writes see nothing left over
        // from an earlier state.
        if (!on) {
            if (auto *edit = qobject_cast<QLineEdit *>(field))
                edit->clear();
            else if (auto *box = qobject_cast<QComboBox *>(field))
                box->setCurrentIndex(-1);
        }
    };
    enable(m_palett, m_palettTekst, index >= 2);
    enable(m_fikstur, m_fiksturTekst, index >= 4);
    enable(m_individ, m_individTekst, index >= 4);
    enable(m_serieNr, m_serieNrTekst, index >= 5);
    enable(m_prioritet, m_prioritetTekst, index == 5);
}

bool TPalettForm::Fail(const QString &text)
{
    ShowMessageBox(SaveCaption, text, this);
    return false;
}

void TPalettForm::LagreClick()
{
    // chosen is the display state, index plus 1. The three checks are cumulative: a state past a
    // higher threshold also needs every field of the lower ones.
    const int chosen = m_status->currentIndex() + 1;
    if (chosen > DisplayPalletBlocked && m_palett->text().isEmpty()) {
        Fail(QStringLiteral("Palettnummer mangler. Se Palettstatus for ledige nummer."));
        return;
    }
    if (chosen > DisplayPalletEmpty && (m_fikstur->text().isEmpty() || m_individ->text().isEmpty())) {
        Fail(QStringLiteral("Fikstur-data mangler"));
        return;
    }
    if (chosen > DisplayPartReady && m_serieNr->text().isEmpty()) {
        Fail(QStringLiteral("Serienummer mangler"));
        return;
    }
    // The number is typed in the control's numbering; it is checked there and only then converted
    // for the database.
    int pallet = DigitsToInt(m_palett->text());
    if (!IsValidPallet(true, pallet)) {
        Fail(QStringLiteral("Palettnummeret er ugyldig for denne maskinen"));
        return;
    }
    pallet = ToDatabasePallet(pallet);
    int fixture = DigitsToInt(m_fikstur->text());
    // The station's state is written before the early return below, so switching a station off
    // still records it as inactive.
    const int station = m_stationOffset + m_tag;
    if (m_stationQuery)
        SetBufferState(*m_stationQuery, station, chosen > DisplayStationOff, -1);
    // Switching a station off says nothing about what stands on it: the emptied
    // fields must not send its pallet to storage or clear its fixture.
    if (chosen == DisplayStationOff) {
        accept();
        return;
    }
    // States past the three special ones map onto the Palett status by subtracting 5: e.g. index 5
    // gives chosen 6 and status 1, the value the pallet grid shows as Klar for maskinering and
    // lists in run order.
    int status = chosen - 5;
    if (chosen == DisplayNoPallet) {
        pallet = 0;
        fixture = 0;
        status = 0;
    } else if (chosen == DisplayPalletBlocked) {
        fixture = 0;
        // A blocked pallet keeps its number but is stored with status -1, which the pallet grid
        // shows as Sperret.
        status = -1;
    } else if (chosen == DisplayPalletEmpty) {
        fixture = 0;
        status = 0;
    }
    if (m_palletQuery) {
        bool number = false;
        // An Individ that is empty or not a whole number is placed as 0.
        int individual = m_individ->text().toInt(&number);
        if (!number)
            individual = 0;
        PlacePallet(*m_palletQuery, station, pallet, status, individual, fixture);
    }
    const QString where = QStringLiteral(" Where Palett = ") + QString::number(pallet);
    if (fixture > 0) {
        // The serial number is quoted as text; every other value put into these statements is a
        // number.
        m_database.Execute(QStringLiteral("Update Palett Set SerieNr = ") + SqlQuote(m_serieNr->text()) + where);
        // abs maps an empty priority box (-1) to 1, Vanlig; indexes 0 to 2 are stored as they
        // stand.
        m_database.Execute(QStringLiteral("Update Palett Set Prioritet = %1").arg(std::abs(m_prioritet->currentIndex())) + where);
    } else if (pallet > 0) {
        // A pallet left with no fixture loses its individual, serial number and priority, and
        // takes the status computed above.
        m_database.Execute(QStringLiteral("Update Palett Set Individ = NULL, SerieNr = NULL, Prioritet = NULL, Status = %1").arg(status) + where);
    }
    if (m_machine > 0 && pallet > 0)
        m_database.Execute(QStringLiteral("Update Palett Set MaskNo = %1").arg(m_machine) + where);
    // A pallet with status 0 or below has its order, operation, material and program removed.
    if (status <= 0 && pallet > 0)
        m_database.Execute(QStringLiteral("Update Palett Set Ordre = NULL, Operasjon = NULL, Material = NULL, Fil = NULL") + where);
    accept();
}

int TPalettForm::PalletFieldNumber() const
{
    // Reads the pallet field in the control's numbering; callers convert it with ToDatabasePallet.
    return DigitsToInt(m_palett->text());
}

bool TPalettForm::CheckPalletField()
{
    if (PalletFieldNumber() > 0)
        return true;
    ShowMessageBox(QStringLiteral("Palettnummer"), QStringLiteral("Oppgi palettnummer først!"), this);
    return false;
}

void TPalettForm::VelgFilClick()
{
    if (!CheckPalletField())
        return;
    Prompt prompt;
    prompt.kind = PromptKind::OpenFile;
    prompt.caption = QStringLiteral("Velg fil");
    // The operator picks a file; a cancelled or empty answer leaves everything unchanged.
    const Answer answer = Operator().Ask(prompt, this);
    if (!answer.Accepted() || answer.text.isEmpty())
        return;
    const int pallet = ToDatabasePallet(PalletFieldNumber());
    QString text;
    if (!ReadTextFile(answer.text, text)) {
        ShowMessageBox(QStringLiteral("Velg fil"), QStringLiteral("Kan ikke lese filen ") + answer.text, this);
        return;
    }
    const QStringList lines = ProgramLines(text);
    // Side stays 1 when the pallet row cannot be found, and the tool registration below still runs
    // with it.
    int side = 1;
    // The query is opened only if it is not already, and it is closed below whether or not the row
    // was found.
    if (m_palletQuery && (m_palletQuery->IsOpen() || m_palletQuery->Open()) && m_palletQuery->Locate(QStringLiteral("Palett"), pallet)) {
        QString program;
        // Every line, the last included, ends in CR LF in the stored program.
        for (const QString &line : lines)
            program += line + QStringLiteral("\r\n");
        // A Side of 0 or less is taken as 1.
        side = std::max(1, m_palletQuery->FieldInt(QStringLiteral("Side")));
        m_palletQuery->Edit();
        // The stored file name drops the folder and the last suffix: e.g. /nc/P12.v2.nc gives
        // P12.v2.
        m_palletQuery->SetField(QStringLiteral("FilNavn"), QFileInfo(answer.text).completeBaseName());
        m_palletQuery->SetField(QStringLiteral("Fil"), program);
        m_palletQuery->Post();
        // Runs after Post because it copies the name and program from the Palett row just written
        // into the AlternativeMaskiner rows of the same pallet and side.
        m_database.Execute(QStringLiteral("Update AlternativeMaskiner Set Filnavn = P.Filnavn, Fil = P.Fil From (Select FilNavn, Fil From Palett Where Palett = %1) P Where Palett = %1 And Side = %2")
                               .arg(pallet)
                               .arg(side));
    }
    if (m_palletQuery)
        m_palletQuery->Close();
    // The program's tools are registered for the pallet and side even when the pallet row was not
    // found.
    RegisterProgramTools(m_database, lines, pallet, side, 0, m_machine);
}

void TPalettForm::VisFilClick()
{
    if (!CheckPalletField() || !m_palletQuery)
        return;
    // The program is read by database number; the viewer gets whether it was found, its file name
    // and its text.
    const PalletProgram program = ReadPalletProgram(*m_palletQuery, ToDatabasePallet(PalletFieldNumber()));
    if (m_fileViewer)
        m_fileViewer(program.found, program.filNavn, program.fil);
}

} // namespace zelt
