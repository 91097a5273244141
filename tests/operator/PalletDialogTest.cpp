// The pallet dialog, the pallet grid and the storage overview as the main window hands
// them their cell, over a fresh cell database of each engine.
#include "CellTestbed.h"

#include "DbGrid.h"
#include "Lager.h"
#include "Oppstart.h"
#include "Palett.h"
#include "PalettNr.h"
#include "PalettB.h"
#include "QueryModel.h"
#include "TestDatabase.h"
#include "TornellU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Each test calls Start itself instead of relying on SetUp, so it can pick the station offset and
// the pallet offset before the cell rows go in; the testbed is not shown until Open or the test
// asks for it.
class PalletDialogTest : public ::testing::TestWithParam<SqlEngine>
{
protected:
    // The pallet offset is written as the Program/PalettOfs setting before AddCellRows and before
    // the windows are shown. With offset 10, the dialog's pallet "P3" is stored as pallet 13 in
    // the test below.
    void Start(int offset = 0, int palletOffset = 0)
    {
        CellTestbed::Options options;
        options.stationOffset = offset;
        m_bed = std::make_unique<CellTestbed>(GetParam(), options);
        m_bed->SetSetting("Program", "PalettOfs", QString::number(palletOffset));
        m_bed->AddCellRows();
    }
    // BufferNaa and BufferTil both get the station, so the pallet stands there and is not on its
    // way anywhere. Every row gets machine 7, order '4711', serial 'SN1' and priority 2. The
    // status is the raw database value: 1 shows in the dialog as "Del klar for maskinering".
    void Pallet(int pallet, int station, int fixture, int individual, int status)
    {
        m_bed->Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Fikstur, Individ, Status, MaskNo, Ordre, SerieNr, Prioritet) "
                                  "Values (%1, %2, %2, %3, %4, %5, 7, '4711', 'SN1', 2)")
                       .arg(pallet)
                       .arg(station)
                       .arg(fixture)
                       .arg(individual)
                       .arg(status));
    }
    // The windows are shown only on the first call, so a test can Open several times within one
    // testbed. Clearing the operator messages after PrepareForStation means a later WasShown or
    // Count sees only what happened after opening.
    TPalettForm &Open(int tag)
    {
        if (!m_bed->Started())
            m_bed->Show();
        TPalettForm &dialog = m_bed->Windows().PalletDialog();
        dialog.PrepareForStation(tag, QStringLiteral("Palettinformasjon for test"));
        m_bed->Op().Clear();
        return dialog;
    }
    // The field is looked up by its object name under the pallet dialog; a misspelt name gives a
    // null pointer that the callers dereference.
    template <class T>
    T *Field(const char *name)
    {
        return m_bed->Windows().PalletDialog().findChild<T *>(QString::fromLatin1(name));
    }
    QLineEdit *Edit(const char *name) { return Field<QLineEdit>(name); }
    QComboBox *StatusBox() { return Field<QComboBox>("Status"); }
    // The status box lists the display states from 1 upward, so display state 1 is index 0. In
    // these tests 1 switches the station off, 2 is "Ingen palett" and 6 stores status 1.
    void Choose(int displayState) { StatusBox()->setCurrentIndex(displayState - 1); }
    // The save handler is called directly rather than through a button click.
    void Save() { m_bed->Windows().PalletDialog().LagreClick(); }

    std::unique_ptr<CellTestbed> m_bed;
};

TEST_P(PalletDialogTest, AnEmptyStationShowsNoPalletWithOnlyTheStatusBoxEnabled)
{
    Start();
    Open(2);
    EXPECT_EQ(StatusBox()->currentText(), QStringLiteral("Ingen palett"));
    EXPECT_TRUE(StatusBox()->isEnabled());
    // The four line edits are checked together; the priority field is a combo box and is checked
    // on its own below.
    for (const char *name : {"Palett", "Fikstur", "Individ", "SerieNr"})
        EXPECT_FALSE(Edit(name)->isEnabled()) << name;
    EXPECT_FALSE(Field<QComboBox>("Prioritet")->isEnabled());
}

