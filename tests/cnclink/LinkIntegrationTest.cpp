// TMachine against a real cncsim over loopback, one group of cases per telegram kind.

#include "CIMBUS_TLB.h"
#include "CncSimProcess.h"
#include "FakeClock.h"
#include "Telegram.h"
#include "ToolData.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace zelt {
namespace {

// Initial state the simulator loads in every SetUp, and the source of many expected values below.
// Pallet 5 sits at fixture 12, individual 3, so reading station 2 gives "2|5|12|3". Pallet 7 sits
// at fixture 4, individual 1, so station 3 gives "3|7|4|1". The initial positions read "0|0|5|7".
// M2.TXT carries the nc flag and lists as "FN" where M1.TXT lists as "FM". The xref line ties W01
// to \LOG\MASKIN.DIR.
const char defaultState[] = R"(# a small cell
machine M5266
pallet 5 at mounting fixture 12 individual 3
pallet 7 at buffer fixture 4 individual 1
chip 9 1 1
folder \MPF.DIR
file \MPF.DIR\A.MPF = %_N_A_MPF\nN10 G0 X0\nM30\n
file \MPF.DIR\PALETTINN.MPF = M30\n
file \LOG\MASKIN.DIR\M1.TXT = machine data\n
file \LOG\MASKIN.DIR\M2.TXT nc = nc data\n
tool 1 101 duplo 1 count 50 time 120
tool 2 102 state 6
xref W01 \LOG\MASKIN.DIR
)";

// Everything the link delivered, in order of arrival.
struct Received
{
    QList<MachineEvent> machine;
    QList<ReportEvent> reports;
    // Filled from OnTxDATAxH, the control asking the host for a file; files below is filled from
    // OnRxDATAxH, a file arriving at the host.
    QList<DataEvent> fileRequests;
    QList<DataEvent> files;
    QList<VarEvent> vars;
    QList<DdeEvent> ddes;
    // Answers to SendSimCommand in arrival order; Sim() relies on that order to pick the answer to
    // its own command by index.
    QStringList simAnswers;
    // Filled from LinkError; a refused identification is visible only here, as
    // WrongMachineIsRefused relies on.
    QStringList errors;
};

// Each test gets a fresh temporary folder, a freshly started simulator loaded with defaultState,
// and a TMachine already connected to it. The fake clock is declared first, so it exists before
// the machine and every WaitFor that reads AppClock.
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The fake clock is set up before the simulator starts and before the first WaitFor. The
        // timeout test shows that waits run on this clock: its 180000 ms wait passes while
        // AppClock advances by at least that much.
        m_clock.SetRealSliceMs(20);
        StartSimulator(defaultState);
        // An ASSERT inside StartSimulator or Connect only leaves that helper. SetUp still goes on
        // to the next step after a failure, but gtest has already marked the test failed.
        Connect(m_machine);
    }

    void TearDown() override
    {
        // Closes the link from the host side first, so the machine is no longer connected and
        // reconnecting when the simulator process goes away.
        m_machine.SetHostEnabled(false);
        StopSimulator();
    }

    void StartSimulator(const char *state)
    {
        QString error;
        // The trailing options set the simulator's cycle and transport durations in milliseconds.
        // Some tests change the cycle time later through the "cycle-ms" command. The error text
        // filled by Start is printed only when starting fails.
        ASSERT_TRUE(m_sim.Start(QStringLiteral(CNCSIM_PATH), m_dir.path(), state, error,
                                {QStringLiteral("--cycle-ms"), QStringLiteral("300"), QStringLiteral("--transport-ms"),
                                 QStringLiteral("200")}))
            << error.toStdString();
        // The port is known only once the process has started. Connect reads m_port, so
        // StartSimulator has to run before any Connect.
        m_port = m_sim.Port();
    }

    void StopSimulator() { m_sim.Stop(); }

    // The default machine ID matches the "machine M5266" line of defaultState;
    // WrongMachineIsRefused shows a different ID being refused. The 50 ms reconnect delay lets
    // LinkReopensAfterTheControlDropsIt see the link come back quickly.
    void Connect(TMachine &machine, const QString &machineId = QStringLiteral("M5266"))
    {
        machine.SetHostID(QStringLiteral("ZELT1"));
        machine.SetMachineID(machineId);
        machine.SetMachineIP(QStringLiteral("127.0.0.1"));
        machine.SetMachinePort(m_port);
        // Files the control sends to the host are written under this temporary folder.
        // ControlMayNotWriteOutsideTheReceiveFolder checks that paths cannot leave it.
        machine.SetReceiveFolder(m_dir.path());
        machine.SetReconnectMs(50);
        // Signals are wired before the host is enabled, so events sent right after connecting are
        // already recorded. Whatever machine is passed, the events go into m_received.
        Record(machine, m_received);
        // Enabling the host starts the connection. WaitFor then polls Connected until it is true
        // or the 30 s clock timeout runs out, and the ASSERT fails SetUp if it never comes up.
        machine.SetHostEnabled(true);
        ASSERT_TRUE(WaitFor([&] { return machine.Connected(); }));
    }

    // Connects every TMachine signal to a lambda that appends to into. The lambdas hold into by
    // reference, so the Received object must stay alive while the machine can still emit. Calling
    // Record twice on the same machine would record every event twice.
    static void Record(TMachine &machine, Received &into)
    {
        QObject::connect(&machine, &TMachine::OnRxMACHINExH, [&into](const MachineEvent &e) { into.machine.append(e); });
        QObject::connect(&machine, &TMachine::OnRxREPORTxH, [&into](const ReportEvent &e) { into.reports.append(e); });
        QObject::connect(&machine, &TMachine::OnTxDATAxH, [&into](const DataEvent &e) { into.fileRequests.append(e); });
        QObject::connect(&machine, &TMachine::OnRxDATAxH, [&into](const DataEvent &e) { into.files.append(e); });
        QObject::connect(&machine, &TMachine::OnRxVARxH, [&into](const VarEvent &e) { into.vars.append(e); });
        QObject::connect(&machine, &TMachine::OnRxDDEDATAxH, [&into](const DdeEvent &e) { into.ddes.append(e); });
        QObject::connect(&machine, &TMachine::SimAnswer, [&into](const QString &t) { into.simAnswers.append(t); });
        QObject::connect(&machine, &TMachine::LinkError, [&into](const QString &t) { into.errors.append(t); });
    }

    // Waits on the application clock: a wait that runs out takes milliseconds of real time.
    bool WaitFor(const std::function<bool()> &done, int timeoutMs = 30000, int pollMs = 100)
    {
        // Delegates to the application clock's WaitFor. It returns true as soon as done() holds,
        // or false after timeoutMs of clock time, checking every pollMs.
        return AppClock().WaitFor(done, timeoutMs, pollMs);
    }

    QString Sim(const QString &command)
    {
        // The answer count before sending marks where this command's answer will land. For
        // example, with 3 answers recorded, the answer to this command is expected at index 3.
        const qsizetype before = m_received.simAnswers.size();
        EXPECT_EQ(m_machine.SendSimCommand(command), 0);
        EXPECT_TRUE(WaitFor([&] { return m_received.simAnswers.size() > before; })) << command.toStdString();
        // If no answer arrived, value() returns an empty QString rather than reading out of range,
        // and the failed EXPECT above has already been reported.
        return m_received.simAnswers.value(before);
    }

    // Rescans the whole report list on every poll and keeps the last report with the given order
    // number.
    std::optional<ReportEvent> WaitReport(int orderNum)
    {
        std::optional<ReportEvent> found;
        WaitFor([&] {
            for (const ReportEvent &report : std::as_const(m_received.reports)) {
                if (report.orderNum == orderNum)
                    found = report;
            }
            return found.has_value();
        });
        // Clears every recorded report, including reports for other order numbers and the case
        // where nothing matched. A later wait on the same order number therefore sees only new
        // reports. Tests that look at m_received.reports directly must allow for this.
        m_received.reports.clear();
        return found;
    }

    // With no match function, any event of the named set is accepted. Otherwise the last event
    // that passes match is kept.
    std::optional<VarEvent> WaitVar(const QString &set, const std::function<bool(const VarEvent &)> &match = {})
    {
        std::optional<VarEvent> found;
        WaitFor([&] {
            for (const VarEvent &var : std::as_const(m_received.vars)) {
                if (var.varSet == set && (!match || match(var)))
                    found = var;
            }
            return found.has_value();
        });
        // Unlike WaitReport, the var list is left as it is. Tests clear m_received.vars themselves
        // when they need an event that arrives after a given step.
        return found;
    }

    // Keeps the last file event with the order number and leaves the list untouched. Tests that
    // reuse an order number clear m_received.files first.
    std::optional<DataEvent> WaitFile(int orderNum)
    {
        std::optional<DataEvent> found;
        WaitFor([&] {
            for (const DataEvent &file : std::as_const(m_received.files)) {
                if (file.orderNum == orderNum)
                    found = file;
            }
            return found.has_value();
        });
        return found;
    }

    static QByteArray Contents(const QString &path)
    {
        QFile file(path);
        // The "<missing>" marker makes comparisons against a missing or unreadable file fail
        // visibly instead of matching an empty expectation.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void ExpectReport(int orderNum, int typ, int number)
    {
        // Consumes all reports recorded so far, as WaitReport does. Two ExpectReport calls for the
        // same order number therefore need two separate reports.
        const std::optional<ReportEvent> report = WaitReport(orderNum);
        ASSERT_TRUE(report.has_value()) << "no report for order " << orderNum;
        EXPECT_EQ(report->typ, typ) << "order " << orderNum;
        // The failure messages name the order number, because several checks in one test share the
        // same expected values.
        EXPECT_EQ(report->Number0(), number) << "order " << orderNum;
    }

    QString TempPath(const QString &name) const { return m_dir.filePath(name); }
    // Ends in '/', the form the request helpers take for a destination folder. An upload of
    // \MPF.DIR\A.MPF into TempFolder() is expected at TempPath("A.MPF").
    QString TempFolder() const { return m_dir.path() + '/'; }

    test::FakeClock m_clock;
    QTemporaryDir m_dir;
    CncSimProcess m_sim;
    // Stays 0 until StartSimulator has read the simulator's port.
    int m_port = 0;
    TMachine m_machine;
    Received m_received;
};

