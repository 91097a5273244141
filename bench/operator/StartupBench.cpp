// The supervisor's start: from reading the settings to the main window shown over a
// simulated cell (the control simulator with the sample cell, an embedded database),
// and the resident memory of the whole supervisor once the cell runs.

#include "CellSchema.h"
#include "CncSimProcess.h"
#include "Database.h"
#include "IniFile.h"
#include "Oppstart.h"
#include "Operator.h"
#include "TornellU.h"
#include "Unattended.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

// The sample cell: its settings, its embedded database and its control simulator.
class SampleCell
{
public:
    // Without a control the supervisor starts against a port nobody listens on.
    explicit SampleCell(bool withControl = true)
    {
        if (withControl)
            StartSimulator();
        const QString temp = m_dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        QDir().mkpath(temp);
        const QString database = QStringLiteral("Provider=SQLite;Data Source=") + m_dir.filePath(QStringLiteral("zelt.db"));
        IniFile settings;
        const QList<std::array<QString, 3>> values = {
            {"Program", "MaskNo", "7"},           {"Program", "WorkCenter", "232501"},
            {"Program", "TestModus", "False"},    {"Program", "Logging", "False"},
            {"Program", "Temp", temp},            {"Program", "ExeKatalog", QStringLiteral(ZELT_SOURCE_DIR "/assets/")},
            {"Cimbus", "HostID", "ZELT1"},        {"Cimbus", "MachineID", "M5266"},
            {"Cimbus", "MachineIP", "127.0.0.1"}, {"Cimbus", "MachinePort", QString::number(m_port)},
            {"Cimbus", "TempKatalog", temp},      {"ADO", "Kilde", "CONNECTIONBUILDER"},
            {"ADO", "DataBase", database},
        };
        for (const auto &value : values)
            settings.SetValue(value[0], value[1], value[2]);
        settings.Save(SettingsFile());
        Connection connection;
        QString error;
        if (connection.Open(database))
            CreateSchema(connection, SchemaKind::Cell, &error);
    }

    QString SettingsFile() const { return m_dir.filePath(QStringLiteral("Brya.ini")); }

private:
    void StartSimulator()
    {
        QFile state(QStringLiteral(ZELT_SOURCE_DIR "/sim/cnc/cell-state.txt"));
        QString error;
        if (!state.open(QIODevice::ReadOnly) || !m_sim.Start(QStringLiteral(CNCSIM_PATH), m_dir.path(), state.readAll(), error))
            qWarning("the sample cell runs without its control: %s", qPrintable(error));
        else
            m_port = m_sim.Port();
    }

    QTemporaryDir m_dir;
    CncSimProcess m_sim;
    int m_port = 1;
};

long ResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void RunEventsFor(int milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Notes when the main window first appears on the screen.
class FirstShowWatch : public QObject
{
public:
    explicit FirstShowWatch(const QElapsedTimer &clock) : m_clock(clock) { qApp->installEventFilter(this); }
    ~FirstShowWatch() override { qApp->removeEventFilter(this); }
    qint64 ShownAfterMs() const { return m_shownAfterMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_shownAfterMs < 0 && event->type() == QEvent::Show && qobject_cast<TTornellForm *>(watched))
            m_shownAfterMs = m_clock.elapsed();
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    qint64 m_shownAfterMs = -1;
};

// Start to main window shown: the settings read, every window created in order, the show
// handler run (the link connected and synchronised, the stations read from the control
// and compared). The iteration time runs to the end of the show handler: with the control
// it is mostly the link's synchronisation, which holds the line for two seconds by
// design; without one, the station reads waiting for their time-outs. The counter
// window_on_screen_ms is the time until the main window appears, before the handler's
// waits.
void BM_StartToMainWindowShown(benchmark::State &state)
{
    SampleCell cell(state.range(0) != 0);
    UnattendedOperator unattended;
    SetOperator(&unattended);
    double onScreenTotal = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        FirstShowWatch watch(clock);
        auto windows = StartSupervisor(QCoreApplication::applicationFilePath(), {cell.SettingsFile()});
        benchmark::DoNotOptimize(windows.get());
        state.PauseTiming();
        onScreenTotal += double(watch.ShownAfterMs());
        windows->Main().close();
        windows.reset();
        state.ResumeTiming();
    }
    state.counters["window_on_screen_ms"] = onScreenTotal / double(state.iterations());
    SetOperator(nullptr);
}
BENCHMARK(BM_StartToMainWindowShown)->ArgName("control")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

// Resident memory of the supervisor with the cell running: started, then ten seconds of
// the cell's events (the control's reports, the timers).
void BM_ResidentMemoryWithTheCellRunning(benchmark::State &state)
{
    SampleCell cell;
    UnattendedOperator unattended;
    SetOperator(&unattended);
    for (auto _ : state) {
        auto windows = StartSupervisor(QCoreApplication::applicationFilePath(), {cell.SettingsFile()});
        RunEventsFor(10000);
        state.counters["resident_MB"] = double(ResidentKilobytes()) / 1024.0;
        windows->Main().close();
    }
    SetOperator(nullptr);
}
BENCHMARK(BM_ResidentMemoryWithTheCellRunning)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace zelt