TEST_P(PalletDialogTest, TheStatusBoxEnablesItsFields)
{
    Start();
    // Pallet 4 stands on station 2 with fixture 12, individual 3 and status 1.
    Pallet(4, 2, 12, 3, 1);
    Open(2);
    EXPECT_EQ(StatusBox()->currentText(), QStringLiteral("Del klar for maskinering"));
    EXPECT_EQ(Edit("Palett")->text(), QStringLiteral("4"));
    EXPECT_EQ(Edit("Individ")->text(), QStringLiteral("3"));
    EXPECT_EQ(Edit("SerieNr")->text(), QStringLiteral("SN1"));
    // The stored priority 2 shows as "Uprioritert".
    EXPECT_EQ(Field<QComboBox>("Prioritet")->currentText(), QStringLiteral("Uprioritert"));
    for (const char *name : {"Palett", "Fikstur", "Individ", "SerieNr"})
        EXPECT_TRUE(Edit(name)->isEnabled()) << name;
    EXPECT_TRUE(Field<QComboBox>("Prioritet")->isEnabled());
    // Display state 7 disables the priority and clears its choice to index -1, but leaves the
    // serial number editable.
    Choose(7);
    EXPECT_FALSE(Field<QComboBox>("Prioritet")->isEnabled());
    EXPECT_EQ(Field<QComboBox>("Prioritet")->currentIndex(), -1);
    EXPECT_TRUE(Edit("SerieNr")->isEnabled());
    // Display state 4 disables the serial number, and disabling also empties the text that was
    // loaded from the row.
    Choose(4);
    EXPECT_TRUE(Edit("SerieNr")->text().isEmpty()) << "a disabled field is emptied";
}

// Each case fills the dialog, saves, and must get its own message under "Lagre palettinnhold"
// while the Palett table stays empty.
TEST_P(PalletDialogTest, ChecksOfTheSave)
{
    // state is the display state given to Choose; the four strings are typed into the fields as
    // they stand, an empty string leaving the field blank; message is the text the save must show.
    struct Case
    {
        int state;
        const char *pallet;
        const char *fixture;
        const char *individual;
        const char *serial;
        const char *message;
    };
    // Pallet offset 10 holds for every case; the pallet number "120" is refused with it.
    Start(0, 10);
    const Case cases[] = {
        {4, "", "", "", "", "Palettnummer mangler. Se Palettstatus for ledige nummer."},
        {5, "3", "", "1", "", "Fikstur-data mangler"},
        {8, "3", "12", "1", "", "Serienummer mangler"},
        {6, "120", "12", "1", "S", "Palettnummeret er ugyldig for denne maskinen"},
    };
    for (const Case &c : cases) {
        // Opening again for each case resets the dialog for the station and clears the recorded
        // messages, so WasShown looks at one case's save only.
        Open(2);
        Choose(c.state);
        Edit("Palett")->setText(QString::fromLatin1(c.pallet));
        Edit("Fikstur")->setText(QString::fromLatin1(c.fixture));
        Edit("Individ")->setText(QString::fromLatin1(c.individual));
        Edit("SerieNr")->setText(QString::fromLatin1(c.serial));
        Save();
        EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Lagre palettinnhold"), QString::fromUtf8(c.message))) << c.message;
        // The table starts empty, so a count of zero after each case shows that no refused save
        // wrote a row.
        EXPECT_EQ(m_bed->Int("Select Count(*) From Palett"), 0) << c.message;
    }
}

TEST_P(PalletDialogTest, APalletIsStoredUnderTheDatabaseNumber)
{
    Start(0, 10);
    Open(2);
    Choose(6);
    // The number is typed with a letter in front; with the offset of 10 from Start, "P3" is looked
    // for as pallet 13 below.
    Edit("Palett")->setText(QStringLiteral("P3"));
    Edit("Fikstur")->setText(QStringLiteral("12"));
    Edit("Individ")->setText(QStringLiteral("4"));
    Edit("SerieNr")->setText(QStringLiteral("SN-7'B"));
    // Priority index 0 is stored as Prioritet 0.
    Field<QComboBox>("Prioritet")->setCurrentIndex(0);
    Save();
    // A save that passes all checks shows no message at all.
    EXPECT_EQ(m_bed->Op().Count(), 0);
    EXPECT_EQ(m_bed->Int("Select BufferNaa From Palett Where Palett = 13"), 2);
    EXPECT_EQ(m_bed->Int("Select Status From Palett Where Palett = 13"), 1);
    EXPECT_EQ(m_bed->Int("Select Fikstur From Palett Where Palett = 13"), 12);
    EXPECT_EQ(m_bed->Int("Select Individ From Palett Where Palett = 13"), 4);
    EXPECT_EQ(m_bed->Int("Select Prioritet From Palett Where Palett = 13"), 0);
    // No field holds the machine; the stored 7 is the cell's machine.
    EXPECT_EQ(m_bed->Int("Select MaskNo From Palett Where Palett = 13"), 7);
    EXPECT_EQ(m_bed->Text("Select SerieNr From Palett Where Palett = 13"), QStringLiteral("SN-7'B"))
        << "the serial number goes in as typed, quote and all";
}