TEST_F(LinkTest, StatusRequestIsAnsweredWithTheMachineState)
{
    // T_MACHINE_M returns 0 once the telegram is sent. The status itself arrives later as an
    // OnRxMACHINExH event.
    ASSERT_EQ(m_machine.T_MACHINE_M(0), 0);
    ASSERT_TRUE(WaitFor([&] { return !m_received.machine.isEmpty(); }));
    const MachineEvent &status = m_received.machine.first();
    EXPECT_EQ(status.orderNum, 0);
    EXPECT_EQ(status.machineMode, 101);
    EXPECT_EQ(status.machineStatus, 1);
    // With no program active in defaultState, the program field carries NulText rather than an
    // empty string.
    EXPECT_EQ(status.ncProgramm, NulText());
}

TEST_F(LinkTest, SynchronisationSendsTheWholePicture)
{
    // The second argument is 1 here to start synchronisation and 0 at the end of the test. In
    // between, the simulator sends its positions, pallet system status and machine status.
    ASSERT_EQ(m_machine.C_SYNCH_M(0, 1), 0);
    const std::optional<VarEvent> positions = WaitVar(QStringLiteral("PALPOS"));
    ASSERT_TRUE(positions.has_value());
    // "0|0|5|7" are the defaultState positions, with pallet 5 at mounting and pallet 7 at buffer.
    EXPECT_EQ(positions->varData, QStringLiteral("0|0|5|7"));
    ASSERT_TRUE(WaitVar(QStringLiteral("PSTATUS")).has_value());
    EXPECT_FALSE(m_received.machine.isEmpty());
    EXPECT_EQ(m_machine.C_SYNCH_M(0, 0), 0);
}

