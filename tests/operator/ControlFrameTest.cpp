#include "AskDlg.h"
#include "MailUnit.h"
#include "MaskFeil.h"
#include "SupvMask.h"
#include "VelgDlg.h"
#include "ZeltCtrl.h"

#include "DBUtil.h"
#include "FakeClock.h"
#include "PalettDB.h"
#include "ScriptedOperator.h"
#include "TempKat.h"
#include "TestDatabase.h"
#include "Util.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

namespace zelt::test {
namespace {

// The helpers' SQL also writes machine number 7 literally, so this constant and those statements
// must change together.
constexpr int Machine = 7;

// One MaskinTid period as read back; open is true when its Slutt is null.
struct TimeRow
{
    QString driftsstatus;
    QString beskrivelse;
    QString spesifikasjon;
    bool open = false;
};

// A control frame and the machine status window over a fresh cell database, with the
// operator's answers scripted and the clock under the test's control.
class ControlFrameTest : public CellDatabaseTest
{
protected:
    void SetUp() override
    {
        CellDatabaseTest::SetUp();
        // The clock and temp folder are set before any window is built, so the windows' first
        // timestamps and files use them.
        SetAppClock(&m_clock);
        m_oldTemp = TempFolder();
        QDir(Folder()).mkpath("temp");
        SetTempFolder(Folder() + "/temp/");
        // ToolsOK and SnartFerdig start at 1 so that tests can see a stop cause clear them.
        Run("Insert Into Maskiner (MaskNo, WorkCenter, Modus, ToolsOK, SnartFerdig, Status) Values (7, 4711, 0, 1, 1, 0)");
        m_mode = std::make_unique<OperatingMode>();
        m_mode->SetMachineNumber(Machine);
        m_status = std::make_unique<TMaskinStatusForm>(*m_mode);
        m_frame = std::make_unique<TZeltCtrlFrame>();
        m_frame->SetOperatingMode(m_mode.get());
        m_frame->SetDialogs(&m_ask, &m_select);
        // The second argument true keeps the NyDel and Lager buttons visible;
        // ButtonsReachTheirWindows... checks that false hides them.
        m_frame->PrepareControlFrame(Machine, true);
        m_status->SetStopCauseRegistration([this](int machine, const QString &message, const QDateTime &time) {
            m_stopCauses.push_back({machine, message, time});
        });
    }
    // Frees the frame and the status window before the mode they hold references to, then restores
    // the temp folder and removes the fake clock before the database goes away.
    void TearDown() override
    {
        m_frame.reset();
        m_status.reset();
        m_mode.reset();
        SetTempFolder(m_oldTemp);
        SetAppClock(nullptr);
        CellDatabaseTest::TearDown();
    }

    QComboBox *ModeChoice() { return m_frame->findChild<QComboBox *>("MaskinModus"); }
    QString Comment() { return m_frame->findChild<QLabel *>("Kommentar")->text(); }

    std::vector<TimeRow> TimeRows()
    {
        std::vector<TimeRow> rows;
        // Periods of one clock second share their start; the open one is the latest.
        auto query = NewQuery(Db().InternBase, "Select * From MaskinTid Where MaskNo = 7 "
                                               "Order By Start, Case When Slutt Is Null Then 1 Else 0 End");
        EXPECT_TRUE(query->Open());
        for (; !query->Eof(); query->Next())
            rows.push_back({query->FieldText("Driftsstatus"), query->FieldText("Beskrivelse"),
                            query->FieldText("Spesifikasjon"), query->IsNull("Slutt")});
        return rows;
    }

    int MachineMode() { return Db().SelectInt("Select Modus From Maskiner Where MaskNo = 7"); }

    // Alarm settings leading to a stand-in sendmail that records the message it gets.
    void SetUpDesktopMail()
    {
        // The script copies its standard input into the file "mail" in the test folder; it needs
        // owner-execute permission to be run as the mail command.
        const QString script = Folder() + "/fake-sendmail";
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\ncat > '%1/mail'\n").arg(Folder()).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetSetting("Program", "EMail", "True");
        // The host and the mail form's SMTPServer field are left empty, so no server is named and
        // the mail goes to MailKommando.
        SetSetting("Program", "Vertsmaskin", "");
        SetSetting("Program", "ReturAdresse", "zelt@example.test");
        SetSetting("Program", "Mottaker", "ops@example.test");
        SetSetting("Program", "MailKommando", script);
        m_mail = std::make_unique<TMailForm>();
        m_mail->findChild<QLineEdit *>("SMTPServer")->clear();
        m_status->SetMailForm(m_mail.get());
    }

