// Pallet positions, station chips, status bits, transports and the manual pallet move
// of the automation form against a real cncsim, on each database engine.

#include "AutomationFixture.h"

#include "CIMBUS_TLB.h"
#include "CellAutomation.h"
#include "CimbusU4.h"
#include "MachineAutomation.h"
#include "MachineLink.h"
#include "DBUtil.h"
#include "PalettNr.h"
#include "Routing.h"
#include "SapModul.h"
#include "SupvMask.h"
#include "Telegram.h"
#include "Util.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

namespace zelt {
namespace {

using test::AutomationTest;
using test::Nul;
using Job = MachineLink::Job;

// Checks the cell's pallet handling against a running cncsim by sending variable sets from the
// simulated control, waiting until the form has logged them, and then comparing the cell's
// reported places, the Palett table and the log. SetUp leaves pallet 5 at the mounting station
// with fixture 12/3 and status 1, and most cases start from that state. Places and DbPlaces both
// format the four stations in changer|machine|mounting|buffer order, so the cell's view and the
// database can be compared as plain strings. ManualMoveTest adds a Move wrapper around the manual
// pallet move. Both fixtures are instantiated once per database engine and share the base
// fixture's fake clock m_clock, the operator stub m_operator and the log.
class PalletPositionTest : public AutomationTest
{
protected:
    void SetUp() override
    {
        AutomationTest::SetUp();
        // An ASSERT inside the base SetUp only returns from that function, so a fatal failure
        // there has to be checked here before this fixture touches the database.
        if (HasFatalFailure())
            return;
        // The greeting placed pallet 5 at the mounting station; its chip carries 12/3.
        ASSERT_EQ(SelectInt(QStringLiteral("Select BufferNaa From Palett Where Palett = 5")), 2);
        // Status 1 and the chip data 12/3 are what the chip checks in later tests compare against,
        // for example "100|5|12|3" passing and "100|5|13|3" failing on FM=13, FDB=12.
        Run(QStringLiteral("Update Palett Set Fikstur = 12, Individ = 3, Status = 1 Where Palett = 5"));
    }

    // Sends a variable set from the control and waits until the form has taken it.
    void SendVar(const QString &set, const QString &data)
    {
        // The expected line embeds the link's active program name, so it matches only the form's
        // own receipt of this set.
        const QString line = QStringLiteral("Mottatt R_VAR_H: %1, %2/%3").arg(Link().ActiveProgramName(), set, data);
        // Occurrences are counted before sending, so the wait also succeeds when an earlier test
        // step already logged the same set with identical data.
        const qsizetype before = CountLogged(line);
        Sim(QStringLiteral("send-var %1 %2").arg(set, data));
        ASSERT_TRUE(WaitFor([&] { return CountLogged(line) > before; })) << line.toStdString();
    }

    // The lines the pallet form wrote, without the raw telegrams and status bits.
    QStringList OwnLines(qsizetype from) const
    {
        // Lines starting with "Mottatt " or "Palettransportsystemstatus" are dropped, so tests can
        // compare exactly the form's own reactions from the index from onward.
        QStringList lines;
        for (const QString &line : TextsFrom(from)) {
            if (!line.startsWith(QStringLiteral("Mottatt ")) && !line.startsWith(QStringLiteral("Palettransportsystemstatus")))
                lines.append(line);
        }
        return lines;
    }

    QString Places()
    {
        // The cell's in-memory view in the same order as DbPlaces, so that, for example, "7|5|0|9"
        // means changer 7, machine 5, mounting empty and buffer 9.
        return QStringLiteral("%1|%2|%3|%4")
            .arg(Cell().ChangerPallet())
            .arg(Cell().MachinePallet())
            .arg(Cell().MountingPallet())
            .arg(Cell().BufferPallet());
    }

    // Pallets at the cell's four stations in the database: changer|machine|mounting|buffer.
    QString DbPlaces()
    {
        const auto at = [&](int station) {
            // Station numbers are BufferNaa values. A station without a row reads as 0, as the
            // expected strings such as "7|5|0|9" show for the empty mounting station.
            return SelectInt(QStringLiteral("Select Palett From Palett Where BufferNaa = %1").arg(station));
        };
        // The database stations are 4, 1, 2 and 3, but the order printed is changer, machine,
        // mounting, buffer, which matches Places.
        return QStringLiteral("%1|%2|%3|%4").arg(at(4)).arg(at(1)).arg(at(2)).arg(at(3));
    }

