/*
 * Tests the alarm path of TMailForm: ChooseAlarmRoute picks SMS, SMTP, desktop mail or nothing
 * from the settings and the subject, and SendAlarm delivers over that route and reports the result
 * both in an AlarmOutcome and through operator prompts. Free-function tests check SMS text
 * encoding, the gateway URL and composed desktop mail text. The AlarmTest fixture writes a
 * settings file of its own and starts helper scripts on loopback, an SMTP sink and an SMS gateway,
 * which save each received message or request as a JSON file that the tests read back in name
 * order. Each form is built after the settings and servers are in place, since its fields show the
 * settings from the start.
 */
#include "DesktopMail.h"
#include "EMail.h"
#include "MailUnit.h"
#include "Netcom.h"
#include "ScriptedOperator.h"
#include "ServerProcess.h"
#include "Util.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zelt::test {
namespace {

// Locates the helper server scripts by file name.
QString ScriptPath(const char *name)
{
    return NotifyScriptPath(name);
}

// Fails the test on a non-positive port but still returns it, so the caller continues.
int FreePort()
{
    const int port = FreeLoopbackPort();
    EXPECT_GT(port, 0);
    return port;
}

// Parses each matching file, in name order, as one JSON object; a file that cannot be opened adds
// a failure and an empty object.
std::vector<QJsonObject> ReadRecords(const QString &folder, const QString &pattern)
{
    std::vector<QJsonObject> records;
    QDir dir(folder);
    const QStringList names = dir.entryList({pattern}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        records.push_back(QJsonDocument::fromJson(file.readAll()).object());
    }
    return records;
}

// Encoding works on one byte per character, not UTF-8: letters and digits stay, a space becomes a
// plus, and every other byte, including -_.~*, becomes an uppercase %XX escape, so "å" gives a
// single %E5 escape.
TEST(SmsEncoding, MessageTextIsEncodedByteForByte)
{
    const struct
    {
        QString text;
        QByteArray encoded;
    } cases[] = {
        {QStringLiteral("M7: Cycle Start timeout (hovedprogram)"), "M7%3A+Cycle+Start+timeout+%28hovedprogram%29"},
        {QStringLiteral("Palett på vei"), "Palett+p%E5+vei"},
        {QStringLiteral("ÆØÅ æøå"), "%C6%D8%C5+%E6%F8%E5"},
        {QStringLiteral("a-b_c.d~e*"), "a%2Db%5Fc%2Ed%7Ee%2A"},
        {QStringLiteral("100% & mer=?"), "100%25+%26+mer%3D%3F"},
        {QStringLiteral("€"), "%80"},
        {QString(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each failure is labelled with the text of its case.
        EXPECT_EQ(EncodeSmsText(c.text), c.encoded);
    }
}

// With only the host set, the gateway defaults give port 8080 and the /sms/send path.
TEST(SmsEncoding, UrlOfTheGateway)
{
    SmsGateway gateway;
    gateway.host = QStringLiteral("sms.example.test");
    EXPECT_EQ(SmsUrl(gateway, QStringLiteral("+4791234567"), QStringLiteral("M7: Stopp")),
              "http://sms.example.test:8080/sms/send?number=+4791234567&message=M7%3A+Stopp");
    // A number cannot add parameters of its own to the request.
    EXPECT_EQ(SmsUrl(gateway, QStringLiteral("4791 2345&message=x"), QStringLiteral("A")),
              "http://sms.example.test:8080/sms/send?number=4791%202345%26message%3Dx&message=A");
}

TEST(AlarmRules, RouteDependsOnTheSettings)
{
    AlarmSettings full;
    full.aktiv = true;
    full.smtpServer = "smtp.example.test";
    full.homeAddr = "zelt@example.test";
    full.til = "ops@example.test";
    full.bruker = "cell7";
    full.passord = "secret";
    full.telefonNr = "4791234567";
    // Copies the full settings and applies one change, so each case differs from the full set only
    // in the fields it names.
    const auto with = [&](auto change) {
        AlarmSettings s = full;
        change(s);
        return s;
    };
    // Aktiv, the recipient, the return address and a subject are needed for any route; with
    // everything set the user, password and number choose SMS, missing any of those falls back to
    // SMTP, and with no SMTP server as well, to desktop mail.
    const struct
    {
        const char *why;
        AlarmSettings settings;
        QString subject;
        AlarmRoute route;
    } cases[] = {
        {"everything set goes by SMS only", full, "M7: x", AlarmRoute::Sms},
        {"alarms off", with([](AlarmSettings &s) { s.aktiv = false; }), "M7: x", AlarmRoute::None},
        {"no recipient blocks SMS too", with([](AlarmSettings &s) { s.til.clear(); }), "M7: x", AlarmRoute::None},
        {"no return address", with([](AlarmSettings &s) { s.homeAddr.clear(); }), "M7: x", AlarmRoute::None},
        {"no subject", full, "", AlarmRoute::None},
        {"no user", with([](AlarmSettings &s) { s.bruker.clear(); }), "M7: x", AlarmRoute::Smtp},
        {"no password", with([](AlarmSettings &s) { s.passord.clear(); }), "M7: x", AlarmRoute::Smtp},
        {"no number", with([](AlarmSettings &s) { s.telefonNr.clear(); }), "M7: x", AlarmRoute::Smtp},
        {"no number, no SMTP server",
         with([](AlarmSettings &s) {
             s.telefonNr.clear();
             s.smtpServer.clear();
         }),
         "M7: x", AlarmRoute::DesktopMail},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ChooseAlarmRoute(c.settings, c.subject), c.route);
    }
}

TEST(DesktopMailText, HeadersBodyAndAttachment)
{
    QTemporaryDir dir;
    const QString attachment = dir.filePath("Stopp.Txt");
    QFile file(attachment);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("linje 1\n");
    file.close();

    DesktopMailMessage message;
    // CR and LF in the subject each become a space, so the embedded "\r\nBcc:" turns into two
    // spaces and never starts a header line of its own.
    message.subject = QStringLiteral("M7: Feil\r\nBcc: evil@example.test");
    message.toAddress = QStringLiteral("ops@example.test");
    message.fromAddress = QStringLiteral("zelt@example.test");
    message.fromName = QStringLiteral("Celle 7");
    const QByteArray plain = ComposeDesktopMail(message);
    // With no display name the To header repeats the address as the name.
    EXPECT_TRUE(plain.contains("To: ops@example.test <ops@example.test>\r\n"));
    EXPECT_TRUE(plain.contains("From: Celle 7 <zelt@example.test>\r\n"));
    EXPECT_TRUE(plain.contains("Subject: M7: Feil  Bcc: evil@example.test\r\n"));
    EXPECT_FALSE(plain.contains("\nBcc:"));
    // Without an attachment the message ends in a blank line, that is, an empty body.
    EXPECT_TRUE(plain.endsWith("\r\n\r\n"));

    // With an attachment the message becomes multipart/mixed and carries the file base64-encoded
    // under its base name.
    message.attachmentPath = attachment;
    const QByteArray withFile = ComposeDesktopMail(message);
    EXPECT_TRUE(withFile.contains("multipart/mixed"));
    EXPECT_TRUE(withFile.contains("filename=\"Stopp.Txt\""));
    EXPECT_TRUE(withFile.contains(QByteArray("linje 1\n").toBase64()));
}

// A mail window over a settings file of its own, with the real transports pointed at
// servers on loopback.
class AlarmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetSettingsFilePath(m_dir.filePath("Brya.ini"));
        Set("EMail", "True");
        Set("Vertsmaskin", "127.0.0.1");
        // Given in mixed case; later checks expect it lower-cased both on the wire and on screen.
        Set("ReturAdresse", "ZELT@Example.test");
        Set("Mottaker", "ops@example.test");
        // A short timeout keeps the cases with a silent server quick.
        Set("AlarmTidsavbruddMs", "700");
        Set("SmsVertsmaskin", "127.0.0.1");
        // The helper scripts write their JSON records into these two folders.
        m_smsFolder = m_dir.filePath("sms");
        m_mailFolder = m_dir.filePath("mail");
        QDir().mkpath(m_smsFolder);
        QDir().mkpath(m_mailFolder);
    }
    // Clears the settings path so later tests do not read a file in a directory that is about to
    // be removed.
    void TearDown() override { SetSettingsFilePath(QString()); }