    // Returns an empty array when no mail has been sent, because the file does not exist yet.
    QByteArray SentMail()
    {
        QFile file(Folder() + "/mail");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    struct StopCause
    {
        int machine;
        QString message;
        QDateTime time;
    };

    FakeClock m_clock;
    ScriptedOperator m_operator;
    QString m_oldTemp;
    TAskForm m_ask;
    TSelectForm m_select;
    std::unique_ptr<OperatingMode> m_mode;
    std::unique_ptr<TMaskinStatusForm> m_status;
    std::unique_ptr<TZeltCtrlFrame> m_frame;
    std::unique_ptr<TMailForm> m_mail;
    std::vector<StopCause> m_stopCauses;
};

TEST_P(ControlFrameTest, FrameStartsWithSupervisorStartedUntilTheFirstChoice)
{
    // Thirteen entries while the start-up entry is still there; the first real choice removes it,
    // leaving twelve.
    ASSERT_EQ(ModeChoice()->count(), 13);
    EXPECT_EQ(ModeChoice()->currentText(), "Maskinsupervisor startet");
    EXPECT_EQ(ModeChoice()->maxVisibleItems(), 15);
    EXPECT_EQ(m_mode->Mode(), ModeManual);

    // Item 5 is a stop cause: the mode stays manual, Modus is 0, ToolsOK and SnartFerdig are
    // cleared, and one open "Stopp" period is written.
    m_frame->ChooseItem(5);
    EXPECT_EQ(ModeChoice()->count(), 12);
    EXPECT_EQ(ModeChoice()->findText("Maskinsupervisor startet"), -1);
    EXPECT_EQ(m_mode->Mode(), ModeManual);
    EXPECT_EQ(MachineMode(), 0);
    EXPECT_EQ(Db().SelectInt("Select ToolsOK From Maskiner Where MaskNo = 7"), 0);
    EXPECT_EQ(Db().SelectInt("Select SnartFerdig From Maskiner Where MaskNo = 7"), 0);
    const auto rows = TimeRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].driftsstatus, "Stopp");
    EXPECT_EQ(rows[0].beskrivelse, "Planlagt vedlikehold");
    EXPECT_EQ(rows[0].spesifikasjon, "Planlagt vedlikehold");
    EXPECT_TRUE(rows[0].open);
}

TEST_P(ControlFrameTest, StopCauseDetailsFeedTheTimeLog)
{
    const struct
    {
        const char *why;
        int item;
        std::function<void(ScriptedOperator &)> answers;
        QString comment;
        QString spesifikasjon;
    } cases[] = {
        {"picked cause", 7, [](ScriptedOperator &o) { o.QueueChoice(2); }, "Verktøyveksler", "Verktøyveksler"},
        {"free text after Øvrig", 7,
         [](ScriptedOperator &o) {
             o.QueueChoice(10);
             o.QueueText("Lekkasje i kjølevæske");
         },
         "Lekkasje i kjølevæske", "Lekkasje i kjølevæske"},
        {"pick cancelled", 7, [](ScriptedOperator &o) { o.QueueButton(IdCancel); }, "", "Akutt maskinstopp"},
        {"free text cancelled", 7,
         [](ScriptedOperator &o) {
             o.QueueChoice(10);
             o.QueueButton(IdCancel);
         },
         "", "Akutt maskinstopp"},
        {"waiting cause", 9, [](ScriptedOperator &o) { o.QueueChoice(2); }, "Venter på truck", "Venter på truck"},
        {"cause without details", 10, [](ScriptedOperator &) {}, "", "Testing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        m_operator.Clear();
        c.answers(m_operator);
        // Each pass advances five seconds, so every period starts at its own second and the
        // ordering in TimeRows holds.
        m_clock.Advance(5'000);
        m_frame->ChooseItem(c.item);
        EXPECT_EQ(Comment(), c.comment);
        const auto rows = TimeRows();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back().driftsstatus, "Stopp");
        EXPECT_EQ(rows.back().beskrivelse, ModeChoice()->itemText(c.item));
        EXPECT_EQ(rows.back().spesifikasjon, c.spesifikasjon);
        // Item 10 has no detail list, so no choice prompt is expected for it.
        if (c.item != 10) {
            ASSERT_GE(m_operator.Count(), 1);
            EXPECT_EQ(m_operator.Shown()[0].kind, PromptKind::Choice);
            EXPECT_EQ(m_operator.Shown()[0].caption, ModeChoice()->itemText(c.item));
            EXPECT_EQ(m_operator.Shown()[0].items, StopCauseDetails(ModeChoice()->itemText(c.item)));
        }
        // Only the Øvrig cases reach a second prompt, the free-text question with its fixed
        // default.
        if (m_operator.Count() == 2) {
            EXPECT_EQ(m_operator.Last().kind, PromptKind::TextInput);
            EXPECT_EQ(m_operator.Last().text, "Spesifiser nærmere:");
            EXPECT_EQ(m_operator.Last().defaultText, "Øvrig (kommentar)");
        }
    }
}

TEST_P(ControlFrameTest, AutomaticWithAPalletNotReadyAsksFirst)
{
    const struct
    {
        const char *why;
        bool notReady;
        bool noQuestion;
        int answer;
        bool asked;
        int mode;
    } cases[] = {
        {"answer no", true, false, IdNo, true, ModeManual},
        {"answer yes", true, false, IdYes, true, ModeAutomatic},
        {"machining unmanned", true, true, IdNo, false, ModeAutomatic},
        {"pallet ready", false, false, IdNo, false, ModeAutomatic},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Each pass starts from manual with item 0, so that item 1 is always a real switch to
        // automatic.
        m_frame->ChooseItem(0);
        m_operator.Clear();
        m_frame->SetPalletNotReady(c.notReady);
        m_mode->SetNoQuestion(c.noQuestion);
        m_operator.QueueButton(c.answer);
        // The question is asked only when the pallet is not ready and NoQuestion is off; answering
        // No keeps manual, and the combo index and Modus follow the mode.
        m_frame->ChooseItem(1);
        EXPECT_EQ(m_operator.WasShown("Oppstart",
                                      "Paletten som står i maskinen er ikke maskineringsklar og kan bli kjørt ut.\n"
                                      "Korriger status på paletten hvis dette er feil.\n"
                                      "Fortsette med å sette systemet i Automatisk modus?"),
                  c.asked);
        EXPECT_EQ(m_mode->Mode(), c.mode);
        EXPECT_EQ(ModeChoice()->currentIndex(), c.mode);
        EXPECT_EQ(MachineMode(), c.mode);
        // An answer left unused is dropped so that it cannot answer anything in the next pass's
        // ChooseItem(0).
        if (!c.asked)
            m_operator.Clear();
    }
}

TEST_P(ControlFrameTest, ErrorInAutomaticModeStopsAlarmsAndAsksForTheCause)
{
    SetUpDesktopMail();
    m_frame->ChooseItem(1);
    ASSERT_EQ(m_mode->Mode(), ModeAutomatic);
    const QString text = "Transport av palett 3 til maskin tok for lang tid";
    // The sleep total on the fake clock is recorded here to show that the stop path does not
    // sleep.
    const qint64 slept = m_clock.SleptMs();
    // An error while automatic appends the manual-mode note to the list, switches the mode and
    // stores the error with Feil = 1, all before this call returns.
    m_status->AddOperatingMessage(true, text);

    // The stop itself happens at once, without a wait.
    EXPECT_EQ(m_status->OperatingMessages(), (QStringList{text, "Maskin satt til manuell modus"}));
    EXPECT_EQ(m_mode->Mode(), ModeManual);
    EXPECT_EQ(MachineMode(), 0);
    EXPECT_EQ(Db().SelectInt("Select Count(*) From DriftsMelding Where MaskNo = 7 And Feil = 1"), 1);
    EXPECT_EQ(Db().SelectText("Select Melding From DriftsMelding Where MaskNo = 7"), text);
    EXPECT_EQ(m_clock.SleptMs(), slept);
    // The alarm and the question come when the event loop turns, once.
    EXPECT_TRUE(SentMail().isEmpty());
    EXPECT_TRUE(m_stopCauses.empty());
    // Two event-loop turns let the deferred alarm mail and the stop-cause question run; before
    // them both are still absent.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(SentMail().contains(("Subject: M7: " + text).toUtf8())) << SentMail().toStdString();
    ASSERT_EQ(m_stopCauses.size(), 1u);
    EXPECT_EQ(m_stopCauses[0].machine, Machine);
    EXPECT_EQ(m_stopCauses[0].message, text);
    // The stop cause carries the fake clock's current time.
    EXPECT_EQ(m_stopCauses[0].time, m_clock.Now());

    // The message list is also written to DriftsMeldinger.Txt in the temp folder, including the
    // mode note.
    QFile file(TempFolder() + "DriftsMeldinger.Txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Maskin satt til manuell modus"));
}

TEST_P(ControlFrameTest, ErrorInManualModeIsOnlyListedFiledAndStored)
{
    SetUpDesktopMail();
    // The text is 101 characters long: 20 before the x's, 80 x's and a closing quote.
    const QString text = QString("Verktøydata feilet: ").append(QString(80, 'x')).append("'");
    m_status->AddOperatingMessage(true, text);
    m_status->AddOperatingMessage(false, "Palett 3 ankommet");

    EXPECT_EQ(m_status->OperatingMessages(), (QStringList{text, "Palett 3 ankommet"}));
    EXPECT_TRUE(SentMail().isEmpty());
    EXPECT_TRUE(m_stopCauses.empty());
    EXPECT_EQ(Db().SelectInt("Select Count(*) From DriftsMelding Where MaskNo = 7"), 2);
    EXPECT_EQ(Db().SelectInt("Select Count(*) From DriftsMelding Where Feil = 0"), 1);
    // Only the first 75 characters reach the database, which cuts off the quote, while the
    // on-screen list keeps the whole text.
    EXPECT_EQ(Db().SelectText("Select Melding From DriftsMelding Where Feil = 1"), text.left(75));
}

TEST_P(ControlFrameTest, MessageFileThatCannotBeSavedIsNoted)
{
    // The folder does not exist, so saving the message file fails and a note is added to the list.
    SetTempFolder(Folder() + "/missing/folder/");
    m_status->AddOperatingMessage(false, "Palett 3 ankommet");
    EXPECT_EQ(m_status->OperatingMessages(), (QStringList{"Palett 3 ankommet", "Feil ved lagring av driftsmelding"}));
    // Only the original message is stored; the failure note appears in the list but not in
    // DriftsMelding.
    EXPECT_EQ(Db().SelectInt("Select Count(*) From DriftsMelding"), 1);
}

TEST_P(ControlFrameTest, FailedAlarmMailIsShownAndTheStopCauseStillAsked)
{
    QTcpServer probe;
    // Listening on port 0 obtains a free port; closing it again leaves a port where nothing
    // listens.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int closedPort = probe.serverPort();
    probe.close();
    SetSetting("Program", "EMail", "True");
    SetSetting("Program", "Vertsmaskin", "127.0.0.1");
    SetSetting("Program", "SmtpPort", QString::number(closedPort));
    SetSetting("Program", "ReturAdresse", "zelt@example.test");
    SetSetting("Program", "Mottaker", "ops@example.test");
    // This setting bounds how long the failing mail attempt may take.
    SetSetting("Program", "AlarmTidsavbruddMs", "500");
    TMailForm mail;
    m_status->SetMailForm(&mail);
    m_frame->ChooseItem(1);
    m_operator.Clear();

    m_status->AddOperatingMessage(true, "Cycle Start timeout (hovedprogram)");
    // No prompt appears before the event loop turns, because the alarm is deferred.
    EXPECT_EQ(m_operator.Count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, TMailForm::GeneralErrorCaption());
    EXPECT_NE(m_operator.Last().text, "Sendt");
    // The mail failure is shown to the operator, but the stop cause is still registered and the
    // mode is still manual.
    EXPECT_EQ(m_stopCauses.size(), 1u);
    EXPECT_EQ(m_mode->Mode(), ModeManual);
}

TEST_P(ControlFrameTest, StopCauseWindowRegistersTheCause)
{
    // The test-mode flag is saved here and restored before any ASSERT, so an early return cannot
    // leave it switched on.
    const bool testMode = IsTestMode();
    SetTestMode(true);
    TMaskFeilForm stopCauses;
    OperatingMode mode;
    mode.SetMachineNumber(Machine);
    TMaskinStatusForm status(mode);
    // A real stop-cause window is connected here instead of the fixture's vector, so its prompt
    // and file can be checked.
    status.SetStopCauseRegistration([&stopCauses](int machine, const QString &message, const QDateTime &time) {
        stopCauses.RegisterStopCause(machine, message, time);
    });
    status.ChooseMode(ModeAutomatic);
    m_operator.QueueText("Palett satt fast i veksleren");
    status.AddOperatingMessage(true, "Palettveksling feilet");
    QCoreApplication::processEvents();
    SetTestMode(testMode);

    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().caption, "Registrering av årsak til avbrutt automatisk kjøring");
    // Registration writes one Stopp-*.Txt file in the temp folder, holding both the error and the
    // operator's answer.
    const QStringList files = QDir(TempFolder()).entryList({"Stopp-*.Txt"});
    ASSERT_EQ(files.size(), 1);
    QFile file(TempFolder() + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("Palettveksling feilet"));
    EXPECT_TRUE(content.contains("Palett satt fast i veksleren"));
}

