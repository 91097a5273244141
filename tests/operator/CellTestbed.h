#pragma once

#include "CncSimProcess.h"

#include "FakeClock.h"
#include "ScriptedOperator.h"
#include "SqlDialect.h"

#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Texts in failure messages as text rather than as code units.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace zelt {
class CellWindows;
class HeadlessCell;
class Connection;
}

namespace zelt::test {

// A whole supervisor started through its own start-up over a fresh cell database of
// one engine, with a settings file of its own, the operator's answers scripted, the
// clock under the test's control and, when asked, a real cncsim on loopback.
class CellTestbed
{
public:
    struct Options
    {
        int machine = 7;
        int stationOffset = 0;
        bool testMode = false;
        // The cncsim cell state; empty runs without a control (nothing listens).
        QString simState;
        // An existing database to share (PostgreSQL); empty makes a fresh one.
        QString connectionString;
        int balluffLevel = 0;
    };

    CellTestbed(SqlEngine engine, const Options &options);
    ~CellTestbed();

    // Reads the settings the way the program does and creates every window; Show runs
    // the main window's show handler.
    CellWindows &Start();
    CellWindows &Show();
    CellWindows &Windows() const { return *m_windows; }
    bool Started() const { return bool(m_windows); }
    // Reads the settings the way the program does and starts the supervisor without
    // windows (zelt --headless), automatic running asked for or not.
    HeadlessCell &StartHeadless(bool automatic);
    // Closes the main window as the operator does and frees every window.
    void Stop();

    Connection &Db() { return *m_check; }
    void Run(const QString &sql);
    int Int(const QString &sql);
    QString Text(const QString &sql);

    ScriptedOperator &Op() { return m_operator; }
    FakeClock &Clock() { return m_clock; }
    QString Folder() const { return m_dir.path(); }
    QString SettingsFile() const;
    QString ConnectionString() const { return m_connectionString; }
    int SimPort() const { return m_port; }
    void SetSetting(const QString &section, const QString &key, const QString &value);

    // Starts the machine's station rows and its Maskiner row, as a first start leaves them.
    void AddCellRows();

    // The station numbers of this cell.
    int Station(int tag) const { return m_options.stationOffset + tag; }

private:
    void WriteSettings();
    void StartSimulator();

    Options m_options;
    QTemporaryDir m_dir;
    QString m_connectionString;
    std::unique_ptr<Connection> m_check;
    ScriptedOperator m_operator;
    FakeClock m_clock;
    CncSimProcess m_sim;
    int m_port = 1;
    std::unique_ptr<CellWindows> m_windows;
    std::unique_ptr<HeadlessCell> m_headless;
};

// A testbed for the start-up's comparison: its control answers the link's synchronisation
// without its reports, so that the pallet positions given (cncsim's place lines) reach the
// database only through the start-up; the cell's rows are added.
std::unique_ptr<CellTestbed> StartUpTestbed(SqlEngine engine, const QString &places, int balluffLevel = 0);

} // namespace zelt::test