    // ASSERT inside a void helper returns only from the helper; the calling test then carries on
    // after the failure is recorded.
    void Set(const char *key, const QString &value) { ASSERT_TRUE(WriteIniString("Program", key, value)); }

    // The sink listens on a port picked here and prints READY once it is up; only then is the port
    // written to the settings. An optional mode such as "auth" or "reject" changes how it answers.
    void StartSmtpSink(const QString &mode = QString())
    {
        const int port = FreePort();
        QStringList arguments{QString::number(port), m_mailFolder};
        if (!mode.isEmpty())
            arguments << mode;
        m_smtp = std::make_unique<ServerProcess>(ScriptPath("smtp_sink.py"), arguments);
        ASSERT_EQ(m_smtp->FirstLine(), "READY");
        Set("SmtpPort", QString::number(port));
    }

    // The gateway picks its own port and prints it as its first line; it answers every request
    // with the given status and body.
    void StartSmsGateway(int status, const QString &body)
    {
        m_sms = std::make_unique<ServerProcess>(ScriptPath("sms_gateway.py"),
                                                QStringList{m_smsFolder, QString::number(status), body});
        const int port = m_sms->FirstLine().toInt();
        ASSERT_GT(port, 0);
        Set("SmsPort", QString::number(port));
    }

    // Setting user, password and number is what moves the route from SMTP to SMS; the password
    // contains a colon to check that basic authorization keeps it whole.
    void SetSmsAccount()
    {
        Set("Bruker", "cell7");
        Set("Passord", "s3cret:pw");
        Set("TelefonNr", "4791234567");
    }