TEST_P(ControlFrameTest, MachineNumberNotSetLeavesMaskinerAlone)
{
    // A mode whose machine number was never set must not write to any Maskiner row.
    OperatingMode mode;
    TMaskinStatusForm status(mode);
    ASSERT_EQ(status.MachineNumber(), MachineNotSet);
    status.ChooseMode(ModeAutomatic);
    mode.SwitchToManual();
    EXPECT_EQ(Db().SelectInt("Select ToolsOK From Maskiner Where MaskNo = 7"), 1);
    EXPECT_EQ(Db().SelectInt("Select Count(*) From Maskiner Where Modus <> 0"), 0);
}

TEST_P(ControlFrameTest, ModeOperationsAndTheStatusWindowShowingThem)
{
    QStringList log;
    QObject::connect(m_mode.get(), &OperatingMode::StatusLogLine, [&](const QString &line) { log << line; });
    auto *testFil = m_status->findChild<QPushButton *>("TestFil");

    const struct
    {
        int mode;
        bool automatic;
        bool withChange;
    } checks[] = {{0, false, false}, {1, true, true}, {2, false, true}, {3, true, true}};
    for (const auto &c : checks) {
        m_status->ChooseMode(c.mode);
        EXPECT_EQ(m_mode->IsAutomaticMode(false), c.automatic) << c.mode;
        EXPECT_EQ(m_mode->IsAutomaticMode(true), c.withChange) << c.mode;
        EXPECT_EQ(testFil->isEnabled(), c.mode == 0);
        EXPECT_EQ(MachineMode(), c.mode);
    }
    // One log line for each ChooseMode in the table.
    EXPECT_EQ(log.size(), 4);
    EXPECT_EQ(log.last(), "10:00:00 ZELT modus endret til Automatisk -> Manuell");

    const struct
    {
        int from;
        std::function<void()> operation;
        int to;
        int logged;
    } transitions[] = {
        {2, [this] { m_mode->FinishModeChange(true); }, 1, 1},
        {3, [this] { m_mode->FinishModeChange(true); }, 3, 0},
        {3, [this] { m_mode->FinishModeChange(false); }, 0, 1},
        {2, [this] { m_mode->FinishModeChange(false); }, 2, 0},
        {0, [this] { m_mode->SwitchToAutomatic(); }, 1, 1},
        {2, [this] { m_mode->SwitchToAutomatic(); }, 2, 0},
        {3, [this] { m_mode->SwitchToManual(); }, 0, 1},
        {0, [this] { m_mode->SwitchToManual(); }, 0, 0},
    };
    // Each transition starts from its own mode set through the status window, with the log cleared
    // after that setup.
    for (const auto &t : transitions) {
        SCOPED_TRACE(t.from);
        m_status->ChooseMode(t.from);
        log.clear();
        t.operation();
        EXPECT_EQ(m_mode->Mode(), t.to);
        EXPECT_EQ(MachineMode(), t.to);
        EXPECT_EQ(log.size(), t.logged);
        // The window shows the mode whoever changed it.
        EXPECT_EQ(m_status->findChild<QComboBox *>("Modus")->currentIndex(), t.to);
        EXPECT_EQ(testFil->isEnabled(), t.to == ModeManual);
    }
}