    void WaitPlaces(const QString &places)
    {
        // Places is called again for the failure message, so a timeout shows the last places the
        // cell reported.
        ASSERT_TRUE(WaitFor([&] { return Places() == places; })) << Places().toStdString();
    }
};

TEST_P(PalletPositionTest, ReportedPositionsGoToTheDatabase)
{
    // The spy is attached before the set is sent so that it catches the CellChanged emitted while
    // PALPOS is handled.
    QSignalSpy changed(&Cell(), &CellAutomation::CellChanged);
    EXPECT_EQ(Places(), QStringLiteral("0|0|5|0"));
    EXPECT_TRUE(Cell().MachineEmpty());
    EXPECT_FALSE(Cell().MountingEmpty());
    EXPECT_TRUE(Cell().BufferEmpty());
    // Fields in PALPOS are changer|machine|mounting|buffer. Pallet 5 moves from the mounting
    // station into the machine, and the unknown pallets 7 and 9 appear.
    SendVar(QStringLiteral("PALPOS"), QStringLiteral("7|5|0|9"));
    EXPECT_EQ(Places(), QStringLiteral("7|5|0|9"));
    EXPECT_EQ(DbPlaces(), QStringLiteral("7|5|0|9"));
    EXPECT_FALSE(Cell().MachineEmpty());
    EXPECT_TRUE(Cell().MountingEmpty());
    EXPECT_FALSE(Cell().BufferEmpty());
    // Pallet 5 kept its data as it moved; the new numbers got rows.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Fikstur From Palett Where Palett = 5")), 12);
    // The rows for 7 and 9 are created by the position report itself and are not inserted by the
    // test.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett In (7, 9)")), 2);
    EXPECT_TRUE(Logged(QStringLiteral("Palettposisjoner mottatt fra maskin: 7|5|0|9 (Veksler|Maskin|Riggestasjon|Buffer), Fremme=0, TP=0, TT=0")));
    ASSERT_FALSE(changed.isEmpty());
    // The last CellChanged carries {true, false, false} after this report.
    EXPECT_EQ(changed.last(), (QList<QVariant>{true, false, false}));

    // PALERROR is not a position set. Its text is only logged as the interruption code.
    SendVar(QStringLiteral("PALERROR"), QStringLiteral("E17 Veksler"));
    EXPECT_TRUE(Logged(QStringLiteral("Avbruddskode: \"E17 Veksler\"")));
}

TEST_P(PalletPositionTest, MalformedOrOutOfRangePositionsAreLoggedAndIgnored)
{
    const QString before = DbPlaces();
    // The cases are, in order: too few fields, a non-number, too many fields, an empty field, and
    // three numbers outside the pallet range (100, -3 and 256).
    for (const char *data : {"1|0|5", "1|0|x|0", "1|0|5|0|9", "1||5|0", "1|0|100|0", "1|0|-3|0", "1|0|256|0"}) {
        SCOPED_TRACE(data);
        const qsizetype lines = LineCount();
        SendVar(QStringLiteral("PALPOS"), QString::fromLatin1(data));
        // Each bad set yields exactly one own line naming the raw data, and the places in memory
        // and in the database stay as SetUp left them.
        EXPECT_EQ(OwnLines(lines), QStringList{QStringLiteral("Ugyldige palettposisjoner mottatt fra maskin, ignoreres: ")
                                               + QString::fromLatin1(data)});
        EXPECT_EQ(Places(), QStringLiteral("0|0|5|0"));
        EXPECT_EQ(DbPlaces(), before);
    }
    // Even the valid-looking 1 in the changer field got no row, so a bad set is refused as a
    // whole.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett In (1, 100, 256)")), 0);

    // The range is the cell's own.
    SetPalletNumberSettings({0, 3, 9});
    SendVar(QStringLiteral("PALPOS"), QStringLiteral("0|2|5|0"));
    EXPECT_TRUE(Logged(QStringLiteral("Ugyldige palettposisjoner mottatt fra maskin, ignoreres: 0|2|5|0")));
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett = 2")), 0);
}

TEST_P(PalletPositionTest, ALostPalletOfATwoPalletCellIsPutOnTheChanger)
{
    // Only pallets 3 and 4 exist here, so a report that leaves one of them out means that pallet
    // is missing.
    SetPalletNumberSettings({0, 3, 4});
    const struct
    {
        const char *data;
        const char *places;
        bool lost;
    } cases[] = {
        {"0|3|0|0", "4|3|0|0", true},
        {"0|0|0|0", "4|0|0|0", true},  // both missing: the last of them is taken
        {"0|3|4|0", "0|3|4|0", false},
        {"4|3|0|0", "4|3|0|0", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        const qsizetype lines = LineCount();
        SendVar(QStringLiteral("PALPOS"), QString::fromLatin1(c.data));
        EXPECT_EQ(Places(), QString::fromLatin1(c.places));
        EXPECT_EQ(DbPlaces(), QString::fromLatin1(c.places));
        // The loss message is looked up among the form's own lines from this step only, so it is
        // expected exactly in the two lost cases.
        EXPECT_EQ(OwnLines(lines).contains(QStringLiteral("Palett 4 har forsvunnet i maskin, den plasseres på veksler")), c.lost);
    }
}

TEST_P(PalletPositionTest, PalletNumbersAreConvertedBothWaysWithAnOffset)
{
    // With offset 10 and range 1 to 20, the control's pallet 3 is the database's 13 and the
    // database's 15 is the control's 5.
    SetPalletNumberSettings({10, 1, 20});
    Run(QStringLiteral("Update Palett Set Palett = 15 Where Palett = 5"));
    // The sim places its pallet 3 in the machine, which the cell reports and stores as 13.
    Sim(QStringLiteral("hand-put machine 3"));
    WaitPlaces(QStringLiteral("0|13|15|0"));
    EXPECT_EQ(Places(), QStringLiteral("0|13|15|0"));
    EXPECT_EQ(DbPlaces(), QStringLiteral("0|13|15|0"));
    // No rows may be created under the control's numbers 3 and 5.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett In (3, 5)")), 0);

    // A transport names the control's number and arrives under the database's.
    Cell().StartTransport(15, 2, 3);
    EXPECT_TRUE(Logged(QStringLiteral("Sendt R_VAR_M: 13, 0, PALTRANS, ") + Nul() + QStringLiteral(", 2|3|5 (PalettTransport)")));
    ASSERT_TRUE(WaitFor([&] { return Link().JobState(Job::Transport) == JobDone; }));
    EXPECT_EQ(Places(), QStringLiteral("0|13|0|15"));
    EXPECT_FALSE(Cell().TransportInProgress());

    // A chip read names the control's number.
    const StationReading reading = Cell().ReadStationData(3);
    EXPECT_TRUE(reading.ok);
    EXPECT_EQ(reading.pallet, 15);
    EXPECT_TRUE(Logged(QStringLiteral("Palettstasjondata lest: Buffer=3, Palett=15, Fikstur=12, Individ=3, Feedback=1")));

    // And the positions pushed to the control are the control's.
    ASSERT_TRUE(Cell().SetMachinePallets(-1, 15, 0, 13));
    EXPECT_TRUE(Logged(QStringLiteral("Sendt R_VAR_M: 4, 0, PALDATA, ") + Nul() + QStringLiteral(", 0|3|5|-1|-1|-1|-1")));
}

TEST_P(PalletPositionTest, ATransportToTheMachineArrivesAtTheChanger)
{
    // Station 1 is the machine, but TransportTarget reports the changer, because a transport into
    // the machine ends at the changer.
    Cell().StartTransport(5, 2, 1);
    EXPECT_EQ(Cell().TransportPallet(), 5);
    EXPECT_EQ(Cell().TransportTarget(), StationChanger);
    EXPECT_TRUE(Cell().TransportInProgress());
    // The job is only waiting right after the request; it is done once the control reports the
    // pallet as having arrived.
    EXPECT_EQ(Link().JobState(Job::Transport), JobWaiting);
    ASSERT_TRUE(WaitFor([&] { return Link().JobState(Job::Transport) == JobDone; }));
    EXPECT_FALSE(Cell().TransportInProgress());
    EXPECT_EQ(Cell().TransportTarget(), 0);
    // The expected log runs from the request, through the in-transit report with Fremme=0 and the
    // arrival with Fremme=1, to the chip read and the passed check.
    EXPECT_TRUE(InOrder({QStringLiteral("Sendt R_VAR_M: 13, 0, PALTRANS, ") + Nul() + QStringLiteral(", 2|1|5 (PalettTransport)"),
                         QStringLiteral("Palettposisjoner mottatt fra maskin: 0|0|0|0 (Veksler|Maskin|Riggestasjon|Buffer), Fremme=0, TP=5, TT=100"),
                         QStringLiteral("Palettposisjoner mottatt fra maskin: 5|0|0|0 (Veksler|Maskin|Riggestasjon|Buffer), Fremme=1, TP=5, TT=100"),
                         QStringLiteral("Palettstasjondata lest: Buffer=100, Palett=5, Fikstur=12, Individ=3, Feedback=0"),
                         QStringLiteral("Palett og fikstur kontrollert OK, Fikstur=12, Individ=3")}));
    EXPECT_EQ(DbPlaces(), QStringLiteral("5|0|0|0"));
    // After the arrival the database has pallet 5 on the changer, and the changer reports that it
    // is ready for loading.
    EXPECT_TRUE(Cell().ChangerReadyForLoading());
}

TEST_P(PalletPositionTest, AFailedRefusedOrLostTransportEnds)
{
    // Refused at once by the link.
    Sim(QStringLiteral("refuse R_VAR_M 1722 1"));
    Cell().StartTransport(5, 2, 3);
    EXPECT_EQ(Link().JobState(Job::Transport), JobFailed);
    EXPECT_FALSE(Cell().TransportInProgress());

    // Refused by the control.
    Sim(QStringLiteral("fail PALTRANS -700"));
    Cell().StartTransport(5, 2, 3);
    EXPECT_TRUE(Cell().TransportInProgress());
    ASSERT_TRUE(WaitFor([&] { return Link().JobState(Job::Transport) == JobFailed; }));
    EXPECT_FALSE(Cell().TransportInProgress());

    // Never arriving: the time-out runs from the transport's own start, whatever other
    // jobs do meanwhile.
    Sim(QStringLiteral("stuck-transport 1"));
    Cell().StartTransport(5, 2, 3);
    // 170000 ms is below the 180 s limit. The reset in between shows that other machine jobs do
    // not restart the transport's timer.
    m_clock.Advance(170000);
    ASSERT_TRUE(Machine().ResetAndWait());
    EXPECT_FALSE(Cell().TransportTimedOut(180));
    EXPECT_TRUE(Cell().TransportInProgress());
    // 170 s plus 11 s gives 181 s since the start, which passes the 180 s limit. The timeout check
    // fails the job and ends the transport.
    m_clock.Advance(11000);
    EXPECT_TRUE(Cell().TransportTimedOut(180));
    EXPECT_EQ(Link().JobState(Job::Transport), JobFailed);
    EXPECT_FALSE(Cell().TransportInProgress());
    // Once the transport has ended it can no longer time out, so a second check returns false.
    EXPECT_FALSE(Cell().TransportTimedOut(180));
    Sim(QStringLiteral("clear"));
    // The sim's stuck state is cleared and it re-reports positions, so the next transport starts
    // from pallet 5 at the mounting station.
    Sim(QStringLiteral("positions"));
    WaitPlaces(QStringLiteral("0|0|5|0"));

    // The next transport goes.
    Cell().StartTransport(5, 2, 3);
    ASSERT_TRUE(WaitFor([&] { return Link().JobState(Job::Transport) == JobDone; }));
    EXPECT_EQ(Places(), QStringLiteral("0|0|0|5"));
}

TEST_P(PalletPositionTest, StationDataCheckTheChipsAgainstTheDatabase)
{
    // Pallet 9 is placed in the machine, so an empty chip read there contradicts the database.
    // Pallet 7 has no station but does have fixture 4/1.
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status) Values (9, 1, 1, 1)"));
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, Fikstur, Individ) Values (7, 0, 0, 0, 4, 1)"));
    const struct
    {
        const char *data;
        QStringList lines;
        // This field names which cases are expected to switch the mode to manual.
        bool stopped;  // automatic running stopped, pallets no longer synchronised
    } cases[] = {
        {"2|7|0|0",
         {"Palettstasjondata lest: Buffer=2, Palett=7, Fikstur=0, Individ=0, Feedback=0",
          "Balluffbrikke ikke avlest, kontroller ikke utført"},
         false},
        {"2|7|99999999|1",
         {"Palettstasjondata lest: Buffer=2, Palett=7, Fikstur=99999999, Individ=1, Feedback=0",
          "Balluffbrikke ikke avlest, kontroller ikke utført"},
         false},
        {"100|5|12|3",
         {"Palettstasjondata lest: Buffer=100, Palett=5, Fikstur=12, Individ=3, Feedback=0",
          "Palett og fikstur kontrollert OK, Fikstur=12, Individ=3"},
         false},
        {"100|5|13|3",
         {"Palettstasjondata lest: Buffer=100, Palett=5, Fikstur=13, Individ=3, Feedback=0",
          "Palett og fikstur hører ikke sammen, FM=13, FDB=12, IM=3, IDB=3"},
         false},
        {"3|5|12|4",
         {"Palettstasjondata lest: Buffer=3, Palett=5, Fikstur=12, Individ=4, Feedback=0",
          "Fikstur ut: Palett og fikstur hører ikke sammen, FM=12, FDB=12, IM=4, IDB=3"},
         false},
        {"2|77|1|1",
         {"Palettstasjondata lest: Buffer=2, Palett=77, Fikstur=1, Individ=1, Feedback=0", "Uregistrert palett funnet (77)"},
         true},
        {"1|0|0|0",
         {"Palettstasjondata lest: Buffer=1, Palett=0, Fikstur=0, Individ=0, Feedback=0",
          "Palett funnet på buffer som skulle være tomt (1/9)"},
         true},
        {"3|0|0|0", {"Palettstasjondata lest: Buffer=3, Palett=0, Fikstur=0, Individ=0, Feedback=0"}, false},
        {"7|5|12|3", {"Ugyldige palettstasjondata mottatt fra maskin, ignoreres: 7|5|12|3"}, false},
        {"2|5|x|3", {"Ugyldige palettstasjondata mottatt fra maskin, ignoreres: 2|5|x|3"}, false},
        {"2|5|12", {"Ugyldige palettstasjondata mottatt fra maskin, ignoreres: 2|5|12"}, false},
        {"2|100|1|1", {"Ugyldige palettstasjondata mottatt fra maskin, ignoreres: 2|100|1|1"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        // Earlier cases may have stopped the run, so every case starts again from automatic mode
        // with synchronised pallets.
        Status().ChooseMode(ModeAutomatic);
        Machine().SetPalletsSynchronized(true);
        const QString places = DbPlaces();
        const qsizetype lines = LineCount();
        SendVar(QStringLiteral("PSTDATA"), QString::fromLatin1(c.data));
        EXPECT_EQ(OwnLines(lines), c.lines);
        EXPECT_EQ(Mode().Mode(), c.stopped ? ModeManual : ModeAutomatic);
        // Only an unknown pallet makes the database's positions doubtful.
        EXPECT_EQ(Machine().PalletsSynchronized(), QString::fromLatin1(c.data) != QLatin1String("2|77|1|1"));
        // No chip read changes the stations stored in the database.
        EXPECT_EQ(DbPlaces(), places);
    }
    // The chip of a passing pallet only moves the reported place.
    EXPECT_EQ(Cell().MountingPallet(), 77);
    // The chip reads for pallet 7 were treated as unread, so the stored fixture 4 is kept.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Fikstur From Palett Where Palett = 7")), 4);
}

TEST_P(PalletPositionTest, AMismatchStopsTheRunWhenTheChipCheckIsOn)
{
    SetSetting(QStringLiteral("Program"), QStringLiteral("BalluffSjekk"), QStringLiteral("1"));
    // New engines are built so that the changed BalluffSjekk setting takes effect.
    NewEngines();
    const struct
    {
        const char *data;
        const char *stop;
    } cases[] = {
        {"100|5|13|3", "Palett og fikstur hører ikke sammen, FM=13, FDB=12, IM=3, IDB=3"},
        {"3|5|12|4", "Fikstur ut: Palett og fikstur hører ikke sammen, FM=12, FDB=12, IM=4, IDB=3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        Status().ChooseMode(ModeAutomatic);
        Machine().SetPalletsSynchronized(true);
        SendVar(QStringLiteral("PSTDATA"), QString::fromLatin1(c.data));
        EXPECT_EQ(Mode().Mode(), ModeManual);
        EXPECT_FALSE(Machine().PalletsSynchronized());
        // A stop like any other: its text among the operating messages, recorded as an error.
        const QStringList messages = Status().OperatingMessages();
        // The stop text must come second to last and the mode switch message last, so at least two
        // messages are required.
        ASSERT_GE(messages.size(), 2);
        EXPECT_EQ(messages.at(messages.size() - 2), QString::fromUtf8(c.stop));
        EXPECT_EQ(messages.last(), QStringLiteral("Maskin satt til manuell modus"));
        // Exactly one DriftsMelding row flagged as an error must hold the stop text for each case.
        EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From DriftsMelding Where Feil = 1 And Melding = '%1'")
                                .arg(QString::fromUtf8(c.stop))),
                  1);
    }
}

TEST_P(PalletPositionTest, AFixtureArrivingOrLeavingGoesToOrderRouting)
{
    TSAPDataModul sap;
    TRoutingModul routing(Db(), sap);
    // With a routing module attached, fixture arrivals and departures are passed to order routing.
    Cell().SetRoutingModul(&routing);
    QSignalSpy changed(&Cell(), &CellAutomation::CellChanged);

    // A pallet without a fixture gets the one its chip names.
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status) Values (6, 3, 3, 0)"));
    // Pallet 6 is at the buffer with fixture 0, and its chip names 21/2, so the fixture counts as
    // arriving and is stored on the pallet.
    SendVar(QStringLiteral("PSTDATA"), QStringLiteral("3|6|21|2"));
    EXPECT_TRUE(Logged(QStringLiteral("Fikstur ankommet maskinen, Fikstur=21, Individ=2")));
    // A successful arrival is logged without a reason suffix. That suffix only appears when
    // routing is unavailable.
    EXPECT_TRUE(Texts().filter(QStringLiteral("Fikstur ankommet maskinen: ")).isEmpty());
    EXPECT_EQ(SelectInt(QStringLiteral("Select Fikstur From Palett Where Palett = 6")), 21);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Individ From Palett Where Palett = 6")), 2);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last(), (QList<QVariant>{true, false, false}));