    std::vector<QJsonObject> Mails() const { return ReadRecords(m_mailFolder, "message-*.json"); }
    std::vector<QJsonObject> SmsRequests() const { return ReadRecords(m_smsFolder, "request-*.json"); }

    // Writes a stand-in sendmail that records its arguments and input and exits with code.
    QString FakeSendmail(int code)
    {
        const QString path = m_dir.filePath("fake-sendmail");
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line to "args" and its standard input to
        // "input" in the test directory.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1/args'\ncat > '%1/input'\nexit %2\n")
                         .arg(m_dir.path())
                         .arg(code)
                         .toUtf8());
        script.close();
        // Owner-only execute permission is enough for the process the form starts.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QByteArray Recorded(const char *name) const
    {
        QFile file(m_dir.filePath(name));
        // Gives an empty array when the script never ran and so left no file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_smsFolder;
    QString m_mailFolder;
    std::unique_ptr<ServerProcess> m_smtp;
    std::unique_ptr<ServerProcess> m_sms;
    ScriptedOperator m_operator;
};

TEST_F(AlarmTest, SmtpMailReachesTheServerWithTheFixedBody)
{
    StartSmtpSink();
    TMailForm form;
    const AlarmOutcome outcome = form.SendAlarm(QStringLiteral("M7: Transport av palett 3 tok for lang tid"));
    EXPECT_EQ(outcome.route, AlarmRoute::Smtp);
    EXPECT_TRUE(outcome.delivered) << outcome.error.toStdString();

    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    const QJsonObject &mail = mails[0];
    // The envelope sender is the return address lower-cased.
    EXPECT_EQ(mail["mail_from"].toString(), "zelt@example.test");
    EXPECT_EQ(mail["rcpt_tos"].toArray(), QJsonArray{"ops@example.test"});
    EXPECT_TRUE(mail["from"].toString().contains("zelt@example.test"));
    EXPECT_TRUE(mail["to"].toString().contains("ops@example.test"));
    EXPECT_EQ(mail["subject"].toString(), "M7: Transport av palett 3 tok for lang tid");
    // Trailing empty lines and carriage returns are dropped before comparing the body with
    // AlarmMailBody line by line.
    QStringList lines = mail["body"].toString().split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        line.remove('\r');
    EXPECT_EQ(lines, AlarmMailBody());
    // Success is shown as "Sendt" under the general caption.
    EXPECT_TRUE(m_operator.WasShown(TMailForm::GeneralErrorCaption(), "Sendt"));
}

TEST_F(AlarmTest, RelayOfferingLoginAcceptsTheMailWithoutOne)
{
    // In "auth" mode the sink offers login, and with no user set the mail must still be accepted
    // without one.
    StartSmtpSink("auth");
    TMailForm form;
    const AlarmOutcome outcome = form.SendAlarm(QStringLiteral("M7: Stopp"));
    EXPECT_TRUE(outcome.delivered) << outcome.error.toStdString();
    EXPECT_EQ(Mails().size(), 1u);
}

TEST_F(AlarmTest, SendButtonTicksAlarmsOnScreenAndSendsTheTestSubject)
{
    StartSmtpSink();
    // Alarms are off in the settings; the Send button still sends.
    Set("EMail", "False");
    TMailForm form;
    // Send ticks the Aktiv box on screen and sends with the "Testmelding" subject, but does not
    // save the EMail setting.
    form.findChild<QPushButton *>("Send")->click();
    EXPECT_TRUE(form.findChild<QCheckBox *>("Aktiv")->isChecked());
    EXPECT_EQ(ReadIniString("Program", "EMail", ""), "False");
    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["subject"].toString(), "Testmelding");
}

