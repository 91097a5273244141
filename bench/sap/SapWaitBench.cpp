// The round trip of a telegram to the control while a SAP call waits 20 s for its
// answer: the call runs off the event loop's thread, so the link keeps being served.
// Real cncsim and sapsim (slow-answer fault) on loopback.
//
//   bench_sap --benchmark_filter=RoundTripDuringSlowSap
//
// Counters: the median and the longest round trip in milliseconds, and how many round
// trips were made during the wait.

#include "CIMBUS_TLB.h"
#include "ISapInterface1.h"

#include "soapH.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace zelt;

// The delay in milliseconds that sapsim is told to add to its Alert answer. The client's receive
// time-out is also derived from it.
constexpr int SapAnswerMs = 20000;

// Starts a simulator that prints "listening on PORT" first; 0 when it did not.
int StartSimulator(QProcess &process, const QString &program, const QStringList &arguments)
{
    // Only the first line of output is read, and it must arrive within 10 s of the start.
    // section(' ', 2) takes the third word, so "listening on 41234" gives 41234. Any other line,
    // or a word that is not a number, gives 0.
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
        return 0;
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    return line.startsWith(QStringLiteral("listening on ")) ? line.section(' ', 2).toInt() : 0;
}

// Copies files and subfolders recursively and stops at the first failure. QFile::copy does not
// overwrite, so the target is expected to be a fresh folder.
bool CopyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString &name : source.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = source.filePath(name);
        if (QFileInfo(path).isDir() ? !CopyFolder(path, to + QLatin1Char('/') + name)
                                    : !QFile::copy(path, to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

void BM_RoundTripDuringSlowSap(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    // The data is copied into the temporary folder so that the fault file written next does not
    // touch the source tree.
    if (!CopyFolder(QStringLiteral(ZELT_SOURCE_DIR "/sim/sap/data"), data)) {
        state.SkipWithError("cannot copy the sample SAP data");
        return;
    }
    QFile faults(data + QStringLiteral("/faults.txt"));
    if (!faults.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the fault file");
        return;
    }
    faults.write(QStringLiteral("Alert=slow:%1\n").arg(SapAnswerMs).toUtf8());
    faults.close();

    QProcess cncsim;
    // With port 0 each simulator picks a free port and reports it on its first line.
    const int cncPort = StartSimulator(cncsim, QStringLiteral(CNCSIM_PATH),
                                       {QStringLiteral("--exit-with-parent"), QStringLiteral("--port"), QStringLiteral("0"),
                                        QStringLiteral("--log"), QStringLiteral("/dev/null")});
    QProcess sapsim;
    const int sapPort = StartSimulator(sapsim, QStringLiteral(SAPSIM_PATH),
                                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), data,
                                        QStringLiteral("--record"), folder.filePath(QStringLiteral("received"))});
    // An early return leaves stopping any started simulator to the QProcess destructors.
    if (cncPort == 0 || sapPort == 0) {
        state.SkipWithError("a simulator did not start");
        return;
    }

    TMachine machine;
    machine.SetMachineIP(QStringLiteral("127.0.0.1"));
    machine.SetMachinePort(cncPort);
    QElapsedTimer sent;
    bool waiting = false;
    std::vector<double> roundTrips;
    // Any machine telegram that arrives while a request is outstanding ends it and records its
    // time in milliseconds. Reports that arrive with nothing outstanding are not counted.
    QObject::connect(&machine, &TMachine::OnRxMACHINExH, [&](const MachineEvent &) {
        if (waiting)
            roundTrips.push_back(double(sent.nsecsElapsed()) / 1e6);
        waiting = false;
    });
    machine.SetHostEnabled(true);
    QElapsedTimer connecting;
    connecting.start();
    // The link connects through the event loop, so events are processed for up to 10 s while it
    // connects.
    while (!machine.Connected() && connecting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!machine.Connected()) {
        state.SkipWithError("no connection to cncsim");
        return;
    }
    // A status request every 50 ms, as the control's reports come while the cell runs.
    QTimer ask;
    ask.setInterval(50);
    // A tick is skipped while a request is outstanding. At most one status request is therefore in
    // flight, and slow answers lower the count instead of piling up requests.
    QObject::connect(&ask, &QTimer::timeout, [&] {
        if (waiting)
            return;
        waiting = true;
        sent.start();
        machine.T_MACHINE_M(0);
    });

    SoapTimeouts timeouts;
    // The receive time-out is 10 s beyond the delayed answer, so the 20 s wait does not end the
    // call as a failure.
    timeouts.receiveMs = SapAnswerMs + 10000;
    for (auto _ : state) {
        roundTrips.clear();
        SapClient client(nullptr, timeouts);
        client.OpenSapService(false, QStringLiteral("http://127.0.0.1:%1").arg(sapPort) + QLatin1String(SapServicePath));
        ns1__TAlertRequest request;
        request.i_USCORESystem = "IIS-PROD";
        request.i_USCOREAlertCategory = "PI_MSG_ALERT";
        request.i_USCOREAlertMessage = "M7 - Dette er en test";
        // The timer ticks only while this thread's event loop keeps being served during the Alert
        // call. If no tick is served, no round trips are recorded and the run is reported as an
        // error below.
        ask.start();
        QElapsedTimer call;
        call.start();
        const bool answered = client.Alert(&request) != nullptr;
        const qint64 callMs = call.elapsed();
        ask.stop();
        if (!answered) {
            state.SkipWithError(("SAP did not answer: " + client.ErrorText().toStdString()).c_str());
            break;
        }
        state.counters["sap_answer_ms"] = double(callMs);
    }
    // The samples are cleared at the start of each iteration, so the counters describe the last
    // iteration.
    if (!roundTrips.empty()) {
        std::sort(roundTrips.begin(), roundTrips.end());
        state.counters["round_trips"] = double(roundTrips.size());
        // The index size / 2 gives the upper median. For example, 400 samples give index 200.
        state.counters["median_ms"] = roundTrips[roundTrips.size() / 2];
        // size × 99 / 100 is clamped to the last index. For example, 400 samples give index 396,
        // and 1 sample gives 0.
        state.counters["p99_ms"] = roundTrips[std::min(roundTrips.size() - 1, roundTrips.size() * 99 / 100)];
        state.counters["max_ms"] = roundTrips.back();
    } else {
        state.SkipWithError("no telegram went to the control during the SAP call");
    }
    machine.SetHostEnabled(false);
    sapsim.kill();
    sapsim.waitForFinished(5000);
    cncsim.terminate();
    cncsim.waitForFinished(5000);
}
BENCHMARK(BM_RoundTripDuringSlowSap)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
