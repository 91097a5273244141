/*
 * Logs on to the test folder named under Program/TestKatalog in the settings, reads a ".DNC"
 * program from it and shows it in a viewer, which may pass it to the transfer callback. OKBtnClick
 * connects the share, checks that the folder can be reached, picks the file by the typed name or
 * through a file dialog, and reads it. It releases the logon before the program is shown.
 * ShareLogon disconnects the share on every return after a successful connect. The first window
 * constructed becomes the one TestProgramForm returns.
 */
#include "TestPrg.h"

#include "Common.h"
#include "FilDialog.h"
#include "FilUtil.h"
#include "FileUtil.h"
#include "NetShare.h"
#include "Operator.h"
#include "OperatorDialog.h"
#include "Util.h"
#include "VisFil.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <memory>

namespace zelt {

namespace {

// Set by the first window constructed and cleared only by that window's destructor.
TTestProgramForm *instance = nullptr;
const QString DncFilter = QStringLiteral("DNC-Filer (*.DNC *.dnc);;Alle filer (*)");

// The logon to the test folder, given back when it goes out of scope.
class ShareLogon
{
public:
    // Takes a folder that is already connected; it is disconnected at most once.
    explicit ShareLogon(const QString &folder) : m_folder(folder) {}
    ~ShareLogon() { Release(); }
    ShareLogon(const ShareLogon &) = delete;
    ShareLogon &operator=(const ShareLogon &) = delete;

    // Clearing the folder makes a second call, such as the one from the destructor, do nothing.
    void Release()
    {
        if (m_folder.isEmpty())
            return;
        DisconnectShare(m_folder);
        m_folder.clear();
    }

private:
    QString m_folder;
};

} // namespace

TTestProgramForm *TestProgramForm() { return instance; }

TTestProgramForm::TTestProgramForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TestProgramForm"));
    setWindowTitle(QStringLiteral("Overføring av testprogram til CNC"));
    m_bruker = new QLineEdit(this);
    m_bruker->setObjectName(QStringLiteral("Bruker"));
    m_passord = new QLineEdit(this);
    m_passord->setObjectName(QStringLiteral("Passord"));
    m_passord->setEchoMode(QLineEdit::Password);
    m_filNavn = new QLineEdit(this);
    m_filNavn->setObjectName(QStringLiteral("FilNavn"));
    m_filNavn->setMinimumWidth(240);
    const OkCancelButtons buttons = AddOkCancelButtons(*this);
    m_ok = buttons.ok;
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    // Disabled until both a user and a password are typed.
    m_ok->setEnabled(false);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Bruker:"), m_bruker);
    fields->addRow(QStringLiteral("Passord:"), m_passord);
    fields->addRow(QStringLiteral("Filnavn:"), m_filNavn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_bruker, &QLineEdit::textChanged, this, &TTestProgramForm::BrukerChange);
    connect(m_passord, &QLineEdit::textChanged, this, &TTestProgramForm::BrukerChange);
    // Return in the user field moves on to the password.
    connect(m_bruker, &QLineEdit::returnPressed, m_passord, qOverload<>(&QWidget::setFocus));
    connect(m_passord, &QLineEdit::returnPressed, this, &TTestProgramForm::PassordKeyPress);
    connect(m_filNavn, &QLineEdit::returnPressed, this, &TTestProgramForm::PassordKeyPress);
    // The dialog is accepted after OKBtnClick whatever its outcome.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    if (!instance)
        instance = this;
}

TTestProgramForm::~TTestProgramForm()
{
    if (instance == this)
        instance = nullptr;
}

void TTestProgramForm::OpenTestProgram()
{
    m_testFolder = ReadIniPath(QStringLiteral("Program"), QStringLiteral("TestKatalog"), QString());
    if (m_testFolder.isEmpty()) {
        ShowMessageBox(QStringLiteral("Testfil"), QStringLiteral("Testkatalog må angis i brya.ini"), this);
        return;
    }
    Prompt prompt;
    prompt.caption = windowTitle();
    prompt.text = m_testFolder;
    // FormShow runs again as the window is shown, so the fields start empty.
    ExecThroughOperator(*this, prompt, [this](const Answer &) { FormShow(); });
}

void TTestProgramForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TTestProgramForm::FormShow()
{
    // Cleared on every show, so no password is kept between openings.
    m_bruker->clear();
    m_passord->clear();
    m_filNavn->clear();
    m_ok->setEnabled(false);
    m_bruker->setFocus();
}

void TTestProgramForm::BrukerChange()
{
    m_ok->setEnabled(!m_bruker->text().isEmpty() && !m_passord->text().isEmpty());
}

void TTestProgramForm::PassordKeyPress()
{
    if (!m_ok->isEnabled())
        return;
    OKBtnClick();
    accept();
}

QString TTestProgramForm::ProgramPath(const QString &name) const
{
    // The folder's own separator is used. "\\srv\test\" with "P1" gives "\\srv\test\P1.DNC", and
    // "/mnt/test" gives "/mnt/test/P1.DNC".
    const QChar separator = m_testFolder.contains('\\') ? QLatin1Char('\\') : QLatin1Char('/');
    QString folder = m_testFolder;
    if (folder.endsWith(separator))
        folder.chop(1);
    return folder + separator + name + QStringLiteral(".DNC");
}

void TTestProgramForm::OKBtnClick()
{
    // Without a user and a password there is nothing to log on with.
    if (!m_ok->isEnabled())
        return;
    const QString user = m_bruker->text();
    const int answer = ConnectShare(m_testFolder, user, m_passord->text());
    // A failed connect shows the code and its text; no logon exists yet to release.
    if (answer != NetOk) {
        ShowStyledMessageBox(this, QStringLiteral("Systemfeil ") + QString::number(answer), NetworkErrorText(answer),
                             MbOk | MbIconError);
        return;
    }
    // From here on, every return disconnects the share.
    ShareLogon logon(m_testFolder);
    const QString folder = NativeDrivePath(m_testFolder);
    // Not being able to see the folder as a directory is reported as no access for this user.
    if (!QFileInfo(folder).isDir()) {
        ShowMessageBox(QStringLiteral("Ingen adgang til testkatalog"),
                       QStringLiteral("Brukeren ") + user + QStringLiteral(" har ikke adgang til testkatalogen!"), this);
        return;
    }
    // With no name typed, a file is chosen in the folder; a cancelled dialog returns an empty path
    // and ends here.
    const QString file = m_filNavn->text().isEmpty() ? ChooseOpenFile(this, QStringLiteral("Testfil"), folder, DncFilter)
                                                     : ProgramPath(m_filNavn->text());
    if (file.isEmpty())
        return;
    QString text;
    // errno is cleared so that only an error from this read is reported; without one a general
    // message is shown.
    errno = 0;
    if (!ReadTextFile(NativeDrivePath(file), text)) {
        ShowMessageBox(QStringLiteral("Laste ned ") + file, errno ? LastSystemErrorText() : QStringLiteral("Filen kan ikke leses"), this);
        return;
    }
    // Released before the viewer opens, so the share is not held while the program is shown.
    logon.Release();
    // An empty file is not shown.
    if (!text.isEmpty())
        ShowProgram(file, text);
}

void TTestProgramForm::ShowProgram(const QString &file, const QString &text)
{
    std::unique_ptr<TVisFilForm> own;
    // A viewer set by SetViewer comes first, then the single viewer; failing both, a temporary one
    // is destroyed on return.
    TVisFilForm *viewer = m_viewer ? m_viewer : VisFilForm();
    if (!viewer) {
        own = std::make_unique<TVisFilForm>(this);
        viewer = own.get();
    }
    // -1 when the path has no separator, so mid(0) keeps the whole path as the name.
    const int slash = int(qMax(file.lastIndexOf('\\'), file.lastIndexOf('/')));
    viewer->ShowFile(file.mid(slash + 1), text);
    // Without a transfer the program is still shown, read-only, so that the person sees what was read.
    // A program chosen in the file dialog goes under its own name, never under an empty one.
    const QString name = m_filNavn->text().isEmpty() ? QFileInfo(file.mid(slash + 1)).completeBaseName() : m_filNavn->text();
    // The transfer button is offered only when a transfer callback is set, and the callback runs
    // only when the viewer is closed with it.
    if (viewer->ShowViewer(bool(m_transfer)) && m_transfer)
        m_transfer(name, text);
}

} // namespace zelt