TEST_F(LinkTest, LoadActivateAndDeactivate)
{
    const QString program = QStringLiteral("\\MPF.DIR\\A.MPF");
    // Send returns 0 when the job goes out. Its outcome arrives as a report under the job's order
    // number, which ExpectReport waits for.
    ASSERT_EQ(m_machine.Send(LoadProgramJob(program)), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);

    ASSERT_EQ(m_machine.Send(ActivateProgramJob(program)), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    EXPECT_EQ(Sim(QStringLiteral("active")), program);
    ASSERT_TRUE(WaitFor([&] { return !m_received.machine.isEmpty() && m_received.machine.last().ncProgramm == program; }));

    ASSERT_EQ(m_machine.Send(ActivateProgramJob(QStringLiteral("\\MPF.DIR\\NONE.MPF"))), 0);
    // Activating a program that does not exist in the simulator's files fails with -263.
    ExpectReport(OrderNumber::Program, ReportFailed, -263);

    const OrderJob deactivate = DeactivateProgramJob();
    // The deactivate job is sent through the raw C_ORDER_M with its fields spread out. Its report
    // arrives under OrderData's number rather than Program's.
    ASSERT_EQ(m_machine.C_ORDER_M(deactivate.orderNum, deactivate.function, deactivate.names[0], deactivate.names[1],
                                  deactivate.names[2], deactivate.names[3], 0, 1, 0, 0), 0);
    ExpectReport(OrderNumber::OrderData, ReportCompleted, 0);
    EXPECT_EQ(Sim(QStringLiteral("active")), QString());
}

TEST_F(LinkTest, DeleteAndTheFullOrderList)
{
    ASSERT_EQ(m_machine.Send(DeleteFileJob(QStringLiteral("\\MPF.DIR\\A.MPF"))), 0);
    // A delete is answered with an acknowledgement rather than a completion. The simulator's file
    // list is then checked to confirm the file is gone.
    ExpectReport(OrderNumber::Delete, ReportAcknowledged, 0);
    EXPECT_FALSE(Sim(QStringLiteral("files \\MPF.DIR")).contains(QStringLiteral("A.MPF")));

    ASSERT_EQ(m_machine.Send(DeleteFileJob(QStringLiteral("\\MPF.DIR\\A.MPF"))), 0);
    // The second delete of the same file fails with -250, because the file no longer exists.
    ExpectReport(OrderNumber::Delete, ReportFailed, -250);

    // The control's order list is full for two sends; the third gets through.
    EXPECT_EQ(Sim(QStringLiteral("refuse C_DELETE_M -98 2")), QStringLiteral("ok"));
    const DeleteJob job = DeleteFileJob(QStringLiteral("\\MPF.DIR\\PALETTINN.MPF"));
    // The refusal comes back as the call's own return value, not as a report. The direct
    // C_DELETE_M and the Send each use up one of the two refusals, so the third attempt returns 0.
    EXPECT_EQ(m_machine.C_DELETE_M(job.orderNum, job.function, job.name1, job.name2), -98);
    EXPECT_EQ(m_machine.Send(job), -98);
    EXPECT_EQ(m_machine.Send(job), 0);
    ExpectReport(OrderNumber::Delete, ReportAcknowledged, 0);
}

TEST_F(LinkTest, FolderContentArrivesAsAFile)
{
    // The folder listing comes back as a file event under the request's order number, 101, with
    // sfkt 10. The file lands in the receive folder and holds one "NAME,FM," entry per file.
    ASSERT_EQ(m_machine.Send(ProgramFolderRequest(101, QStringLiteral("\\MPF.DIR\\"))), 0);
    const std::optional<DataEvent> listing = WaitFile(101);
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(listing->sfkt, 10);
    EXPECT_TRUE(listing->name2.startsWith(m_dir.path())) << listing->name2.toStdString();
    const QByteArray text = Contents(listing->name2);
    EXPECT_TRUE(text.contains("A.MPF,FM,")) << text.constData();
    EXPECT_TRUE(text.contains("PALETTINN.MPF,FM,"));

    ASSERT_EQ(m_machine.Send(ProgramFolderRequest(102, QStringLiteral("\\NOWHERE\\"))), 0);
    // An unknown folder yields a failure report under the request's own order number, 102, rather
    // than a file.
    ExpectReport(102, ReportFailed, -6003);
}

TEST_F(LinkTest, ProgramFilesTravelBothWays)
{
    const QString local = TempPath(QStringLiteral("B.MPF"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // CRLF line ends are written on purpose. The simulator's "cat" answer must return them byte
    // for byte.
    file.write("%_N_B_MPF\r\nN10 T101\r\nM30\r\n");
    file.close();

    // The file on the control side gets the given timestamp. The final argument is passed as true
    // here and its meaning is defined by ProgramFileSend.
    ASSERT_EQ(m_machine.Send(ProgramFileSend(1, QStringLiteral("\\MPF.DIR\\B.MPF"), local, 1767225600, true)), 0);
    ExpectReport(OrderNumber::Transfer, ReportAcknowledged, AckFileTaken);
    EXPECT_EQ(Sim(QStringLiteral("cat \\MPF.DIR\\B.MPF")), QStringLiteral("%_N_B_MPF\r\nN10 T101\r\nM30\r\n"));

    // A local file that cannot be read is refused at once.
    EXPECT_EQ(m_machine.R_DATA_M(1, 1, QStringLiteral("\\MPF.DIR\\C.MPF"), TempPath(QStringLiteral("none")), 0, 1), -400);

    // Upload to the PC: the file is at the named path before the event fires.
    QByteArray atEvent;
    // Runs alongside the recording lambda from Record. It reads the file while the event is being
    // delivered, which proves the file is complete on disk before OnRxDATAxH fires. The connection
    // stays in place for the rest of the test.
    QObject::connect(&m_machine, &TMachine::OnRxDATAxH, [&](const DataEvent &e) { atEvent = Contents(e.name2); });
    ASSERT_EQ(m_machine.Send(ProgramUploadRequest(33, QStringLiteral("\\MPF.DIR\\A.MPF"), TempFolder())), 0);
    const std::optional<DataEvent> upload = WaitFile(33);
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(upload->sfkt, 1);
    EXPECT_EQ(upload->name2, TempPath(QStringLiteral("A.MPF")));
    EXPECT_EQ(atEvent, QByteArray("%_N_A_MPF\nN10 G0 X0\nM30\n"));
}

TEST_F(LinkTest, ControlStartedProgramRequestsAndUploads)
{
    // The control asks the host for a program it lacks. This arrives as OnTxDATAxH with sfkt 1 and
    // an order number of at least 500, not as a report.
    Sim(QStringLiteral("request-program \\MPF.DIR\\P4711.MPF"));
    ASSERT_TRUE(WaitFor([&] { return !m_received.fileRequests.isEmpty(); }));
    EXPECT_EQ(m_received.fileRequests.first().sfkt, 1);
    EXPECT_EQ(m_received.fileRequests.first().name1, QStringLiteral("\\MPF.DIR\\P4711.MPF"));
    EXPECT_GE(m_received.fileRequests.first().orderNum, 500);

    Sim(QStringLiteral("upload \\MPF.DIR\\A.MPF"));
    const std::optional<VarEvent> upload = WaitVar(QStringLiteral("PUPLOAD"));
    ASSERT_TRUE(upload.has_value());
    // A control-side upload is reported through the PUPLOAD variable set. ParseProgramUpload
    // splits it into a code, 201 here, and the program name.
    const ProgramUploadRequestData request = ParseProgramUpload(upload->varData);
    EXPECT_EQ(request.code, QStringLiteral("201"));
    EXPECT_EQ(request.programName, QStringLiteral("\\MPF.DIR\\A.MPF"));
}

TEST_F(LinkTest, OrderDataAndFixtureCodes)
{
    // The fixture data job is checked only for its acknowledgement, since the simulator has no
    // query for it here.
    ASSERT_EQ(m_machine.Send(FixtureDataJob(12, 3, 4711, 1, 2)), 0);
    ExpectReport(OrderNumber::FixtureData, ReportAcknowledged, 0);

    OrderData data;
    data.order = QStringLiteral("100200");
    data.material = QStringLiteral("MAT-9");
    data.documentName = QStringLiteral("TEGNING.PDF");
    const VarJob job = OrderDataJob(data);
    ASSERT_EQ(m_machine.Send(job), 0);
    ExpectReport(OrderNumber::OrderData, ReportAcknowledged, 0);
    // The simulator's "orderdata" answer echoes exactly the varData that OrderDataJob built, so
    // the text arrives unaltered.
    EXPECT_EQ(Sim(QStringLiteral("orderdata")), job.varData);
}

TEST_F(LinkTest, PalletPositionsAreSetAndReported)
{
    ASSERT_EQ(m_machine.Send(PalletPositionJob(0, 7, 5, 3, 0)), 0);
    ExpectReport(OrderNumber::OrderData, ReportAcknowledged, 0);
    const std::optional<VarEvent> positions = WaitVar(QStringLiteral("PALPOS"));
    ASSERT_TRUE(positions.has_value());
    // The first four arguments of PalletPositionJob reappear, in order, as the PALPOS text
    // "0|7|5|3".
    EXPECT_EQ(positions->varData, QStringLiteral("0|7|5|3"));

    // A raw R_VAR_M whose text has a non-numeric field "x" is refused with -820 under OrderData's
    // number.
    ASSERT_EQ(m_machine.R_VAR_M(4, 0, QStringLiteral("PALETT1"), NulText(), QStringLiteral("7|x|-1|-1|-1|-1")), 0);
    ExpectReport(OrderNumber::OrderData, ReportFailed, -820);
}

TEST_F(LinkTest, TransportToTheMachineArrivesAtTheChanger)
{
    // Cell station numbers are offset by 20, so 22 and 21 refer to the simulator's stations 2 and
    // 1.
    const int ofs = 20;
    ASSERT_EQ(m_machine.Send(TransportJob(5, ofs + 2, ofs + 1, ofs)), 0);
    // Only the PALPOS event that shows pallet 5 at the changer counts. Earlier PALPOS events for
    // the same set are skipped.
    const std::optional<VarEvent> arrived = WaitVar(QStringLiteral("PALPOS"), [](const VarEvent &v) {
        return ParsePalletPositions(v.varData).changer == 5;
    });
    ASSERT_TRUE(arrived.has_value());
    EXPECT_EQ(ParsePalletPositions(arrived->varData).mounting, 0);
    const std::optional<VarEvent> chip = WaitVar(QStringLiteral("PSTDATA"));
    ASSERT_TRUE(chip.has_value());
    // The chip read reports pallet 5 with the fixture 12 and individual 3 taken from defaultState.
    EXPECT_EQ(chip->varData, QStringLiteral("100|5|12|3"));
    const std::optional<VarEvent> status = WaitVar(QStringLiteral("PSTATUS"), [](const VarEvent &v) {
        return ParsePalletSystemStatus(v.varData).changerReadyForLoading;
    });
    EXPECT_TRUE(status.has_value());

    // A pallet that is not where the order says it is.
    ASSERT_EQ(m_machine.Send(TransportJob(9, ofs + 3, ofs + 2, ofs)), 0);
    // Pallet 9 is not at station 23, so the transport fails with -700.
    ExpectReport(OrderNumber::Transport, ReportFailed, -700);
}

TEST_F(LinkTest, TransportThatNeverArrivesRunsIntoTheTimeout)
{
    Sim(QStringLiteral("stuck-transport 1"));
    // Clears earlier PALPOS events so that only events sent after this transport could satisfy the
    // wait.
    m_received.vars.clear();
    ASSERT_EQ(m_machine.Send(TransportJob(7, 23, 21, 20)), 0);
    const QDateTime started = AppClock().Now();
    // The supervisor waits 180 s for a transport; on the test clock that takes moments.
    EXPECT_FALSE(WaitFor([&] {
        for (const VarEvent &v : std::as_const(m_received.vars)) {
            if (v.varSet == QLatin1String("PALPOS") && ParsePalletPositions(v.varData).changer == 7)
                return true;
        }
        return false;
    }, 180000, 5000));
    EXPECT_TRUE(m_received.reports.isEmpty());
    // Shows that the wait really used up the 180 s of clock time instead of returning early.
    EXPECT_GE(started.msecsTo(AppClock().Now()), 180000);
    // A second transport is refused while the first is under way.
    ASSERT_EQ(m_machine.Send(TransportJob(5, 22, 21, 20)), 0);
    ExpectReport(OrderNumber::Transport, ReportFailed, -200);
}

TEST_F(LinkTest, StationReadAndChipMismatch)
{
    ASSERT_EQ(m_machine.Send(StationReadJob(2)), 0);
    std::optional<VarEvent> data = WaitVar(QStringLiteral("PSTDATA"));
    ASSERT_TRUE(data.has_value());
    // The PSTDATA answer carries the StationRead order number, which tells an answer to a request
    // apart from a spontaneous one with order number 0.
    EXPECT_EQ(data->orderNum, OrderNumber::StationRead);
    EXPECT_EQ(data->varData, QStringLiteral("2|5|12|3"));

    m_received.vars.clear();
    Sim(QStringLiteral("chip 3 99 9"));
    ASSERT_EQ(m_machine.Send(StationReadJob(3)), 0);
    data = WaitVar(QStringLiteral("PSTDATA"));
    ASSERT_TRUE(data.has_value());
    // The chip command changed only station 3's fixture and individual; the pallet there is still
    // 7.
    EXPECT_EQ(data->varData, QStringLiteral("3|7|99|9"));

    // The station by its name, as the other station commands take it.
    m_received.vars.clear();
    EXPECT_EQ(Sim(QStringLiteral("chip buffer 98 8")), QStringLiteral("ok"));
    EXPECT_TRUE(Sim(QStringLiteral("chip nowhere 98 8")).startsWith(QStringLiteral("error: unknown station")));
    ASSERT_EQ(m_machine.Send(StationReadJob(3)), 0);
    data = WaitVar(QStringLiteral("PSTDATA"));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->varData, QStringLiteral("3|7|98|8"));
}

TEST_F(LinkTest, ResetAndCycleStartEndWithM30)
{
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    // The cycle start fails before any reset or activation has happened.
    ExpectReport(OrderNumber::CycleStart, ReportFailed, -265);  // no active program

    ASSERT_EQ(m_machine.Send(ResetJob(5081)), 0);
    ExpectReport(OrderNumber::Reset, ReportAcknowledged, 0);

    ASSERT_EQ(m_machine.Send(PalletPositionJob(0, 5, 0, 7, 0)), 0);  // a main program needs a pallet
    ExpectReport(OrderNumber::OrderData, ReportAcknowledged, 0);
    ASSERT_EQ(m_machine.Send(ActivateProgramJob(QStringLiteral("\\MPF.DIR\\A.MPF"))), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    // Clearing here makes the first machine event after the start the running status 2. After the
    // PSTATUS end event, the last one should be back to status 1.
    m_received.machine.clear();
    m_received.vars.clear();
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    ExpectReport(OrderNumber::CycleStart, ReportAcknowledged, 0);
    ASSERT_TRUE(WaitFor([&] { return !m_received.machine.isEmpty() && m_received.machine.first().machineStatus == 2; }));
    const std::optional<VarEvent> end = WaitVar(QStringLiteral("PSTATUS"), [](const VarEvent &v) {
        const PalletSystemStatus s = ParsePalletSystemStatus(v.varData);
        return s.programEnd && s.readyForPalletChange;
    });
    ASSERT_TRUE(end.has_value());
    // This assumes the idle status event arrived before the PSTATUS event that reports program
    // end.
    EXPECT_EQ(m_received.machine.last().machineStatus, 1);
    const std::optional<VarEvent> times = WaitVar(QStringLiteral("LOGGSTAT"));
    ASSERT_TRUE(times.has_value());
    // At program end the simulator also sends LOGGSTAT with times filled in.
    EXPECT_TRUE(ParseLogStatus(times->varData).timesGiven);
}

TEST_F(LinkTest, PalletInProgramLoadsTheChangerPallet)
{
    // Pallet 7 is put at the fourth position and pallet 5 at the first, then the pallet-in program
    // is run for pallet 5.
    ASSERT_EQ(m_machine.Send(PalletPositionJob(5, 0, 0, 7, 0)), 0);
    ExpectReport(OrderNumber::OrderData, ReportAcknowledged, 0);
    ASSERT_EQ(m_machine.Send(ActivateProgramJob(QStringLiteral("\\MPF.DIR\\PALETTINN.MPF"), 5)), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    const std::optional<VarEvent> loaded = WaitVar(QStringLiteral("PALPOS"), [](const VarEvent &v) {
        return ParsePalletPositions(v.varData).machine == 5;
    });
    ASSERT_TRUE(loaded.has_value());
    // After the pallet-in program, pallet 5 is in the machine and the changer position is empty.
    EXPECT_EQ(ParsePalletPositions(loaded->varData).changer, 0);
}

TEST_F(LinkTest, ToolDataAndSingleToolChanges)
{
    ASSERT_EQ(m_machine.Send(ToolDataRequest(TempFolder())), 0);
    // The whole-magazine tool file arrives under the ToolData order number with sfkt 20, under the
    // fixed name Tool.Txt in the given folder.
    const std::optional<DataEvent> tools = WaitFile(OrderNumber::ToolData);
    ASSERT_TRUE(tools.has_value());
    EXPECT_EQ(tools->sfkt, 20);
    EXPECT_EQ(tools->name2, TempPath(QStringLiteral("Tool.Txt")));
    const QByteArray text = Contents(tools->name2);
    // The entries follow from defaultState: tool 1 has T number 101, and tool 2 has state 6.
    EXPECT_TRUE(text.contains("$TC_TP2[1]=\"101\"")) << text.constData();
    EXPECT_TRUE(text.contains("$TC_MOP4[2,1]=0"));

    m_received.files.clear();
    Sim(QStringLiteral("tool-change 2"));
    ASSERT_TRUE(WaitFor([&] { return !m_received.files.isEmpty(); }));
    const DataEvent change = m_received.files.first();
    // A single tool change arrives as a file event with sfkt 21, with name1 holding the T number
    // as text.
    EXPECT_EQ(change.sfkt, 21);
    EXPECT_EQ(change.name1, QStringLiteral("102"));
    EXPECT_TRUE(Contents(change.name2).contains("$TC_TP8[2]=6"));

    // A tool loaded or unloaded at the magazine: the single tool file names the one tool
    // with its five values, and reads back as the supervisor's tool change does.
    const struct
    {
        const char *command;
        const char *tool;
        int internal, tno, duplo, changes, minutes;
        bool usable;
        bool inMagazine;
    } cases[] = {
        {"tool-load 4 104 duplo 2 count 20 time 60", "104", 4, 104, 2, 20, 60, true, true},
        {"tool-load 2 102 duplo 1 count 5 time 0 state 6", "102", 2, 102, 1, 5, 0, true, true},
        {"tool-unload 1", "101", 1, 101, 1, 50, 120, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        m_received.files.clear();
        EXPECT_EQ(Sim(QString::fromLatin1(c.command)), QStringLiteral("ok"));
        ASSERT_TRUE(WaitFor([&] { return !m_received.files.isEmpty(); }));
        const DataEvent file = m_received.files.first();
        EXPECT_EQ(file.sfkt, 21);
        EXPECT_EQ(file.name1, QLatin1String(c.tool));
        const QByteArray contents = Contents(file.name2);
        // Five newline-terminated lines, one per value of the single tool record.
        EXPECT_EQ(contents.count('\n'), 5) << contents.constData();
        SingleToolRecord record;
        QString error;
        ASSERT_TRUE(ReadSingleToolFile(file.name2, record, error)) << error.toStdString();
        EXPECT_EQ(record.InterntTNo, c.internal);
        EXPECT_EQ(record.TNo, c.tno);
        EXPECT_EQ(record.DuploNo, c.duplo);
        EXPECT_EQ(record.Vekslinger, c.changes);
        EXPECT_EQ(record.Tid, c.minutes);
        EXPECT_TRUE(record.valid);
        EXPECT_EQ(record.usable, c.usable);
        // The value-4 bit of stateBits is expected set exactly when the tool is not usable. For
        // example, the unloaded tool 101 has usable false and so the bit set.
        EXPECT_EQ((record.stateBits & 4) != 0, !c.usable);

        m_received.files.clear();
        ASSERT_EQ(m_machine.Send(ToolDataRequest(TempFolder())), 0);
        const std::optional<DataEvent> magazine = WaitFile(OrderNumber::ToolData);
        ASSERT_TRUE(magazine.has_value());
        // The whole-magazine file, read as the inventory rebuild reads it.
        MagazineToolTable table;
        ASSERT_TRUE(LoadMagazineToolTable(magazine->name2, table, error)) << error.toStdString();
        // The tool counts as listed only if a slot matches both numbers and is writable. The
        // unloaded tool 101 must therefore not be found.
        const bool listed = std::any_of(table.tools.begin(), table.tools.end(), [&](const MagazineToolSlot &slot) {
            return slot.InterntTNo == c.internal && slot.TNo == c.tno && slot.Writable();
        });
        EXPECT_EQ(listed, c.inMagazine);
    }
    // An unknown internal number and a load command without a T number are both answered with an
    // error.
    EXPECT_TRUE(Sim(QStringLiteral("tool-unload 9")).startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(Sim(QStringLiteral("tool-load 5")).startsWith(QStringLiteral("error: ")));
}

TEST_F(LinkTest, LogFilesUploadFetchAndCrossReference)
{
    ASSERT_EQ(m_machine.Send(LogFolderRequest(QStringLiteral("\\LOG\\MASKIN.DIR"))), 0);
    const std::optional<DataEvent> folder = WaitFile(OrderNumber::LogFolder);
    ASSERT_TRUE(folder.has_value());
    const QByteArray listing = Contents(folder->name2);
    EXPECT_TRUE(listing.contains("M1.TXT,FM,"));
    // M2.TXT carries the nc flag in defaultState and so lists as FN, while M1.TXT lists as FM.
    EXPECT_TRUE(listing.contains("M2.TXT,FN,"));

    // A file still in the NC cannot be fetched before it is uploaded to the hard disk.
    ASSERT_EQ(m_machine.Send(LogFileRequest(1, QStringLiteral("\\LOG\\MASKIN.DIR"), QStringLiteral("M2.TXT"), TempFolder())), 0);
    // Fetching M2.TXT fails with -320 before the upload job has moved it.
    ExpectReport(OrderNumber::LogFile, ReportFailed, -320);
    ASSERT_EQ(m_machine.Send(UploadLogFileJob(QStringLiteral("\\LOG\\MASKIN.DIR"), QStringLiteral("M2.TXT"))), 0);
    ExpectReport(OrderNumber::OrderData, ReportCompleted, 0);
    m_received.files.clear();
    // The same fetch is sent again after the upload completed. Files were cleared first so
    // WaitFile finds only the new event.
    ASSERT_EQ(m_machine.Send(LogFileRequest(1, QStringLiteral("\\LOG\\MASKIN.DIR"), QStringLiteral("M2.TXT"), TempFolder())), 0);
    const std::optional<DataEvent> fetched = WaitFile(OrderNumber::LogFile);
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(Contents(fetched->name2), QByteArray("nc data\n"));

    ASSERT_EQ(m_machine.Send(CrossReferenceRequest(TempFolder())), 0);
    const std::optional<DataEvent> xref = WaitFile(OrderNumber::CrossReference);
    ASSERT_TRUE(xref.has_value());
    // The explicit length of 17 is needed because the expected bytes contain NULs, and a
    // QByteArray built from a plain char pointer stops at the first NUL.
    EXPECT_TRUE(Contents(xref->name2).contains(QByteArray("\0WPD\0W01\0\0MASKIN", 17)));

    // The same file through the cross-reference path.
    m_received.files.clear();
    // The folder is given as a .wpd path named W01. The xref line in defaultState maps W01 to
    // \LOG\MASKIN.DIR, so M1.TXT is found there.
    ASSERT_EQ(m_machine.Send(LogFileRequest(90, QStringLiteral("f:\\dh\\wks.dir\\W01.wpd"), QStringLiteral("M1.TXT"), TempFolder())), 0);
    const std::optional<DataEvent> viaXref = WaitFile(OrderNumber::LogFile);
    ASSERT_TRUE(viaXref.has_value());
    EXPECT_EQ(Contents(viaXref->name2), QByteArray("machine data\n"));

    Sim(QStringLiteral("loggstat 1"));
    const std::optional<VarEvent> request = WaitVar(QStringLiteral("LOGGSTAT"));
    ASSERT_TRUE(request.has_value());
    // The loggstat command makes the simulator send LOGGSTAT with transfer type 1.
    EXPECT_EQ(ParseLogStatus(request->varData).transferType, 1);
}

TEST_F(LinkTest, DdeRequestsAndAnswers)
{
    Sim(QStringLiteral("dde 1;A;B"));
    ASSERT_TRUE(WaitFor([&] { return !m_received.ddes.isEmpty(); }));
    const DdeEvent request = m_received.ddes.first();
    EXPECT_EQ(request.data, QStringLiteral("1;A;B"));

    // The DDE answer reuses the request's order number, and the acknowledgement comes back under
    // that same number.
    ASSERT_EQ(m_machine.R_DDEDATA_M(request.orderNum, QStringLiteral("NCDDE"), QStringLiteral("1"), QStringLiteral("1"),
                                    QStringLiteral("1_0")), 0);
    ExpectReport(request.orderNum, ReportAcknowledged, AckDdeFinished);

    // The nominal tool life round: fetch the control's file, return the completed one.
    ASSERT_EQ(m_machine.Send(NominalLifeRequest(request.orderNum, QStringLiteral("\\TOOLS\\NOMLT.TXT"), TempFolder())), 0);
    const std::optional<DataEvent> nominal = WaitFile(request.orderNum);
    ASSERT_TRUE(nominal.has_value());
    EXPECT_EQ(nominal->sfkt, 90);
    EXPECT_TRUE(Contents(nominal->name2).startsWith("; T      V   M"));
    // The fetched file is copied under the name TNomLT.txt into the temporary folder, the folder
    // that NominalLifeReturn is given next.
    QFile::copy(nominal->name2, TempPath(QStringLiteral("TNomLT.txt")));
    // The return passes back the fetched file's control-side name and date value as they arrived.
    ASSERT_EQ(m_machine.Send(NominalLifeReturn(request.orderNum, nominal->name1, TempFolder(), nominal->dateVal)), 0);
    ExpectReport(request.orderNum, ReportAcknowledged, AckNominalLifeTaken);
}

TEST_F(LinkTest, InjectedFailuresSilenceAndDroppedReports)
{
    Sim(QStringLiteral("fail R_VAR_M -805"));
    ASSERT_EQ(m_machine.Send(ResetJob(0)), 0);
    ExpectReport(OrderNumber::Reset, ReportFailed, -805);
    // The injected failure is used up by the first reset, so the second one is acknowledged.
    ASSERT_EQ(m_machine.Send(ResetJob(0)), 0);  // only once
    ExpectReport(OrderNumber::Reset, ReportAcknowledged, 0);

    Sim(QStringLiteral("silence T_MACHINE_M"));
    m_received.machine.clear();
    ASSERT_EQ(m_machine.T_MACHINE_M(0), 0);
    // With T_MACHINE_M silenced, no status arrives within 60 s of clock time, checked every 2 s.
    EXPECT_FALSE(WaitFor([&] { return !m_received.machine.isEmpty(); }, 60000, 2000));

    Sim(QStringLiteral("drop C_DELETE_M"));
    ASSERT_EQ(m_machine.Send(DeleteFileJob(QStringLiteral("\\MPF.DIR\\A.MPF"))), 0);
    EXPECT_FALSE(WaitFor([&] { return !m_received.reports.isEmpty(); }, 60000, 2000));
    // The dropped telegram was still carried out; only its report is missing.
    EXPECT_FALSE(Sim(QStringLiteral("files")).contains(QStringLiteral("\\MPF.DIR\\A.MPF")));  // done nonetheless

    // clear removes the injected behaviour, after which the status request is answered again.
    EXPECT_EQ(Sim(QStringLiteral("clear")), QStringLiteral("ok"));
    m_received.machine.clear();
    ASSERT_EQ(m_machine.T_MACHINE_M(0), 0);
    EXPECT_TRUE(WaitFor([&] { return !m_received.machine.isEmpty(); }));
    EXPECT_TRUE(Sim(QStringLiteral("no-such-command")).startsWith(QStringLiteral("error")));
}

TEST_F(LinkTest, LinkReopensAfterTheControlDropsIt)
{
    bool sawDrop = false;
    // Latches true on the first disconnected notification, so the later reconnect does not hide
    // the drop.
    QObject::connect(&m_machine, &TMachine::ConnectedChanged, [&](bool connected) { sawDrop = sawDrop || !connected; });
    m_machine.SendSimCommand(QStringLiteral("disconnect"));
    ASSERT_TRUE(WaitFor([&] { return sawDrop; }));
    // The 50 ms reconnect delay set in Connect brings the link back without any further call.
    ASSERT_TRUE(WaitFor([&] { return m_machine.Connected(); }));
    ASSERT_EQ(m_machine.T_MACHINE_M(0), 0);
    EXPECT_TRUE(WaitFor([&] { return !m_received.machine.isEmpty(); }));
}

TEST_F(LinkTest, SendsFailAtOnceWhileTheLinkIsClosed)
{
    m_machine.SetHostEnabled(false);
    EXPECT_FALSE(m_machine.Connected());
    // While the host is disabled, sends return ResultUnreachable at once instead of 0.
    EXPECT_EQ(m_machine.T_MACHINE_M(0), ResultUnreachable);
    EXPECT_EQ(m_machine.Send(ResetJob(0)), ResultUnreachable);

    StopSimulator();
    m_machine.SetHostEnabled(true);
    // With the simulator stopped, the link cannot come up within 2000 ms of clock time, and sends
    // stay unreachable.
    EXPECT_FALSE(WaitFor([&] { return m_machine.Connected(); }, 2000));
    EXPECT_EQ(m_machine.T_MACHINE_M(0), ResultUnreachable);
}

TEST_F(LinkTest, WrongMachineIsRefused)
{
    // A second machine with its own event record. It is not connected through Connect, so its
    // events do not go into m_received.
    TMachine other;
    Received received;
    Record(other, received);
    other.SetMachineIP(QStringLiteral("127.0.0.1"));
    other.SetMachinePort(m_port);
    // M9999 differs from the simulator's M5266, so the identification is refused.
    other.SetMachineID(QStringLiteral("M9999"));
    // A reconnect delay of 100000 ms keeps it from retrying during the test.
    other.SetReconnectMs(100000);
    other.SetHostEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return !received.errors.isEmpty(); }));
    EXPECT_FALSE(other.Connected());
    // After the refusal, a send returns -100 rather than ResultUnreachable.
    EXPECT_EQ(other.T_MACHINE_M(0), -100);
}

TEST_F(LinkTest, ControlMayNotWriteOutsideTheReceiveFolder)
{
    // The "/.." resolves to the parent of the receive folder, just outside it.
    const QString outside = m_dir.path() + QStringLiteral("/../zelt-escape.txt");
    Sim(QStringLiteral("send-file ") + outside + QStringLiteral(" boom"));
    ASSERT_TRUE(WaitFor([&] { return !m_received.reports.isEmpty(); }));
    EXPECT_EQ(m_received.reports.first().typ, ReportFailed);
    EXPECT_EQ(m_received.reports.first().Number0(), -300);
    EXPECT_TRUE(m_received.files.isEmpty());
    // Neither a file event nor the file itself may appear. The refusal shows up only as a failure
    // report with -300.
    EXPECT_FALSE(QFile::exists(outside));

    m_received.reports.clear();
    // A bare ".." is refused too, with no file event.
    Sim(QStringLiteral("send-file .. boom"));
    ASSERT_TRUE(WaitFor([&] { return !m_received.reports.isEmpty(); }));
    EXPECT_TRUE(m_received.files.isEmpty());

    Sim(QStringLiteral("send-file NOTE.TXT hello"));
    ASSERT_TRUE(WaitFor([&] { return !m_received.files.isEmpty(); }));
    // A plain name is placed directly in the receive folder.
    EXPECT_EQ(m_received.files.first().name2, TempPath(QStringLiteral("NOTE.TXT")));
    EXPECT_EQ(Contents(TempPath(QStringLiteral("NOTE.TXT"))), QByteArray("hello"));
}

TEST_F(LinkTest, SimulatorLogsEveryTelegramItReceives)
{
    ASSERT_EQ(m_machine.T_MACHINE_M(0), 0);
    ASSERT_EQ(m_machine.Send(StationReadJob(1)), 0);
    // The wait ensures the simulator has handled both telegrams, and so logged them, before the
    // log is read.
    ASSERT_TRUE(WaitFor([&] { return m_received.machine.size() == 1 && !m_received.vars.isEmpty(); }));
    const QByteArray log = Contents(m_dir.filePath(QStringLiteral("cncsim.log")));
    // Each received telegram is logged as "<- NAME: fields", and a NUL field is written as [NUL].
    // The log shows StationReadJob(1) going out as R_VAR_M with order number 14 and set PSTLESE.
    EXPECT_TRUE(log.contains("<- X_HELLO_M: ZELT1, M5266"));
    EXPECT_TRUE(log.contains("<- T_MACHINE_M: 0"));
    EXPECT_TRUE(log.contains("<- R_VAR_M: 14, 0, PSTLESE, [NUL], 1"));
}

// ---- The pallet system a sequencer is proven against ------------------------------------

// The simulator's own log, for the audit lines.
QString SimLog(const QTemporaryDir &dir)
{
    QFile file(dir.filePath(QStringLiteral("cncsim.log")));
    // A missing log reads as empty, so every contains check on it fails.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_F(LinkTest, FaultsAimAtOneVariableSet)
{
    struct Case
    {
        const char *fault;
        VarJob job;
        // The spared job is sent first. If a fault aimed at one set also hit the others, the
        // spared job would use it up or fail with its number.
        VarJob spared;  // another set or command of the same telegram, done as usual
        // -1 marks a spared job that answers with PSTDATA instead of a report. Otherwise it is the
        // report type expected for the spared job.
        int sparedReport;
    };
    OrderData order;
    order.order = QStringLiteral("4711");
    const Case cases[] = {
        {"fail DNCREM1:RESET -805", ResetJob(0), CycleStartJob(0), ReportFailed},  // -265: nothing active
        {"fail DNCREM1:START -805", CycleStartJob(0), ResetJob(0), ReportAcknowledged},
        {"fail PALTRANS -710", TransportJob(5, 22, 24, 20), StationReadJob(2), -1},
        {"fail PSTLESE -820", StationReadJob(2), ResetJob(0), ReportAcknowledged},
        {"fail PALDATA -820", PalletPositionJob(0, 0, 5, 7, 0), ResetJob(0), ReportAcknowledged},
        {"fail ORDREVAR -805", OrderDataJob(order), ResetJob(0), ReportAcknowledged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(Sim(QString::fromLatin1(c.fault)), QStringLiteral("ok"));
        ASSERT_EQ(m_machine.Send(c.spared), 0);
        // Only StationReadJob, which answers through PSTDATA, has a negative expected report here.
        if (c.sparedReport < 0) {
            EXPECT_TRUE(WaitVar(QStringLiteral("PSTDATA")).has_value());
        } else {
            const std::optional<ReportEvent> report = WaitReport(c.spared.orderNum);
            ASSERT_TRUE(report.has_value());
            EXPECT_EQ(report->typ, c.sparedReport);
            // section(' ', 2) takes the third word of the fault command. For example, "fail
            // PSTLESE -820" gives "-820", and the spared job's number must differ from that -820.
            EXPECT_NE(report->Number0(), QString::fromLatin1(c.fault).section(' ', 2).toInt());
        }
        ASSERT_EQ(m_machine.Send(c.job), 0);
        // Now the targeted job uses up the fault and fails with exactly that number.
        ExpectReport(c.job.orderNum, ReportFailed, QString::fromLatin1(c.fault).section(' ', 2).toInt());
        // Clears vars so the next round's PSTDATA wait cannot be met by this round's event.
        m_received.vars.clear();
    }
    // Each fault was used up once: the positions were never set, pallet 5 never left.
    EXPECT_EQ(Sim(QStringLiteral("places")), QStringLiteral("0|0|5|7"));
}

TEST_F(LinkTest, PalletSystemStatusBitsFollowTheControlCommands)
{
    struct Case
    {
        const char *command;
        bool ready, safe, disconnected;
        // -1 in from and to skips the transport attempt for that case.
        int from, to;         // a transport tried meanwhile (cell stations with offset 20)
        bool refused;
    };
    const Case cases[] = {
        {"system-ready 0", false, true, true, 23, 21, true},
        {"system-ready 1", true, true, true, -1, -1, false},
        {"safety-acknowledged 0", true, false, true, 23, 21, true},
        {"safety-acknowledged 1", true, true, true, -1, -1, false},
        {"fixture-connected 1", true, true, false, 22, 24, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared so that WaitVar returns the PSTATUS sent after this command, not an earlier one.
        m_received.vars.clear();
        EXPECT_EQ(Sim(QString::fromLatin1(c.command)), QStringLiteral("ok"));
        const std::optional<VarEvent> status = WaitVar(QStringLiteral("PSTATUS"));
        ASSERT_TRUE(status.has_value());
        const PalletSystemStatus bits = ParsePalletSystemStatus(status->varData);
        EXPECT_EQ(bits.systemReady, c.ready);
        EXPECT_EQ(bits.changeAreaSafe, c.safe);
        EXPECT_EQ(bits.fixtureSystemDisconnected, c.disconnected);
        if (c.from > 0) {
            // Station 23 holds pallet 7 and station 22 holds pallet 5 in defaultState, so the
            // transport names the pallet actually there.
            const int pallet = c.from == 23 ? 7 : 5;
            ASSERT_EQ(m_machine.Send(TransportJob(pallet, c.from, c.to, 20)), 0);
            ExpectReport(OrderNumber::Transport, ReportFailed, -700);
            // Each refused transport also leaves an event line in the simulator log naming the
            // pallet.
            EXPECT_TRUE(SimLog(m_dir).contains(QStringLiteral("event: refused transport of pallet %1").arg(pallet)));
        }
    }
    // With the fixture system connected the buffer still works, the mounting station not.
    ASSERT_EQ(m_machine.Send(TransportJob(7, 23, 21, 20)), 0);
    EXPECT_TRUE(WaitVar(QStringLiteral("PALPOS"), [](const VarEvent &v) {
        return ParsePalletPositions(v.varData).changer == 7;
    }).has_value());
    EXPECT_TRUE(Sim(QStringLiteral("system-ready x")).startsWith(QStringLiteral("error")));
}

TEST_F(LinkTest, OperatorPutsPalletsByHandAndReadsChips)
{
    EXPECT_EQ(Sim(QStringLiteral("hand-take mounting")), QStringLiteral("ok"));
    // Taking the pallet off station 2 makes the station report itself empty, as "2|0|0|0".
    ASSERT_TRUE(WaitVar(QStringLiteral("PSTDATA"), [](const VarEvent &v) { return v.varData == QLatin1String("2|0|0|0"); }));
    m_received.vars.clear();
    EXPECT_EQ(Sim(QStringLiteral("hand-put mounting 9")), QStringLiteral("ok"));
    const std::optional<VarEvent> positions = WaitVar(QStringLiteral("PALPOS"));
    ASSERT_TRUE(positions.has_value());
    EXPECT_EQ(positions->varData, QStringLiteral("0|0|9|7"));
    const std::optional<VarEvent> chip = WaitVar(QStringLiteral("PSTDATA"));
    ASSERT_TRUE(chip.has_value());
    EXPECT_EQ(chip->orderNum, 0);  // of the station's own accord
    // Pallet 9 reads with the chip values 1 and 1 set for it by the "chip 9 1 1" line of
    // defaultState.
    EXPECT_EQ(chip->varData, QStringLiteral("2|9|1|1"));

    m_received.vars.clear();
    EXPECT_EQ(Sim(QStringLiteral("chip-read 3")), QStringLiteral("ok"));
    const std::optional<VarEvent> read = WaitVar(QStringLiteral("PSTDATA"));
    ASSERT_TRUE(read.has_value());
    // A chip-read command makes station 3 report pallet 7 with fixture 4 and individual 1, as in
    // defaultState.
    EXPECT_EQ(read->varData, QStringLiteral("3|7|4|1"));

    // Each of these commands must be answered with an error.
    for (const char *refused : {"hand-put buffer 9", "hand-put changer 7", "hand-put mounting 0", "hand-put 4 3",
                                "chip-read nowhere"})
        EXPECT_TRUE(Sim(QString::fromLatin1(refused)).startsWith(QStringLiteral("error"))) << refused;
    const QString log = SimLog(m_dir);
    EXPECT_TRUE(log.contains(QStringLiteral("event: pallet 5 taken off station 2 by hand")));
    EXPECT_TRUE(log.contains(QStringLiteral("event: pallet 9 put on station 2 by hand")));
}

TEST_F(LinkTest, InterlocksRefuseWhatTheMachineRefuses)
{
    const QString palletProgram = QStringLiteral("\\MPF.DIR\\PALETTINN.MPF");
    // A main program does not start on an empty spindle.
    ASSERT_EQ(m_machine.Send(ActivateProgramJob(QStringLiteral("\\MPF.DIR\\A.MPF"))), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    // The cycle start is refused with -805, because no pallet is on the spindle.
    ExpectReport(OrderNumber::CycleStart, ReportFailed, -805);
    EXPECT_TRUE(SimLog(m_dir).contains(QStringLiteral("event: refused start of \\MPF.DIR\\A.MPF: the spindle is empty")));

    // Pallet 5 onto the spindle.
    ASSERT_EQ(m_machine.Send(TransportJob(5, 22, 21, 20)), 0);
    ASSERT_TRUE(WaitVar(QStringLiteral("PALPOS"), [](const VarEvent &v) { return ParsePalletPositions(v.varData).changer == 5; }));
    ASSERT_EQ(m_machine.Send(ActivateProgramJob(palletProgram, 5)), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    // Running the pallet-in program for pallet 5 moves it from the changer into the machine.
    ASSERT_TRUE(WaitVar(QStringLiteral("PALPOS"), [](const VarEvent &v) { return ParsePalletPositions(v.varData).machine == 5; }));

    // Not off the spindle before the pallet-out program has released it ...
    ASSERT_EQ(m_machine.Send(TransportJob(5, 21, 22, 20)), 0);
    // Taking the pallet back from 21 to 22 is refused until the pallet-out program has ended.
    ExpectReport(OrderNumber::Transport, ReportFailed, -700);
    EXPECT_TRUE(SimLog(m_dir).contains(QStringLiteral("the pallet-out program has not ended")));
    // ... nor while a cycle runs.
    Sim(QStringLiteral("cycle-ms 60000"));
    ASSERT_EQ(m_machine.Send(ActivateProgramJob(QStringLiteral("\\MPF.DIR\\A.MPF"))), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    ExpectReport(OrderNumber::CycleStart, ReportAcknowledged, 0);
    ASSERT_EQ(m_machine.Send(TransportJob(5, 21, 22, 20)), 0);
    ExpectReport(OrderNumber::Transport, ReportFailed, -700);
    EXPECT_TRUE(SimLog(m_dir).contains(QStringLiteral("a cycle runs")));
    // Ends the long cycle so the next program can be activated.
    EXPECT_EQ(Sim(QStringLiteral("abort")), QStringLiteral("ok"));

    // The pallet-out program releases the pallet for the transport that carries it off.
    Sim(QStringLiteral("cycle-ms 100"));
    ASSERT_EQ(m_machine.Send(ActivateProgramJob(palletProgram, 5)), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    m_received.vars.clear();
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    // Only after the pallet-out program reports program end is the transport off the spindle
    // allowed.
    ASSERT_TRUE(WaitVar(QStringLiteral("PSTATUS"), [](const VarEvent &v) { return ParsePalletSystemStatus(v.varData).programEnd; }));
    ASSERT_EQ(m_machine.Send(TransportJob(5, 21, 22, 20)), 0);
    EXPECT_TRUE(WaitVar(QStringLiteral("PALPOS"), [](const VarEvent &v) { return ParsePalletPositions(v.varData).mounting == 5; }));
}

TEST_F(LinkTest, AbortFeedHoldAndStartDelay)
{
    ASSERT_EQ(m_machine.Send(PalletPositionJob(0, 5, 0, 7, 0)), 0);
    ExpectReport(OrderNumber::OrderData, ReportAcknowledged, 0);
    Sim(QStringLiteral("cycle-ms 60000"));
    Sim(QStringLiteral("start-delay-ms 1000"));
    ASSERT_EQ(m_machine.Send(ActivateProgramJob(QStringLiteral("\\MPF.DIR\\A.MPF"))), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    // Waiting for this answer also waits for the events of the commands before it, so the clears
    // below remove them all.
    Sim(QStringLiteral("places"));  // its answer comes after everything sent before it
    m_received.machine.clear();
    m_received.vars.clear();
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    ExpectReport(OrderNumber::CycleStart, ReportAcknowledged, 0);
    // Between the acknowledgement and the machining the axes are no longer safe.
    const std::optional<VarEvent> starting = WaitVar(QStringLiteral("PSTATUS"));
    ASSERT_TRUE(starting.has_value());
    EXPECT_FALSE(ParsePalletSystemStatus(starting->varData).readyForPalletChange);
    // During the 1000 ms start delay, PSTATUS has already changed but no running status has been
    // sent yet.
    EXPECT_TRUE(m_received.machine.isEmpty());
    // Allows 300000 ms of clock time for the delayed start to report running.
    ASSERT_TRUE(WaitFor([&] { return !m_received.machine.isEmpty() && m_received.machine.last().machineStatus == 2; },
                        300000));

    // A feed hold looks like an idle machine without M30, with the axes out of safety.
    m_received.vars.clear();
    EXPECT_EQ(Sim(QStringLiteral("feed-hold")), QStringLiteral("ok"));
    // Reads last() without an emptiness check, relying on the running status event received just
    // above.
    ASSERT_TRUE(WaitFor([&] { return m_received.machine.last().machineStatus == 1; }));
    const std::optional<VarEvent> held = WaitVar(QStringLiteral("PSTATUS"));
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(ParsePalletSystemStatus(held->varData).readyForPalletChange);
    EXPECT_FALSE(ParsePalletSystemStatus(held->varData).programEnd);
    // A second feed hold is refused while one is in force. A cycle start during the hold fails
    // with -200.
    EXPECT_TRUE(Sim(QStringLiteral("feed-hold")).startsWith(QStringLiteral("error")));
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    ExpectReport(OrderNumber::CycleStart, ReportFailed, -200);
    EXPECT_EQ(Sim(QStringLiteral("resume")), QStringLiteral("ok"));
    ASSERT_TRUE(WaitFor([&] { return m_received.machine.last().machineStatus == 2; }));

    // The operator aborts: idle, no M30, the axes back in their safe position.
    m_received.vars.clear();
    EXPECT_EQ(Sim(QStringLiteral("abort")), QStringLiteral("ok"));
    ASSERT_TRUE(WaitFor([&] { return m_received.machine.last().machineStatus == 1; }));
    const std::optional<VarEvent> aborted = WaitVar(QStringLiteral("PSTATUS"));
    ASSERT_TRUE(aborted.has_value());
    EXPECT_TRUE(ParsePalletSystemStatus(aborted->varData).readyForPalletChange);
    EXPECT_FALSE(ParsePalletSystemStatus(aborted->varData).programEnd);
    // After the abort there is nothing left to abort or resume, so both commands answer with an
    // error.
    EXPECT_TRUE(Sim(QStringLiteral("abort")).startsWith(QStringLiteral("error")));
    EXPECT_TRUE(Sim(QStringLiteral("resume")).startsWith(QStringLiteral("error")));

    const QString log = SimLog(m_dir);
    for (const char *line : {"event: cycle start program=\\MPF.DIR\\A.MPF pallet=5",
                             "event: feed hold program=\\MPF.DIR\\A.MPF pallet=5",
                             "event: feed resumed program=\\MPF.DIR\\A.MPF pallet=5",
                             "event: cycle aborted (operator) program=\\MPF.DIR\\A.MPF pallet=5"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;
}

TEST_F(LinkTest, RunCanBeAuditedFromTheLog)
{
    OrderData order;
    order.order = QStringLiteral("100200300");
    order.operation = QStringLiteral("0010");
    order.serialNumber = QStringLiteral("SN7");
    order.documentName = QStringLiteral("TEGNING.PDF");
    ASSERT_EQ(m_machine.Send(OrderDataJob(order)), 0);
    ExpectReport(OrderNumber::OrderData, ReportAcknowledged, 0);
    // A raw R_VAR_M whose text the simulator cannot take is refused with -820. It is still logged
    // as an "order data unreadable" event.
    ASSERT_EQ(m_machine.R_VAR_M(4, 0, QStringLiteral("ORDREVAR"), NulText(), QStringLiteral("100200300|1")), 0);
    ExpectReport(OrderNumber::OrderData, ReportFailed, -820);

    ASSERT_EQ(m_machine.Send(TransportJob(7, 23, 21, 20)), 0);
    ASSERT_TRUE(WaitVar(QStringLiteral("PALPOS"), [](const VarEvent &v) { return ParsePalletPositions(v.varData).changer == 7; }));
    ASSERT_EQ(m_machine.Send(ActivateProgramJob(QStringLiteral("\\MPF.DIR\\PALETTINN.MPF"), 5)), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    // loadingFinished marks the end of the pallet-in program that takes pallet 7.
    ASSERT_TRUE(WaitVar(QStringLiteral("PSTATUS"), [](const VarEvent &v) { return ParsePalletSystemStatus(v.varData).loadingFinished; }));
    ASSERT_EQ(m_machine.Send(ActivateProgramJob(QStringLiteral("\\MPF.DIR\\A.MPF"))), 0);
    ExpectReport(OrderNumber::Program, ReportCompleted, 0);
    m_received.vars.clear();
    ASSERT_EQ(m_machine.Send(CycleStartJob(0)), 0);
    ASSERT_TRUE(WaitVar(QStringLiteral("PSTATUS"), [](const VarEvent &v) { return ParsePalletSystemStatus(v.varData).programEnd; }));

    QStringList events;
    for (const QString &line : SimLog(m_dir).split('\n')) {
        // Keeps only the text after " event: ", which drops whatever the log puts before it on the
        // line.
        if (line.contains(QStringLiteral(" event: ")))
            events.append(line.section(QStringLiteral(" event: "), 1));
    }
    // The count of exactly 7 events proves that nothing else, such as the refused telegram or a
    // repeated line, was logged as an event.
    ASSERT_EQ(events.size(), 7) << events.join('\n').toStdString();
    EXPECT_EQ(events[0], QStringLiteral("order data order=100200300 batch= material= operation=0010 serial=SN7 workcentre= "
                                        "document= version= name=TEGNING"));
    EXPECT_EQ(events[1], QStringLiteral("order data unreadable: 100200300|1"));
    EXPECT_EQ(events[2], QStringLiteral("transport arrived pallet=7 from=3 to=100"));
    EXPECT_EQ(events[3], QStringLiteral("cycle start program=\\MPF.DIR\\PALETTINN.MPF pallet=0"));
    // The cycle times vary, so only the part before "seconds=" is compared.
    EXPECT_TRUE(events[4].startsWith(QStringLiteral("cycle end program=\\MPF.DIR\\PALETTINN.MPF pallet=7 seconds=")));
    EXPECT_EQ(events[5], QStringLiteral("cycle start program=\\MPF.DIR\\A.MPF pallet=7"));
    EXPECT_TRUE(events[6].startsWith(QStringLiteral("cycle end program=\\MPF.DIR\\A.MPF pallet=7 seconds=")));
}

} // namespace
} // namespace zelt

namespace zelt {
namespace {

// The service tool against the same simulator: one line per event.
TEST_F(LinkTest, CnctoolPrintsTheStatusAnswer)
{
    // The tool runs as a separate client against the same simulator while m_machine stays
    // connected. waitForFinished counts real time, not the fake clock.
    QProcess tool;
    tool.start(QStringLiteral(CNCTOOL_PATH), {QStringLiteral("--machine"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                                              QStringLiteral("--wait"), QStringLiteral("300"),
                                              QStringLiteral("T_MACHINE_M"), QStringLiteral("0")});
    ASSERT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    // The status line starts with the same values the status test checks through TMachine.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("R_MACHINE_H: 0, 101, 1, [NUL], "))) << lines.first().toStdString();

    tool.start(QStringLiteral(CNCTOOL_PATH), {QStringLiteral("--machine"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                                              QStringLiteral("--wait"), QStringLiteral("300"), QStringLiteral("R_VAR_M"),
                                              QStringLiteral("14"), QStringLiteral("0"), QStringLiteral("PSTLESE"),
                                              QStringLiteral("NUL"), QStringLiteral("3")});
    ASSERT_TRUE(tool.waitForFinished(20000));
    // The tool's R_VAR_M for station 3 prints the PSTDATA answer with the defaultState values of
    // pallet 7, "3|7|4|1".
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()).trimmed(), QStringLiteral("R_VAR_H: 14, 0, PSTDATA, [NUL], 3|7|4|1"));

    tool.start(QStringLiteral(CNCTOOL_PATH), {QStringLiteral("--machine"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                                              QStringLiteral("T_MACHINE_M")});
    ASSERT_TRUE(tool.waitForFinished(20000));
    // T_MACHINE_M without its order number is rejected with exit code 2, without a telegram being
    // printed.
    EXPECT_EQ(tool.exitCode(), 2);  // wrong argument count
}

} // namespace
} // namespace zelt