    // The fixture leaves the pallet at the mounting station for storage.
    SendVar(QStringLiteral("PSTDATA"), QStringLiteral("2|5|12|3"));
    EXPECT_TRUE(Logged(QStringLiteral("Fikstur forlater maskinen, Fikstur=12, Individ=3")));
    EXPECT_EQ(SelectInt(QStringLiteral("Select Fikstur From Palett Where Palett = 5")), 0);
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Palett Where Palett >= 100 And Fikstur = 12 And Individ = 3")), 1);

    // Without order routing the arrival is logged with the reason it went nowhere.
    Cell().SetRoutingModul(nullptr);
    // Pallet 6 has its fixture cleared again so that the same chip counts as a new arrival.
    Run(QStringLiteral("Update Palett Set Fikstur = 0 Where Palett = 6"));
    SendVar(QStringLiteral("PSTDATA"), QStringLiteral("3|6|21|2"));
    EXPECT_TRUE(Logged(QStringLiteral("Fikstur ankommet maskinen: Ordrerutingen er ikke tilgjengelig")));
}

TEST_P(PalletPositionTest, StationReadsAnswerWithTheChipOrFail)
{
    const struct
    {
        int index;
        const char *fault;
        bool ok;
        int pallet, fixture, individual;
    } cases[] = {
        {2, nullptr, true, 5, 12, 3},
        {4, nullptr, true, 0, 0, 0},
        {2, "fail PSTLESE -820", false, 0, 0, 0},
        {3, "silence PSTLESE 1", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // The fault commands are sent before the read, so a failed or silent control answer still
        // has to return a reading with ok false and all zeros.
        if (c.fault)
            Sim(QString::fromLatin1(c.fault));
        const qint64 before = m_clock.SleptMs();
        const StationReading reading = Cell().ReadStationData(c.index);
        EXPECT_EQ(reading.ok, c.ok);
        EXPECT_EQ(reading.pallet, c.pallet);
        EXPECT_EQ(reading.fixture, c.fixture);
        EXPECT_EQ(reading.individual, c.individual);
        // Each read, including the silent one, may sleep at most 5100 ms on the fake clock, which
        // bounds how long an unanswered PSTLESE can block.
        EXPECT_LE(m_clock.SleptMs() - before, 5100);
    }
    // Only the two successful reads are logged. Index 4 goes out as 100 on the wire and comes back
    // with an empty chip.
    EXPECT_TRUE(InOrder({QStringLiteral("Sendt R_VAR_M: 14, 0, PSTLESE, ") + Nul() + QStringLiteral(", 2"),
                         QStringLiteral("Palettstasjondata lest: Buffer=2, Palett=5, Fikstur=12, Individ=3, Feedback=1"),
                         QStringLiteral("Sendt R_VAR_M: 14, 0, PSTLESE, ") + Nul() + QStringLiteral(", 100"),
                         QStringLiteral("Palettstasjondata lest: Buffer=100, Palett=0, Fikstur=0, Individ=0, Feedback=1")}));
}

TEST_P(PalletPositionTest, TheDatabasesPositionsArePushedToTheControl)
{
    Run(QStringLiteral("Insert Into Palett (Palett, BufferNaa, BufferTil, Status) Values (9, 3, 3, 1)"));
    // The button is found by object name, so renaming it in the form breaks this lookup.
    auto *button = Form().findChild<QPushButton *>(QStringLiteral("OppdaterPaletter"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Oppdater paletter"));
    button->click();
    // Clicking asks for confirmation first. The result dialog then lists the positions taken from
    // the database.
    ASSERT_TRUE(m_operator.WasShown(QStringLiteral("Oppdatere paletter"),
                                    QStringLiteral("Er du sikker på at du vil oppdatere maskinens paletter?")));
    EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Oppdatere paletter på maskinstasjoner"),
                                    QStringLiteral("Paletter satt til: PartLoad=5, Lager=9, Maskin=0")));
    EXPECT_TRUE(Machine().PalletsSynchronized());
    EXPECT_TRUE(Logged(QStringLiteral("Sendt R_VAR_M: 4, 0, PALDATA, ") + Nul() + QStringLiteral(", 0|0|5|9|-1|-1|-1|-1")));
    WaitPlaces(QStringLiteral("0|0|5|9"));

    // Answered no, or refused by the control: not synchronised, and the heading says so.
    auto *heading = Form().findChild<QLabel *>(QStringLiteral("MemoHeading"));
    for (const char *fault : {"", "fail PALDATA -820"}) {
        SCOPED_TRACE(fault);
        // The operator stub is cleared so that WasShown only sees this round's dialogs.
        m_operator.Clear();
        if (*fault)
            Sim(QString::fromLatin1(fault));
        else
            m_operator.QueueButton(IdNo);
        Form().OppdaterPaletterClick();
        EXPECT_FALSE(Machine().PalletsSynchronized());
        EXPECT_TRUE(m_operator.WasShown(QStringLiteral("Oppdatere paletter på maskinstasjoner"),
                                        QStringLiteral("Oppdatering av paletter feilet")));
        // Both a declined update and a refused one leave the pallets unsynchronised and show this
        // on the heading label.
        EXPECT_EQ(heading->text(), QStringLiteral("Palettene er ikke synkronisert"));
    }

    // Without a changer pallet the set is PALETT1.
    ASSERT_TRUE(Cell().SetMachinePallets(5, 9, -1, 0));
    EXPECT_TRUE(Logged(QStringLiteral("Sendt R_VAR_M: 4, 0, PALETT1, ") + Nul() + QStringLiteral(", 0|5|9|-1|-1|-1|-1")));
}

TEST_P(PalletPositionTest, InTestModeThePositionsAreOnlyRemembered)
{
    SetTestMode(true);
    // The guard turns test mode off even when an ASSERT below returns early, so later tests are
    // not left in test mode.
    const auto restore = qScopeGuard([] { SetTestMode(false); });
    NewEngines();
    const qsizetype lines = LineCount();
    // In test mode only the cell's places change, to "0|9|7|8". One log line is written and no
    // operator dialog is shown.
    ASSERT_TRUE(Cell().SetMachinePallets(7, 8, -1, 9));
    EXPECT_EQ(Places(), QStringLiteral("0|9|7|8"));
    EXPECT_EQ(OwnLines(lines), QStringList{QStringLiteral("Maskinpaletter satt til: 9, 7, 8")});
    EXPECT_EQ(m_operator.Count(), 0);

    // A manual move only moves the pallet in the database.
    const MoveOutcome move = Cell().ManualPalletMove(5, 2, 3);
    EXPECT_TRUE(move.ok);
    EXPECT_EQ(SelectInt(QStringLiteral("Select BufferNaa From Palett Where Palett = 5")), 3);
    // No line starting with "Sendt" appears, so nothing is sent to the control in test mode.
    EXPECT_TRUE(TextsFrom(lines).filter(QStringLiteral("Sendt")).isEmpty());
}

class ManualMoveTest : public PalletPositionTest
{
protected:
    MoveOutcome Move(int pallet, int from, int to)
    {
        // The fake clock's real slice is raised to 20 ms for the duration of the manual move and
        // set back to 10 afterwards.
        m_clock.SetRealSliceMs(20);
        const MoveOutcome outcome = Cell().ManualPalletMove(pallet, from, to);
        m_clock.SetRealSliceMs(10);
        return outcome;
    }
};

TEST_P(ManualMoveTest, EachRefusalHasItsText)
{
    // Pallet 6 is placed in the machine so that moves out of the machine have a pallet to move.
    Sim(QStringLiteral("hand-put machine 6"));
    WaitPlaces(QStringLiteral("0|6|5|0"));
    const QString prefix = QStringLiteral("Manuell palettflytting kan ikke utføres da ");
    const struct
    {
        const char *setUp;
        const char *restore;
        int pallet, from, to;
        const char *refusal;
    } cases[] = {
        {"send-var PSTATUS 193", "pstatus", 6, 1, 3, "maskinen ikke er klar for palettveksling"},
        {"send-var PSTATUS 193", "pstatus", 5, 2, 1, "maskinen ikke er klar for palettveksling"},
        {"mode 100", "mode 101", 6, 1, 3, "maskinen ikke er i ubemannet modus og ledig"},
        {"fixture-connected 1", "fixture-connected 0", 5, 2, 3, "fikstursystemet er tilkoplet"},
        {"safety-acknowledged 0", "safety-acknowledged 1", 5, 2, 3, "sikkerhetsbarriere er brutt"},
        {"system-ready 0", "system-ready 1", 5, 2, 3, "palettsystemet ikke er driftsklart"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refusal);
        Sim(QString::fromLatin1(c.setUp));
        // The sim state reaches the cell asynchronously, so the move is retried until it refuses.
        // The second Move below then checks the exact text.
        ASSERT_TRUE(WaitFor([&] { return !Move(c.pallet, c.from, c.to).refusal.isEmpty(); }, 5000));
        const MoveOutcome outcome = Move(c.pallet, c.from, c.to);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.refusal, prefix + QString::fromUtf8(c.refusal));
        Sim(QString::fromLatin1(c.restore));
        // After restoring, the test waits until every precondition of a move holds again, so the
        // next case sees only its own refusal.
        ASSERT_TRUE(WaitFor([&] {
            return Machine().ReadyForPalletChange() && Machine().MachineState() == MachineUnmannedIdle && Cell().SystemReady()
                   && Cell().ChangeAreaSafe() && Cell().FixtureSystemDisconnected();
        }));
    }
    // A transport in progress refuses every move; the fixture system matters only at
    // the mounting station.
    Sim(QStringLiteral("stuck-transport 1"));
    Cell().StartTransport(5, 2, 3);
    // The stuck transport has taken pallet 5 off the mounting station, and it never arrives
    // anywhere.
    WaitPlaces(QStringLiteral("0|6|0|0"));
    ASSERT_TRUE(Cell().TransportInProgress());
    Sim(QStringLiteral("fixture-connected 1"));
    ASSERT_TRUE(WaitFor([&] { return !Cell().FixtureSystemDisconnected(); }));
    // Toward the mounting station the fixture check refuses before the transport check does.
    // Toward the buffer the transport is named instead.
    EXPECT_EQ(Move(6, 1, 2).refusal, prefix + QStringLiteral("fikstursystemet er tilkoplet"));
    EXPECT_EQ(Move(6, 1, 3).refusal, prefix + QStringLiteral("palettransport pågår"));
    // None of the refused moves got as far as starting.
    EXPECT_TRUE(Texts().filter(QStringLiteral("Manuell palettflytting start")).isEmpty());
}

TEST_P(ManualMoveTest, APalletIsMovedIntoTheMachineAndOutAgain)
{
    // Status 1 is set before the move in, which the log shows running transport, PALETTINN
    // activation and cycle start.
    Run(QStringLiteral("Update Palett Set Status = 1 Where Palett = 5"));
    const MoveOutcome in = Move(5, 2, 1);
    ASSERT_TRUE(in.ok) << Texts().join('\n').toStdString();
    EXPECT_TRUE(in.refusal.isEmpty());
    EXPECT_TRUE(InOrder({QStringLiteral("Manuell palettflytting start, Inn=1, Ut=0"),
                         QStringLiteral("Sendt R_VAR_M: 13, 0, PALTRANS, ") + Nul() + QStringLiteral(", 2|1|5 (PalettTransport)"),
                         QStringLiteral("Palettposisjoner mottatt fra maskin: 5|0|0|0 (Veksler|Maskin|Riggestasjon|Buffer), Fremme=1, TP=5, TT=100"),
                         QStringLiteral("Sendt C_ORDER_M: 3, 5, \\WKS.DIR\\PALETT.WPD\\PALETTINN.MPF, ") + Nul() + ", "
                             + Nul() + ", " + Nul() + QStringLiteral(", 0, 1, 0, 0, (AktiverProgram)"),
                         QStringLiteral("Aktiver og cycle start"), QStringLiteral("Aktiver og cycle start ferdig, status = 3"),
                         QStringLiteral("Manuell palettflytting, PalettInn startet"),
                         QStringLiteral("Manuell palettflytting utført")}));
    WaitPlaces(QStringLiteral("0|5|0|0"));
    EXPECT_EQ(DbPlaces(), QStringLiteral("0|5|0|0"));
    // The move out is only tried once the machine is idle and its program has ended.
    ASSERT_TRUE(WaitFor([&] { return Machine().MachineState() == MachineUnmannedIdle && Machine().ProgramEnded(); }));

    // Status 2 with a machine number and an order lets the move out finish the machining of pallet
    // 5.
    Run(QStringLiteral("Update Palett Set Status = 2, MaskNo = 5266, Ordre = '100200' Where Palett = 5"));
    const qsizetype lines = LineCount();
    const MoveOutcome out = Move(5, 1, 3);
    ASSERT_TRUE(out.ok) << TextsFrom(lines).join('\n').toStdString();
    // The move out runs PALETTUT first, pauses, waits for an idle machine and only then sends the
    // transport to the buffer.
    EXPECT_TRUE(InOrder({QStringLiteral("Manuell palettflytting start, Inn=0, Ut=1"),
                         QStringLiteral("Sendt C_ORDER_M: 3, 5, \\WKS.DIR\\PALETT.WPD\\PALETTUT.MPF, ") + Nul() + ", "
                             + Nul() + ", " + Nul() + QStringLiteral(", 0, 1, 0, 0, (AktiverProgram)"),
                         QStringLiteral("Aktiver og cycle start ferdig, status = 3"), QStringLiteral("5 sekund pause"),
                         QStringLiteral("Venter på ledig maskin (MS=1)"),
                         QStringLiteral("Manuell palettflytting, PalettUt ferdig"),
                         QStringLiteral("Sendt R_VAR_M: 13, 0, PALTRANS, ") + Nul() + QStringLiteral(", 1|3|5 (PalettTransport)"),
                         QStringLiteral("Manuell palettflytting utført")}));
    EXPECT_EQ(Places(), QStringLiteral("0|0|0|5"));
    EXPECT_EQ(DbPlaces(), QStringLiteral("0|0|0|5"));
    // The machining of the pallet ended with the move out.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Status From Palett Where Palett = 5")), 3);
    // Exactly one Produsert row is written for the order.
    EXPECT_EQ(SelectInt(QStringLiteral("Select Count(*) From Produsert Where Ordre = '100200'")), 1);
}

TEST_P(ManualMoveTest, AMoveThatCannotFinishReportsFailure)
{
    // From the changer into an occupied machine: the changer never gets ready to load.
    Sim(QStringLiteral("hand-put machine 7"));
    Sim(QStringLiteral("hand-put changer 6"));
    WaitPlaces(QStringLiteral("6|7|5|0"));
    // From the changer into an occupied machine the move fails without a refusal text, because the
    // changer never becomes ready to load.
    const MoveOutcome load = Move(6, 4, 1);
    EXPECT_FALSE(load.ok);
    EXPECT_TRUE(load.refusal.isEmpty());
    EXPECT_TRUE(InOrder({QStringLiteral("Manuell palettflytting start, Inn=1, Ut=0"),
                         QStringLiteral("Manuell palettflytting feilet, PalettvekslerKlarInnlastingIMaskin ikke aktiv"),
                         QStringLiteral("Manuell palettflytting utført")}));
    // No transport was ordered: the pallet-in program alone moves a changer pallet.
    EXPECT_TRUE(Texts().filter(QStringLiteral("PALTRANS")).isEmpty());

    // A transport refused by the control.
    Sim(QStringLiteral("fail PALTRANS -700"));
    // When the control refuses PALTRANS the move fails, and no transport is left in progress.
    const MoveOutcome refused = Move(5, 2, 3);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(Logged(QStringLiteral("Manuell palettflytting, PalettTransport feilet")));
    EXPECT_FALSE(Cell().TransportInProgress());

    // A pallet-out program that cannot be activated.
    Sim(QStringLiteral("fail C_ORDER_M -265"));
    // When the control refuses the pallet-out activation, the move fails right after it starts.
    const MoveOutcome out = Move(7, 1, 3);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(InOrder({QStringLiteral("Manuell palettflytting start, Inn=0, Ut=1"),
                         QStringLiteral("Manuell palettflytting, PalettUt feilet")}));
    // None of the three failed moves changed the places.
    EXPECT_EQ(Places(), QStringLiteral("6|7|5|0"));
}

// Each fixture is run once per database engine.
ZELT_INSTANTIATE_ENGINES(PalletPositionTest);
ZELT_INSTANTIATE_ENGINES(ManualMoveTest);

} // namespace
} // namespace zelt