TEST_P(ControlFrameTest, FrameFollowsTheOperatingMode)
{
    m_frame->ChooseItem(5);
    // A stop cause counts as manual, so switching to manual keeps item 5 and adds no period.
    m_mode->SwitchToManual();
    EXPECT_EQ(ModeChoice()->currentIndex(), 5) << "a stop cause counts as manual";
    EXPECT_EQ(TimeRows().size(), 1u);

    m_clock.Advance(60'000);
    // A pallet that is not ready does not stop an automatic switch made by the mode rather than
    // the operator.
    m_frame->SetPalletNotReady(true);
    m_mode->SwitchToAutomatic();
    EXPECT_EQ(ModeChoice()->currentText(), "Automatisk kjøring");
    EXPECT_EQ(m_operator.Count(), 0) << "only the operator's own choice asks about the pallet";
    const auto rows = TimeRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].driftsstatus, "I drift");
    EXPECT_EQ(rows[1].beskrivelse, "Automatisk kjøring");

    m_clock.Advance(60'000);
    // A running period with a comment adds a new row whose description stays that of the automatic
    // choice.
    m_frame->StartRunningPeriod("Venter på truck");
    EXPECT_EQ(Comment(), "Venter på truck");
    EXPECT_EQ(m_frame->findChild<QLabel *>("Tidspunkt")->text(), "02.03.2026 10:02:00");
    const auto after = TimeRows();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].spesifikasjon, "Venter på truck");
    EXPECT_EQ(after[2].beskrivelse, "Automatisk kjøring");

    m_mode->SwitchToManual();
    EXPECT_EQ(ModeChoice()->currentText(), "Manuell kjøring");
    EXPECT_EQ(TimeRows().size(), 4u);
    EXPECT_EQ(TimeRows().back().beskrivelse, "Manuell kjøring");
    // Modus is written by the mode alone, not again by the frame.
    EXPECT_EQ(MachineMode(), ModeManual) << "stored once, by the mode";
}