TEST_F(AlarmTest, SubjectWithNorwegianLettersArrivesIntact)
{
    StartSmtpSink();
    TMailForm form;
    EXPECT_TRUE(form.SendAlarm(QStringLiteral("M7: Ingen palett på spindel")).delivered);
    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["subject"].toString(), "M7: Ingen palett på spindel");
}

TEST_F(AlarmTest, SmsGoesAloneWhenTheAccountIsSet)
{
    StartSmtpSink();
    // Both servers run, so an empty mail folder shows SMS was used alone.
    StartSmsGateway(200, QStringLiteral("OK: 1 melding sendt"));
    SetSmsAccount();
    TMailForm form;
    const AlarmOutcome outcome = form.SendAlarm(QStringLiteral("M7: Cycle Start timeout (hovedprogram)"));
    EXPECT_EQ(outcome.route, AlarmRoute::Sms);
    EXPECT_TRUE(outcome.delivered);

    const auto requests = SmsRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"].toString(),
              "/sms/send?number=4791234567&message=M7%3A+Cycle+Start+timeout+%28hovedprogram%29");
    // Basic authorization is base64 of user, colon and password, keeping the colon inside the
    // password.
    EXPECT_EQ(requests[0]["authorization"].toString(), "Basic " + QByteArray("cell7:s3cret:pw").toBase64());
    // The gateway's response body is shown under the "pcSMS" caption.
    EXPECT_TRUE(m_operator.WasShown("pcSMS", "OK: 1 melding sendt"));
    EXPECT_TRUE(Mails().empty());
}