// "Ingen palett" keeps the pallet's row but sends it to storage (station 0) with no fixture and
// status 0, and the station itself stays active.
TEST_P(PalletDialogTest, NoPalletSendsThePalletToStorageAndKeepsTheStationActive)
{
    Start();
    Pallet(4, 2, 12, 3, 1);
    Open(2);
    Choose(2);
    Save();
    EXPECT_EQ(m_bed->Int("Select BufferNaa From Palett Where Palett = 4"), 0);
    EXPECT_EQ(m_bed->Int("Select Fikstur From Palett Where Palett = 4"), 0);
    EXPECT_EQ(m_bed->Int("Select Status From Palett Where Palett = 4"), 0);
    EXPECT_EQ(m_bed->Int("Select Aktiv From Buffer Where Buffer = 2"), 1);
}

// Switching a station off says nothing about the pallet on it.
TEST_P(PalletDialogTest, DeactivatedSwitchesTheStationOffAndLeavesItsPallet)
{
    // Display state 1 switches buffer 2 off but leaves the pallet's station, fixture and order as
    // they were.
    Start();
    Pallet(4, 2, 12, 3, 1);
    Open(2);
    Choose(1);
    Save();
    EXPECT_EQ(m_bed->Int("Select Aktiv From Buffer Where Buffer = 2"), 0);
    EXPECT_EQ(m_bed->Int("Select BufferNaa From Palett Where Palett = 4"), 2);
    EXPECT_EQ(m_bed->Int("Select Fikstur From Palett Where Palett = 4"), 12);
    EXPECT_EQ(m_bed->Text("Select Ordre From Palett Where Palett = 4"), QStringLiteral("4711"));
    // The station is redrawn on purpose so that the picture is read from the saved state: it shows
    // the station as off and hides the pallet number.
    m_bed->Windows().Main().RedrawStation(2, true);
    EXPECT_EQ(m_bed->Windows().Main().Picture()->Station(2)->ShownState(), DisplayStationOff);
    EXPECT_FALSE(m_bed->Windows().Main().Picture()->PalletNumber(2)->isVisible());
}

// "Velg fil" gives the pallet its program, copies it to the routing of the pallet's side
// and registers its tools; "Vis fil" shows it.
TEST_P(PalletDialogTest, AChosenProgramGoesToThePalletItsRoutingAndTheViewer)
{
    Start();
    Pallet(4, 2, 12, 3, 1);
    // Side 2 makes the program go to the side 2 routing row and leaves the side 1 row alone.
    m_bed->Run("Update Palett Set Side = 2 Where Palett = 4");
    m_bed->Run("Insert Into AlternativeMaskiner (Palett, Side, Nummer, MaskNo) Values (4, 1, 1, 7)");
    m_bed->Run("Insert Into AlternativeMaskiner (Palett, Side, Nummer, MaskNo) Values (4, 2, 1, 7)");
    // The program is written with bare line feeds; it is stored with carriage return and line
    // feed, as the expected text below shows.
    const QString file = m_bed->Folder() + QStringLiteral("/PRG4.MPF");
    QFile program(file);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("T3 M6\nN20 M30\n");
    program.close();

    Open(2);
    // With the pallet number emptied, choosing a file is refused with a prompt to give the number
    // first.
    Edit("Palett")->setText(QString());
    m_bed->Windows().PalletDialog().VelgFilClick();
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Palettnummer"), QStringLiteral("Oppgi palettnummer først!")));

    Open(2);
    // The queued text answers the file prompt with the program's path.
    m_bed->Op().QueueText(file);
    m_bed->Windows().PalletDialog().VelgFilClick();
    const QString stored = QStringLiteral("T3 M6\r\nN20 M30\r\n");
    // The stored name is the file's base name, without folder or extension.
    EXPECT_EQ(m_bed->Text("Select FilNavn From Palett Where Palett = 4"), QStringLiteral("PRG4"));
    EXPECT_EQ(m_bed->Text("Select Fil From Palett Where Palett = 4"), stored);
    EXPECT_EQ(m_bed->Text("Select Filnavn From AlternativeMaskiner Where Palett = 4 And Side = 2"), QStringLiteral("PRG4"));
    EXPECT_EQ(m_bed->Text("Select Fil From AlternativeMaskiner Where Palett = 4 And Side = 2"), stored);
    EXPECT_EQ(m_bed->Text("Select Filnavn From AlternativeMaskiner Where Palett = 4 And Side = 1"), QString()) << "another side keeps its program";
    // The program's T3 registers tool 3 for pallet 4, side 2, machine 7.
    EXPECT_EQ(m_bed->Int("Select Count(*) From PalettTools Where Palett = 4 And Side = 2 And MaskNo = 7 And TNo = 3"), 1);

    m_bed->Op().Clear();
    m_bed->Windows().PalletDialog().VisFilClick();
    // Showing the file gives exactly one message, captioned with the program name and holding the
    // text with line feeds again.
    ASSERT_EQ(m_bed->Op().Count(), 1);
    EXPECT_EQ(m_bed->Op().Last().caption, QStringLiteral("PRG4"));
    EXPECT_TRUE(m_bed->Op().Last().text.startsWith(QStringLiteral("T3 M6\nN20 M30"))) << m_bed->Op().Last().text.toStdString();
}