TEST_P(ControlFrameTest, CommentEditChangesTheOpenPeriod)
{
    m_frame->ChooseItem(10);
    m_operator.QueueText("Prøvekjøring av Ola's program");
    // The comment prompt uses the open period's description as its caption. The answer replaces
    // both the label and the open row's Spesifikasjon.
    m_frame->KommentarClick();
    EXPECT_EQ(m_operator.Last().caption, "Testing");
    EXPECT_EQ(m_operator.Last().text, "Endre kommentar:");
    EXPECT_EQ(Comment(), "Prøvekjøring av Ola's program");
    EXPECT_EQ(TimeRows().back().spesifikasjon, "Prøvekjøring av Ola's program");

    // Cancelling leaves the comment unchanged.
    m_operator.QueueButton(IdCancel);
    m_frame->KommentarClick();
    EXPECT_EQ(Comment(), "Prøvekjøring av Ola's program");
}

TEST_P(ControlFrameTest, BarcodeTransferNeedsABarcode)
{
    std::vector<std::pair<int, QString>> transfers;
    QObject::connect(m_frame.get(), &TZeltCtrlFrame::BarcodeTransferRequested,
                     [&](int index, const QString &barcode) { transfers.emplace_back(index, barcode); });
    m_frame->SetTransferChoices({"Program", "Tegning"});
    auto *barcode = m_frame->findChild<QLineEdit *>("Strekkode");
    auto *overfor = m_frame->findChild<QPushButton *>("Overfor");

    // Without a barcode, the click shows a message and emits nothing.
    overfor->click();
    ASSERT_EQ(m_operator.Count(), 1);
    EXPECT_EQ(m_operator.Last().text, "Oppgi strekkode først!");
    EXPECT_TRUE(transfers.empty());

    m_frame->findChild<QComboBox *>("ValgBoks")->setCurrentIndex(1);
    barcode->setText("1234567");
    // With a barcode, the click emits the ValgBoks index and the barcode, then empties the field
    // for the next scan.
    overfor->click();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0], std::make_pair(1, QString("1234567")));
    EXPECT_TRUE(barcode->text().isEmpty());
}

