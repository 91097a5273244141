/*
 * Builds the database connection window, fills it from one section of an INI file, tests a
 * connection built from the shown fields, writes the fields back and opens the SQL window on that
 * connection. PrepareConnection loads the section, tries the connection unless Skipp is checked,
 * and shows the window modally when the attempt fails. It stores the settings when the chosen
 * source is in the ODBC list. The fields pass through ShownSettings into BuildConnectionString.
 * OpenConnection may replace the user and password with those typed at a login prompt without
 * changing the fields. The first window constructed becomes the one ODBCForm returns, until its
 * destructor clears it.
 */
#include "TestForb.h"

#include "ADOUtil.h"
#include "Common.h"
#include "Cursor.h"
#include "FilDialog.h"
#include "IniFile.h"
#include "NetShare.h"
#include "OdbcSources.h"
#include "Operator.h"
#include "OperatorDialog.h"
#include "SQLUnit.h"
#include "Shell.h"
#include "Util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace zelt {

namespace {

// Set by the first window constructed; later windows leave it alone, and only that first window's
// destructor resets it.
TODBCForm *instance = nullptr;

const QString ConnectionCaption = QStringLiteral("Forbindelse");
const QString DatabaseFilter =
    QStringLiteral("Access-database (*.mdb);;Paradox-database (*.db);;Alle filer (*)");
const QString IniFilter = QStringLiteral("INI-Filer (*.INI *.ini);;Alle filer (*)");

// The object name lets the button be looked up by name, for example with findChild.
QPushButton *NamedButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QLineEdit *NamedField(const char *name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

} // namespace

TODBCForm *ODBCForm() { return instance; }

TODBCForm::TODBCForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ODBCForm"));
    setWindowTitle(QStringLiteral("Opprette ODBC forbindelse"));
    BuildControls();
    if (!instance)
        instance = this;
}

TODBCForm::~TODBCForm()
{
    if (instance == this)
        instance = nullptr;
}