TEST_P(PalletDialogTest, TheGridShowsStationsAndStatusAsTexts)
{
    // Station offset 20 puts the cell's four stations at 21 to 24; pallet 4 stands on 22, and
    // pallet 150 is in storage with status -1 and nowhere to go.
    Start(20);
    Pallet(4, 22, 12, 3, 1);
    Pallet(150, 0, 0, 0, -1);
    m_bed->Run("Update Palett Set BufferTil = 0 Where Palett = 150");
    m_bed->Show();
    TPalettGrunndataForm &grid = m_bed->Windows().PalletGrid();
    QueryTableModel &model = grid.Model();
    // Column 1's lookup pairs each station name with its number: storage is 0, and the others are
    // the offset plus 1 to 4.
    const LookupList &stations = model.Columns().at(1).lookup;
    ASSERT_EQ(stations.size(), 5);
    const QStringList names{"Lager", "Maskinspindel", "Monteringsstasjon", "Buffer", "Palettveksler"};
    const QList<int> numbers{0, 21, 22, 23, 24};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(stations[i].first, names[i]);
        EXPECT_EQ(stations[i].second.toInt(), numbers[i]);
    }
    // The grid keeps this machine's pallets, pallets on the cell's own stations, and storage
    // pallets that are not on their way anywhere.
    EXPECT_TRUE(grid.GridSql().contains(
        QStringLiteral("Where MaskNo = 7 OR (BufferNaa > 20 AND BufferNaa <= 24) OR (BufferNaa = 0 AND BufferTil = 0)")));
    ASSERT_TRUE(model.Reload());
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Monteringsstasjon")) << "pallets in stations first";
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Lager"));
    // The status column shows texts: 1 as "Klar for maskinering", -1 as "Sperret".
    EXPECT_EQ(model.data(model.index(0, 6)).toString(), QStringLiteral("Klar for maskinering"));
    EXPECT_EQ(model.data(model.index(1, 6)).toString(), QStringLiteral("Sperret"));
    // Writing a status text through the lookup stores its number, here 3 for "Ferdig del".
    EXPECT_TRUE(model.setData(model.index(0, 6), QStringLiteral("Ferdig del")));
    EXPECT_EQ(m_bed->Int("Select Status From Palett Where Palett = 4"), 3);
    // A station name missing from the lookup is refused and the row is not written.
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("Et sted")));
    EXPECT_EQ(m_bed->Int("Select BufferNaa From Palett Where Palett = 4"), 22) << "a name not in the list changes nothing";

    // The check box is set first and the click handler called after it, so the handler reads the
    // new state: only status 1, ordered by priority, latest start and pallet.
    grid.findChild<QCheckBox *>("KjoreRekkefolge")->setChecked(true);
    grid.KjoreRekkefolgeClick();
    EXPECT_TRUE(grid.GridSql().contains(QStringLiteral("Where Status = 1")));
    EXPECT_TRUE(grid.GridSql().endsWith(QStringLiteral("Order By Prioritet, SenesteStart, Palett")));
    // Pallet 4 now has status 3 and pallet 150 status -1, so the filtered grid is empty.
    EXPECT_EQ(model.rowCount(), 0) << "pallet 4 is finished now";
}

