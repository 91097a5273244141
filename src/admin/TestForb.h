#pragma once
// TestForb: the database connection window TODBCForm.
#include "Database.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelt {

struct ConnectionSettings;

// The database connection window: edits the connection settings of one section of an
// INI file, chooses the data source among the configured ODBC sources, tests the
// connection, writes the settings back and opens the SQL runner on the tested
// connection. The password is never shown in clear.
class TODBCForm : public QDialog
{
    Q_OBJECT

public:
    explicit TODBCForm(QWidget *parent = nullptr);
    ~TODBCForm() override;

    // The section of the INI file edited ("ADO" from creation on).
    void SetSection(const QString &section) { m_section = section; }
    QString Section() const { return m_section; }

    // Fills the window from the section, tries the connection and stores the settings
    // when a listed source is chosen; a failure shows the window so that the person can
    // correct the settings. Returns the window's connection string.
    QString PrepareConnection(const QString &iniFile, const QString &sourceHint, const QString &defaultDatabase,
                              bool showPrompt);

    // What the main window's "Database" and the communication window's "&Database" do:
    // prepares the window for a section of the settings file and shows it modally.
    void OpenSetup(const QString &section, const QString &sourceHint, const QString &defaultDatabase,
                   bool showPrompt = false);

    // The connection string of the fields as they stand.
    QString ConnectionString() const;

    void OppdaterClick();
    void ODBCClick();
    void FinnDatabaseClick();
    void FinnINIFilClick();
    void StartFil(QLineEdit *field);
    void PromptClick();
    void TestClick();
    void OppdaterINIClick();
    void SQLClick();

    QComboBox *KildeBoks() const { return m_kildeBoks; }
    QLineEdit *Server() const { return m_server; }
    QLineEdit *Database() const { return m_database; }
    QLineEdit *Bruker() const { return m_bruker; }
    QLineEdit *Passord() const { return m_passord; }
    QCheckBox *Prompt() const { return m_prompt; }
    QCheckBox *Skipp() const { return m_skipp; }
    QLineEdit *INIFil() const { return m_iniFil; }
    QPushButton *FinnINIFil() const { return m_finnIniFil; }
    Connection &Conn() { return m_connection; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void FormShow();
    void LoadSection(bool promptFromIni);
    ConnectionSettings ShownSettings() const;
    bool SourceListed() const;
    bool OpenConnection();
    bool AskLogin(QString &user, QString &password);
    void ExecModal();

    Connection m_connection;
    QString m_section = QStringLiteral("ADO");
    QComboBox *m_kildeBoks = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_bruker = nullptr;
    QLineEdit *m_passord = nullptr;
    QCheckBox *m_prompt = nullptr;
    QLabel *m_promptLabel = nullptr;
    QCheckBox *m_skipp = nullptr;
    QLineEdit *m_iniFil = nullptr;
    QPushButton *m_finnIniFil = nullptr;
};

// The single instance (nullptr before it is created).
TODBCForm *ODBCForm();

} // namespace zelt