TEST_P(ControlFrameTest, ButtonsReachTheirWindowsAndRegistrationCanBeHidden)
{
    std::vector<QString> opened;
    QObject::connect(m_frame.get(), &TZeltCtrlFrame::LinksRequested, [&] { opened.push_back("Linker"); });
    // MachineDataRequested carries the frame's machine number, so the expected entry ends in 7.
    QObject::connect(m_frame.get(), &TZeltCtrlFrame::MachineDataRequested,
                     [&](int machine) { opened.push_back(QString("Maskintilstand %1").arg(machine)); });
    QObject::connect(m_frame.get(), &TZeltCtrlFrame::RegisterPartRequested, [&] { opened.push_back("NyDel"); });
    QObject::connect(m_frame.get(), &TZeltCtrlFrame::StorageOverviewRequested, [&] { opened.push_back("Lager"); });
    for (const char *name : {"Linker", "Maskintilstand", "NyDel", "Lager"})
        m_frame->findChild<QPushButton *>(name)->click();
    EXPECT_EQ(opened, (std::vector<QString>{"Linker", "Maskintilstand 7", "NyDel", "Lager"}));

    // Preparing the frame again with false hides the two buttons for this cell.
    m_frame->PrepareControlFrame(Machine, false);
    EXPECT_TRUE(m_frame->findChild<QPushButton *>("NyDel")->isHidden());
    EXPECT_TRUE(m_frame->findChild<QPushButton *>("Lager")->isHidden());
}