void TODBCForm::BuildControls()
{
    auto *kildeGroup = new QGroupBox(QStringLiteral("Data kilde"), this);
    m_kildeBoks = new QComboBox(kildeGroup);
    m_kildeBoks->setObjectName(QStringLiteral("KildeBoks"));
    // The word CONNECTIONBUILDER is typed; the sources are chosen.
    m_kildeBoks->setEditable(true);
    // Typed text stays as the current text without being added to the list, so the list holds only
    // the sources OppdaterClick found and SourceListed can tell a typed name from a listed one.
    m_kildeBoks->setInsertPolicy(QComboBox::NoInsert);
    m_kildeBoks->setMinimumWidth(260);
    auto *oppdater = NamedButton("Oppdater", QStringLiteral("Oppfrisk"), kildeGroup);
    auto *odbc = NamedButton("ODBC", QStringLiteral("ODBC oppsett..."), kildeGroup);
    auto *kildeLayout = new QHBoxLayout(kildeGroup);
    kildeLayout->addWidget(m_kildeBoks, 1);
    kildeLayout->addWidget(oppdater);
    kildeLayout->addWidget(odbc);

    auto *serverGroup = new QGroupBox(QStringLiteral("Servernavn"), this);
    m_server = NamedField("Server", serverGroup);
    auto *serverLayout = new QHBoxLayout(serverGroup);
    serverLayout->addWidget(m_server, 1);
    serverLayout->addWidget(new QLabel(QStringLiteral("Kun MS-SQL, OLE DB"), serverGroup));

    auto *databaseGroup = new QGroupBox(QStringLiteral("Database"), this);
    m_database = NamedField("Database", databaseGroup);
    auto *finnDatabase = NamedButton("FinnDatabase", QStringLiteral("Finn Database..."), databaseGroup);
    auto *databaseLayout = new QHBoxLayout(databaseGroup);
    databaseLayout->addWidget(m_database, 1);
    databaseLayout->addWidget(finnDatabase);

    auto *loginGroup = new QGroupBox(QStringLiteral("Pålogging"), this);
    m_bruker = NamedField("Bruker", loginGroup);
    m_passord = NamedField("Passord", loginGroup);
    m_passord->setEchoMode(QLineEdit::Password);
    m_prompt = new QCheckBox(loginGroup);
    m_prompt->setObjectName(QStringLiteral("Prompt"));
    m_skipp = new QCheckBox(loginGroup);
    m_skipp->setObjectName(QStringLiteral("Skipp"));
    auto *loginLayout = new QGridLayout(loginGroup);
    loginLayout->addWidget(new QLabel(QStringLiteral("Bruker:"), loginGroup), 0, 0);
    loginLayout->addWidget(m_bruker, 0, 1);
    loginLayout->addWidget(new QLabel(QStringLiteral("Passord:"), loginGroup), 1, 0);
    loginLayout->addWidget(m_passord, 1, 1);
    m_promptLabel = new QLabel(QStringLiteral("Prompt:"), loginGroup);
    loginLayout->addWidget(m_promptLabel, 0, 2);
    loginLayout->addWidget(m_prompt, 0, 3);
    loginLayout->addWidget(new QLabel(QStringLiteral("Skipp:"), loginGroup), 1, 2);
    loginLayout->addWidget(m_skipp, 1, 3);
    loginLayout->setColumnStretch(1, 1);
    // clicked is emitted only on a click, not on setChecked, so loading the section does not run
    // PromptClick; FormShow calls it itself afterwards.
    connect(m_prompt, &QCheckBox::clicked, this, &TODBCForm::PromptClick);

    auto *iniGroup = new QGroupBox(QStringLiteral("INI-Fil"), this);
    m_iniFil = NamedField("INIFil", iniGroup);
    m_finnIniFil = NamedButton("FinnINIFil", QStringLiteral("Finn INI-Fil..."), iniGroup);
    auto *iniLayout = new QHBoxLayout(iniGroup);
    iniLayout->addWidget(m_iniFil, 1);
    iniLayout->addWidget(m_finnIniFil);

    auto *test = NamedButton("Test", QStringLiteral("Test forbindelsen"), this);
    auto *oppdaterIni = NamedButton("OppdaterINI", QStringLiteral("Oppdater INI-Fil"), this);
    auto *sql = NamedButton("SQL", QStringLiteral("SQL"), this);
    auto *avslutt = NamedButton("Avslutt", QStringLiteral("Avslutt"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(test);
    buttons->addWidget(oppdaterIni);
    buttons->addWidget(sql);
    buttons->addStretch(1);
    buttons->addWidget(avslutt);

    auto *layout = new QVBoxLayout(this);
    for (QWidget *group : {static_cast<QWidget *>(kildeGroup), static_cast<QWidget *>(serverGroup),
                           static_cast<QWidget *>(databaseGroup), static_cast<QWidget *>(loginGroup),
                           static_cast<QWidget *>(iniGroup)})
        layout->addWidget(group);
    layout->addLayout(buttons);

    connect(oppdater, &QPushButton::clicked, this, &TODBCForm::OppdaterClick);
    connect(odbc, &QPushButton::clicked, this, &TODBCForm::ODBCClick);
    connect(finnDatabase, &QPushButton::clicked, this, &TODBCForm::FinnDatabaseClick);
    connect(m_finnIniFil, &QPushButton::clicked, this, &TODBCForm::FinnINIFilClick);
    connect(test, &QPushButton::clicked, this, &TODBCForm::TestClick);
    connect(oppdaterIni, &QPushButton::clicked, this, &TODBCForm::OppdaterINIClick);
    connect(sql, &QPushButton::clicked, this, &TODBCForm::SQLClick);
    connect(avslutt, &QPushButton::clicked, this, &QDialog::reject);
    // Both fields are watched so that a double click opens the file they name.
    m_database->installEventFilter(this);
    m_iniFil->installEventFilter(this);
}

bool TODBCForm::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the double click, so the line edit does not also react to it.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_database || watched == m_iniFil)) {
        StartFil(static_cast<QLineEdit *>(watched));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Only the five connection fields; the Prompt and Skipp checks and the INI path are not part of
// the settings.
ConnectionSettings TODBCForm::ShownSettings() const
{
    ConnectionSettings settings;
    settings.kilde = m_kildeBoks->currentText();
    settings.server = m_server->text();
    settings.dataBase = m_database->text();
    settings.bruker = m_bruker->text();
    settings.passord = m_passord->text();
    return settings;
}

QString TODBCForm::ConnectionString() const
{
    // Uses the user and password in the fields, never the ones typed at a login prompt.
    return BuildConnectionString(ShownSettings(), false);
}

bool TODBCForm::SourceListed() const
{
    // MatchFixedString compares whole texts without regard to case: a typed "lager" counts as
    // listed when the list holds "LAGER".
    return m_kildeBoks->findText(m_kildeBoks->currentText(), Qt::MatchFixedString) >= 0;
}

void TODBCForm::OppdaterClick()
{
    // Kept because clear() also empties the editable text.
    const QString shown = m_kildeBoks->currentText();
    m_kildeBoks->clear();
    for (const OdbcDataSource &source : ListOdbcDataSources())
        m_kildeBoks->addItem(source.name);
    // Index -1 keeps the first added source from becoming the choice; the saved text is then put
    // back, even if it is no longer in the list.
    m_kildeBoks->setCurrentIndex(-1);
    m_kildeBoks->setCurrentText(shown);
}

void TODBCForm::ODBCClick()
{
    const int result = OpenOdbcAdministrator();
    // Results of 32 or less are treated as failures and reported with ShellErrorText.
    if (result <= 32)
        ShowMessageBox(QStringLiteral("ODBC oppsett"), UserOdbcSourceFile() + QStringLiteral(": ") + ShellErrorText(result), this);
}

void TODBCForm::FinnDatabaseClick()
{
    // An empty path means the dialog was cancelled, and the field is left as it was.
    const QString path = ChooseOpenFile(this, QStringLiteral("Finn Database"), ProgramFolder(), DatabaseFilter);
    if (!path.isEmpty())
        m_database->setText(path);
}

void TODBCForm::FinnINIFilClick()
{
    // A save dialog, so a file name that does not exist yet can be chosen.
    const QString path =
        ChooseSaveFile(this, QStringLiteral("Finn INI-Fil"), ProgramFolder(), IniFilter, QStringLiteral("INI"));
    if (!path.isEmpty())
        m_iniFil->setText(path);
}

void TODBCForm::StartFil(QLineEdit *field)
{
    // An empty field launches nothing.
    if (field->text().isEmpty())
        return;
    const int result = LaunchFile(field->text(), QString(), QString(), WindowMode::Normal);
    if (result <= 32)
        ShowMessageBox(windowTitle(), field->text() + QStringLiteral(": ") + ShellErrorText(result), this);
}

void TODBCForm::PromptClick()
{
    // Turning Prompt on also turns Skipp on; turning Prompt off leaves Skipp as it is.
    if (m_prompt->isChecked())
        m_skipp->setChecked(true);
}

void TODBCForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TODBCForm::FormShow()
{
    // The source list is refreshed first, so the section's source is set against the current list.
    OppdaterClick();
    if (m_iniFil->text().isEmpty()) {
        // Name filters match without regard to case: Brya.ini is found as *.INI.
        const QDir folder(ProgramFolder());
        // With several matches, the first in case-insensitive name order is taken: "a.ini" comes
        // before "B.INI".
        const QStringList found = folder.entryList({QStringLiteral("*.INI")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        if (!found.isEmpty())
            m_iniFil->setText(folder.filePath(found.first()));
    }
    // The section is loaded on every show, with the Prompt check read from the file too.
    if (!m_iniFil->text().isEmpty())
        LoadSection(true);
    // Applies the Prompt-forces-Skipp rule to the loaded values, since setChecked did not trigger
    // it.
    PromptClick();
}

// Every value is read whole: a value cut short would lead to another database without a word.
void TODBCForm::LoadSection(bool promptFromIni)
{
    IniFile ini;
    ini.Load(m_iniFil->text());
    // Reads a key of the current section, falling back to the given default.
    const auto value = [&](const char *key, const QString &defaultValue = QString()) {
        return ini.Value(m_section, QLatin1String(key), defaultValue);
    };
    m_kildeBoks->setCurrentText(value("Kilde"));
    m_server->setText(value("Server"));
    m_database->setText(value("DataBase"));
    m_bruker->setText(value("Bruker"));
    m_passord->setText(value("Passord"));
    // With false the Prompt check keeps its current state.
    if (promptFromIni)
        m_prompt->setChecked(value("Prompt") == QStringLiteral("1"));
    // Only the exact value "1" checks Skipp; a missing key, "0" or "yes" leaves it unchecked.
    m_skipp->setChecked(value("Skipp", QStringLiteral("0")) == QStringLiteral("1"));
}

void TODBCForm::OppdaterINIClick()
{
    const QString path = m_iniFil->text();
    // Without an INI path nothing is written, and no message is shown.
    if (path.isEmpty())
        return;
    IniFile ini;
    // The file is loaded first, and only these seven keys of the section are changed before
    // saving.
    ini.Load(path);
    const ConnectionSettings settings = ShownSettings();
    ini.SetValue(m_section, QStringLiteral("Kilde"), settings.kilde);
    ini.SetValue(m_section, QStringLiteral("Server"), settings.server);
    ini.SetValue(m_section, QStringLiteral("DataBase"), settings.dataBase);
    ini.SetValue(m_section, QStringLiteral("Bruker"), settings.bruker);
    ini.SetValue(m_section, QStringLiteral("Passord"), settings.passord);
    // The checks are stored as "1" and "0", the form LoadSection and PrepareConnection read back.
    ini.SetValue(m_section, QStringLiteral("Prompt"), m_prompt->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    ini.SetValue(m_section, QStringLiteral("Skipp"), m_skipp->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Settings believed stored but not written would be lost at the next start.
    if (!ini.Save(path))
        ShowStyledMessageBox(this, QStringLiteral("Oppdater INI-Fil"), QStringLiteral("Kan ikke skrive ") + path,
                             MbOk | MbIconError);
}

bool TODBCForm::AskLogin(QString &user, QString &password)
{
    // Without the desktop operator the login is asked as two text prompts; cancelling either one
    // returns false.
    if (!UsingDesktopOperator()) {
        zelt::Prompt prompt;
        prompt.kind = PromptKind::TextInput;
        prompt.caption = QStringLiteral("Pålogging");
        prompt.text = QStringLiteral("Bruker:");
        prompt.defaultText = user;
        const Answer userAnswer = Operator().Ask(prompt, this);
        if (!userAnswer.Accepted())
            return false;
        prompt.text = QStringLiteral("Passord:");
        // The password prompt starts empty rather than showing the stored password.
        prompt.defaultText.clear();
        const Answer passwordAnswer = Operator().Ask(prompt, this);
        if (!passwordAnswer.Accepted())
            return false;
        // user and password are changed only after both answers are accepted.
        user = userAnswer.text;
        password = passwordAnswer.text;
        return true;
    }
    QDialog login(this);
    login.setWindowTitle(QStringLiteral("Pålogging"));
    auto *userField = new QLineEdit(user, &login);
    auto *passwordField = new QLineEdit(&login);
    passwordField->setEchoMode(QLineEdit::Password);
    auto *form = new QFormLayout(&login);
    form->addRow(QStringLiteral("Bruker:"), userField);
    form->addRow(QStringLiteral("Passord:"), passwordField);
    const OkCancelButtons buttons = AddOkCancelButtons(login);
    connect(buttons.ok, &QPushButton::clicked, &login, &QDialog::accept);
    form->addRow(buttons.row);
    // Any result but Accepted returns false and leaves user and password unchanged.
    if (login.exec() != QDialog::Accepted)
        return false;
    user = userField->text();
    password = passwordField->text();
    return true;
}

// Opens the window's connection with the fields' settings, asking for the login first
// when the login prompt is on. False when it could not be opened or the login was cancelled.
bool TODBCForm::OpenConnection()
{
    // A typed login goes into this copy only, so the fields keep the stored user and password.
    ConnectionSettings settings = ShownSettings();
    if (m_prompt->isChecked() && !AskLogin(settings.bruker, settings.passord))
        return false;
    // The wait cursor stays until the function returns.
    CursorOverride hourglass(Qt::WaitCursor);
    return m_connection.Open(BuildConnectionString(settings, false));
}

void TODBCForm::TestClick()
{
    const QString database = m_database->text();
    // An embedded database's whole connection string names its file: that file is what
    // must exist, not a file named like the string.
    const QMap<QString, QString> parts = ParseConnectionString(database);
    // The provider is compared without regard to case; any other provider, or none, means the
    // whole field is taken as the path.
    const bool sqlite = parts.value(QStringLiteral("PROVIDER")).compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
    const QString file = sqlite ? parts.value(QStringLiteral("DATASOURCE")) : database;
    const bool fileOrFolder = !file.isEmpty() && QFileInfo::exists(NativeDrivePath(file));
    // The warning is given only for a database with no server, and it does not stop the test.
    if (!database.isEmpty() && m_server->text().isEmpty() && !fileOrFolder)
        ShowMessageBox(QStringLiteral("Advarsel"), MaskPassword(sqlite ? file : database) + QStringLiteral(" eksisterer ikke!"), this);
    if (!OpenConnection()) {
        // An error is shown only when the connection reports one.
        if (!m_connection.LastError().isEmpty())
            ShowGeneralError(MaskPassword(m_connection.LastError()), this);
        return;
    }
    ShowMessageBox(ConnectionCaption, QStringLiteral("Forbindelsen er OK"), this);
    // The connection is only tested here and is closed right after success.
    m_connection.Close();
    // Saving is offered only when an INI path is set.
    if (!m_iniFil->text().isEmpty()
        && AskOperator(ConnectionCaption, QStringLiteral("Oppdatere INI-fil ?"), MbYesNo | MbIconQuestion, this) == IdYes)
        OppdaterINIClick();
}

void TODBCForm::SQLClick()
{
    // An existing SQL window is reused; otherwise a temporary one owned here is destroyed when the
    // function returns.
    std::unique_ptr<TSQLForm> own;
    TSQLForm *sqlForm = SQLForm();
    if (!sqlForm) {
        own = std::make_unique<TSQLForm>(this);
        sqlForm = own.get();
    }
    if (!OpenConnection()) {
        if (!m_connection.LastError().isEmpty())
            ShowGeneralError(MaskPassword(m_connection.LastError()), this);
        return;
    }
    sqlForm->ShowOn(m_connection);
    // The SQL window's connection is cleared before this window's connection is closed.
    sqlForm->SetConnection(nullptr);
    m_connection.Close();
}

QString TODBCForm::PrepareConnection(const QString &iniFile, const QString &sourceHint, const QString &defaultDatabase,
                                     bool showPrompt)
{
    m_iniFil->setText(iniFile);
    // The INI path and its button are locked, so only this file is edited.
    m_iniFil->setEnabled(false);
    m_finnIniFil->setEnabled(false);
    IniFile ini;
    ini.Load(iniFile);
    // Read before OppdaterClick, which would otherwise put back the text that was shown before.
    const QString source = ini.Value(m_section, QStringLiteral("Kilde"), QString());
    OppdaterClick();
    if (source.isEmpty()) {
        // With no stored source, the first listed source that contains the hint is chosen, without
        // regard to case. With hint "Access", "MS Access Database" is picked; with no match the
        // index is -1 and no source is chosen.
        const int hinted = m_kildeBoks->findText(sourceHint, Qt::MatchContains);
        m_kildeBoks->setCurrentIndex(hinted);
    } else {
        m_kildeBoks->setCurrentText(source);
    }
    m_server->setText(ini.Value(m_section, QStringLiteral("Server"), QString()));
    // The caller's default database is used only when the section has no DataBase key.
    m_database->setText(ini.Value(m_section, QStringLiteral("DataBase"), defaultDatabase));
    m_bruker->setText(ini.Value(m_section, QStringLiteral("Bruker"), QString()));
    m_passord->setText(ini.Value(m_section, QStringLiteral("Passord"), QString()));
    m_prompt->setVisible(showPrompt);
    m_promptLabel->setVisible(showPrompt);
    // Prompt is checked only when it is shown and the file says "1".
    m_prompt->setChecked(showPrompt && ini.Value(m_section, QStringLiteral("Prompt"), QString()) == QStringLiteral("1"));
    m_skipp->setChecked(ini.Value(m_section, QStringLiteral("Skipp"), QStringLiteral("0")) == QStringLiteral("1"));

    // A checked Skipp counts as tried without any connection attempt. Otherwise the connection is
    // opened once and closed again either way.
    const bool tried = m_skipp->isChecked() || OpenConnection();
    m_connection.Close();
    // A failed attempt opens the window modally so the settings can be corrected. After a success
    // the settings are written back only when the source is one of the listed ODBC sources.
    if (!tried)
        ExecModal();
    else if (SourceListed())
        OppdaterINIClick();
    // Taken after any modal editing, so it reflects the fields as left in the window.
    return ConnectionString();
}

void TODBCForm::OpenSetup(const QString &section, const QString &sourceHint, const QString &defaultDatabase,
                          bool showPrompt)
{
    SetSection(section);
    PrepareConnection(SettingsFilePath(), sourceHint, defaultDatabase, showPrompt);
    // Shown whether or not the attempt in PrepareConnection succeeded.
    ExecModal();
}

void TODBCForm::ExecModal()
{
    zelt::Prompt prompt;
    // The prompt carries the window title and the section name.
    prompt.caption = windowTitle();
    prompt.text = m_section;
    // Through the seam a test sees the window open; the fields are loaded as on a real show.
    ExecThroughOperator(*this, prompt, [this](const Answer &) { FormShow(); });
}

} // namespace zelt