TEST_F(AlarmTest, GatewayFailuresAreShownAndReturned)
{
    SetSmsAccount();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Port 0 means the case's start step already set SmsPort through StartSmsGateway; the error
    // parts omit the first letter so either capitalisation matches.
    const struct
    {
        const char *why;
        int port;
        std::function<void()> start;
        QString errorPart;
    } cases[] = {
        {"answers 500", 0, [this] { StartSmsGateway(500, "Intern feil"); }, "500"},
        {"accepts and never answers", silent.serverPort(), [] {}, "imed out"},
        {"refuses the connection", FreePort(), [] {}, "onnect"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The prompt record is cleared and a new form is built for each case, so counts refer to
        // that case only.
        m_operator.Clear();
        c.start();
        if (c.port)
            Set("SmsPort", QString::number(c.port));
        TMailForm form;
        const AlarmOutcome outcome = form.SendAlarm(QStringLiteral("M7: Stopp"));
        EXPECT_EQ(outcome.route, AlarmRoute::Sms);
        EXPECT_FALSE(outcome.delivered);
        EXPECT_TRUE(outcome.error.contains(c.errorPart)) << outcome.error.toStdString();
        ASSERT_EQ(m_operator.Count(), 1);
        EXPECT_EQ(m_operator.Last().caption, "pcSMS");
        EXPECT_EQ(m_operator.Last().text, outcome.error);
        // The shown error must not reveal the password.
        EXPECT_FALSE(m_operator.Last().text.contains("s3cret"));
    }
}

TEST_F(AlarmTest, SmtpFailuresAreReportedNotLost)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const struct
    {
        const char *why;
        std::function<void()> start;
    } cases[] = {
        {"refused connection", [this] { Set("SmtpPort", QString::number(FreePort())); }},
        {"server that never greets", [&] { Set("SmtpPort", QString::number(silent.serverPort())); }},
        {"server that rejects the message", [this] { StartSmtpSink("reject"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        m_operator.Clear();
        c.start();
        TMailForm form;
        const AlarmOutcome outcome = form.SendAlarm(QStringLiteral("M7: Stopp"));
        EXPECT_EQ(outcome.route, AlarmRoute::Smtp);
        EXPECT_FALSE(outcome.delivered);
        EXPECT_FALSE(outcome.error.isEmpty());
        ASSERT_EQ(m_operator.Count(), 1);
        EXPECT_EQ(m_operator.Last().caption, TMailForm::GeneralErrorCaption());
        EXPECT_EQ(m_operator.Last().text, outcome.error);
    }
}

TEST_F(AlarmTest, DesktopMailWithoutSmtpServerCarriesNoBody)
{
    // An empty host setting and the cleared on-screen field together leave no SMTP server, and
    // with no SMS account the route is desktop mail through MailKommando.
    Set("Vertsmaskin", "");
    // The command is split into the program and its "-t" and "-i" arguments, as the recorded args
    // show.
    Set("MailKommando", FakeSendmail(0) + " -t -i");
    TMailForm form;
    form.findChild<QLineEdit *>("SMTPServer")->clear();
    const AlarmOutcome outcome = form.SendAlarm(QStringLiteral("M7: Stopp i ubemannet drift"));
    EXPECT_EQ(outcome.route, AlarmRoute::DesktopMail);
    EXPECT_TRUE(outcome.delivered);
    EXPECT_EQ(Recorded("args"), "-t\n-i\n");
    const QByteArray input = Recorded("input");
    EXPECT_TRUE(input.contains("To: ops@example.test <ops@example.test>\r\n"));
    EXPECT_TRUE(input.contains("From: zelt@example.test <zelt@example.test>\r\n"));
    EXPECT_TRUE(input.contains("Subject: M7: Stopp i ubemannet drift\r\n"));
    // The body is empty: the input ends right after the header block.
    EXPECT_TRUE(input.endsWith("\r\n\r\n")) << input.toStdString();
    // Successful desktop mail shows no prompt.
    EXPECT_EQ(m_operator.Count(), 0);
}

TEST_F(AlarmTest, DesktopMailFailuresShowTheResultCode)
{
    const struct
    {
        QString command;
        QString text;
    } cases[] = {
        {FakeSendmail(3) + " -t", "Error sending mail (3)."},
        {m_dir.filePath("no-such-sendmail"), "Error sending mail (-1)."},
    };
    for (const auto &c : cases) {
        m_operator.Clear();
        Set("MailKommando", c.command);
        TMailForm form;
        form.findChild<QLineEdit *>("SMTPServer")->clear();
        const AlarmOutcome outcome = form.SendAlarm(QStringLiteral("M7: Stopp"));
        EXPECT_FALSE(outcome.delivered);
        EXPECT_TRUE(m_operator.WasShown("Mapi Mail", c.text));
    }
}

TEST_F(AlarmTest, NothingIsSentWhenAlarmsAreOffOrTheRecipientIsMissing)
{
    StartSmtpSink();
    StartSmsGateway(200, "OK");
    Set("MailKommando", FakeSendmail(0));
    // Each blocking setting is tried without and then with the SMS account, so neither SMS nor any
    // mail route may send.
    for (const char *key : {"EMail", "Mottaker"}) {
        SCOPED_TRACE(key);
        Set(key, key == QStringLiteral("EMail") ? "False" : "");
        for (bool sms : {false, true}) {
            if (sms)
                SetSmsAccount();
            TMailForm form;
            // The recipient field is cleared on screen as well as in the settings.
            if (key == QStringLiteral("Mottaker"))
                form.findChild<QLineEdit *>("Til")->clear();
            EXPECT_EQ(form.SendAlarm(QStringLiteral("M7: Stopp")).route, AlarmRoute::None);
        }
        // Alarms are switched back on so the Mottaker pass tests only the missing recipient.
        Set("EMail", "True");
    }
    EXPECT_TRUE(Mails().empty());
    EXPECT_TRUE(SmsRequests().empty());
    // An empty input file shows the desktop mail command never ran.
    EXPECT_TRUE(Recorded("input").isEmpty());
    EXPECT_EQ(m_operator.Count(), 0);
}

TEST_F(AlarmTest, SettingsAreShownInLowerCaseAndSavedAsShown)
{
    Set("Passord", "Hemmelig");
    TMailForm form;
    // The return address is shown lower-cased.
    EXPECT_EQ(form.findChild<QLineEdit *>("HomeAddr")->text(), "zelt@example.test");
    auto *password = form.findChild<QLineEdit *>("Passord");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->text(), "Hemmelig");
    form.findChild<QLineEdit *>("TelefonNr")->setText("4790000000");
    // Lagre saves the fields as shown, so the return address is written lower-cased while the
    // password and EMail keep their values.
    form.findChild<QPushButton *>("Lagre")->click();
    EXPECT_EQ(ReadIniString("Program", "TelefonNr", ""), "4790000000");
    EXPECT_EQ(ReadIniString("Program", "ReturAdresse", ""), "zelt@example.test");
    EXPECT_EQ(ReadIniString("Program", "Passord", ""), "Hemmelig");
    EXPECT_EQ(ReadIniString("Program", "EMail", ""), "True");
}

TEST_F(AlarmTest, MissingKeysGiveTheBuiltInDefaults)
{
    // Points at a file that does not exist, so every field takes its built-in default.
    SetSettingsFilePath(m_dir.filePath("Empty.ini"));
    TMailForm form;
    EXPECT_FALSE(form.findChild<QLineEdit *>("SMTPServer")->text().isEmpty());
    EXPECT_FALSE(form.findChild<QLineEdit *>("HomeAddr")->text().isEmpty());
    // The default recipient equals the default return address, while the user stays empty, alarms
    // start off and the subject is "Testmelding".
    EXPECT_EQ(form.findChild<QLineEdit *>("HomeAddr")->text(), form.findChild<QLineEdit *>("Til")->text());
    EXPECT_TRUE(form.findChild<QLineEdit *>("Bruker")->text().isEmpty());
    EXPECT_FALSE(form.CurrentSettings().aktiv);
    EXPECT_EQ(form.findChild<QLineEdit *>("Subject")->text(), "Testmelding");
}

} // namespace
} // namespace zelt::test