TEST_P(ControlFrameTest, ShowFileOfThePalletInTheMachine)
{
    std::vector<std::pair<QString, QString>> shown;
    QObject::connect(m_status.get(), &TMaskinStatusForm::FileViewRequested,
                     [&](const QString &title, const QString &text) { shown.emplace_back(title, text); });
    // Handed over closed, as the main window's pallet query is after any pallet placement.
    const std::unique_ptr<Query> pallets = OpenPalletQuery(false, Db().InternBase);
    m_status->SetPalletQuery(pallets.get());
    // Station 21 is the spindle, so only a pallet whose BufferNaa is 21 counts as being in the
    // machine.
    m_status->SetSpindleStation(21);

    m_status->findChild<QPushButton *>("VisFil")->click();
    EXPECT_TRUE(m_operator.WasShown("Vis feil", "Ingen palett i maskinen!"));
    EXPECT_TRUE(shown.empty());

    // Status 2 marks the pallet as in the machine; the statement gives the file name and file text
    // that the click should hand on.
    Run("Insert Into Palett (Palett, BufferNaa, BufferTil, Status, FilNavn, Fil) Values (3, 21, 21, 2, 'P4711', 'N10 G0 X0')");
    // Closing the query again lets the next click read it afresh and see the inserted row.
    pallets->Close();
    m_operator.Clear();
    m_status->findChild<QPushButton *>("VisFil")->click();
    EXPECT_EQ(m_operator.Count(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(QString("P4711"), QString("N10 G0 X0")));
}

// Runs every ControlFrameTest case once for each SQL engine.
ZELT_INSTANTIATE_ENGINES(ControlFrameTest);

TEST(StatusWindowStatements, SqlServerTextIsTheClassicOne)
{
    const SqlDialect sqlServer(SqlEngine::SqlServer);
    const QDateTime time(QDate(2026, 3, 2), QTime(14, 5, 9));
    EXPECT_EQ(OperatingMessageInsertSql(sqlServer, 7, time, true, "Cycle Start timeout (hovedprogram)"),
              "Insert Into DriftsMelding (MaskNo, Dato, Feil, Melding) Values (7, '02.03.2026 14:05:09', 1, "
              "'Cycle Start timeout (hovedprogram)')");
    // A 100-character message is cut to 75 in the statement, as the database test saw.
    EXPECT_EQ(OperatingMessageInsertSql(sqlServer, 7, time, false, QString(100, 'a')),
              "Insert Into DriftsMelding (MaskNo, Dato, Feil, Melding) Values (7, '02.03.2026 14:05:09', 0, '"
                  + QString(75, 'a') + "')");
    // Storing a mode also clears ToolsOK and SnartFerdig, as the stop-cause test saw in the
    // database.
    EXPECT_EQ(StoreModeSql(7, 3), "Update Maskiner Set Modus = 3, ToolsOK = 0, SnartFerdig = 0 Where MaskNo = 7");
}

} // namespace
} // namespace zelt::test