TEST_P(PalletDialogTest, ANewGridRowStartsInStorageAndWaitsForItsNumber)
{
    Start();
    m_bed->Show();
    TPalettGrunndataForm &grid = m_bed->Windows().PalletGrid();
    QueryTableModel &model = grid.Model();
    ASSERT_TRUE(model.Reload());
    // The new row shows the station as storage but writes nothing until it is posted.
    grid.Grid()->InsertRow();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Lager"));
    EXPECT_EQ(m_bed->Int("Select Count(*) From Palett"), 0);
    // The pallet number is set before posting, and the posted row stands in storage with nowhere
    // to go.
    EXPECT_TRUE(model.setData(model.index(0, 0), 17));
    grid.Grid()->PostRow();
    EXPECT_EQ(m_bed->Int("Select BufferNaa From Palett Where Palett = 17"), 0);
    EXPECT_EQ(m_bed->Int("Select BufferTil From Palett Where Palett = 17"), 0);
}

TEST_P(PalletDialogTest, TheStorageOverviewFollowsTheChosenPart)
{
    Start();
    // Both parts are in storage; 101 has priority 1 and 102 priority 0, which lists first.
    m_bed->Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Material, Operasjon, Ordre, Prioritet) Values (101, 0, 0, 'M1', '0010', 'O1', 1)");
    m_bed->Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Material, Operasjon, Ordre, Prioritet) Values (102, 0, 0, 'M2', '0020', 'O2', 0)");
    m_bed->Run("Insert Into PalettOperasjoner (Palett, Nummer, Side, Operasjon) Values (101, 1, 1, '0010')");
    m_bed->Run("Insert Into PalettOperasjoner (Palett, Nummer, Side, Operasjon) Values (101, 2, 1, '0020')");
    // Only operation 2 of pallet 101 has machines, 7 and 9.
    m_bed->Run("Insert Into AlternativeMaskiner (Palett, Nummer, Side, MaskNo) Values (101, 2, 1, 7)");
    m_bed->Run("Insert Into AlternativeMaskiner (Palett, Nummer, Side, MaskNo) Values (101, 2, 1, 9)");
    m_bed->Show();
    TLagerForm &storage = m_bed->Windows().StorageOverview();
    storage.ShowStorageOverview();
    ASSERT_EQ(storage.Parts().rowCount(), 2);
    EXPECT_EQ(storage.Parts().data(storage.Parts().index(0, 0)).toString(), QStringLiteral("M2")) << "urgent first";
    EXPECT_EQ(storage.Operations().rowCount(), 0);
    // Choosing row 1 (part M1, pallet 101) fills its two operations; the first of them has no
    // machines.
    storage.Parts().SetCurrentRow(1);
    ASSERT_EQ(storage.Operations().rowCount(), 2);
    EXPECT_EQ(storage.Machines().rowCount(), 0) << "operation 1 has no machines";
    storage.Operations().SetCurrentRow(1);
    ASSERT_EQ(storage.Machines().rowCount(), 2);
    EXPECT_EQ(storage.Machines().data(storage.Machines().index(1, 0)).toInt(), 9);

    // The queued Yes answers the delete question, which names the part's order and operation; the
    // part's routing rows go with it.
    m_bed->Op().QueueButton(IdYes);
    storage.SlettClick();
    EXPECT_TRUE(m_bed->Op().WasShown(QStringLiteral("Slett"), QStringLiteral("Slette delen med ordre O1, operasjon 0010 fra lageret?")));
    EXPECT_EQ(m_bed->Int("Select Count(*) From Palett Where Palett = 101"), 0);
    EXPECT_EQ(m_bed->Int("Select Count(*) From AlternativeMaskiner Where Palett = 101"), 0);
    EXPECT_EQ(storage.Parts().rowCount(), 1);

    // A delete the database refuses is shown, and the part stays in the list.
    m_bed->Run("Drop Table PalettTools");
    // Row 0 is now pallet 102, the only part left.
    storage.Parts().SetCurrentRow(0);
    m_bed->Op().Clear();
    m_bed->Op().QueueButton(IdYes);
    storage.SlettClick();
    // Two messages: the delete question and the database's refusal, which is not empty.
    ASSERT_EQ(m_bed->Op().Count(), 2);
    EXPECT_EQ(m_bed->Op().Last().caption, QStringLiteral("Slett"));
    EXPECT_FALSE(m_bed->Op().Last().text.isEmpty());
    EXPECT_EQ(storage.Parts().rowCount(), 1);
}

ZELT_INSTANTIATE_ENGINES(PalletDialogTest);

} // namespace
} // namespace zelt::test
