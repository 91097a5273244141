// Speed of the CNC link: encoding and decoding of telegrams and frames, and a status
// request answered by cncsim over loopback.

#include "CIMBUS_TLB.h"
#include "CncSimProcess.h"
#include "LinkFrame.h"
#include "LinkWire.h"
#include "Telegram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace zelt;

// Fixed order data with every field filled, shared by the building and encoding benchmarks so both
// work on the same values.
OrderData SampleOrder()
{
    OrderData data;
    data.order = QStringLiteral("100200300");
    data.batch = QStringLiteral("B77");
    data.material = QStringLiteral("MAT-4711-A");
    data.operation = QStringLiteral("0010");
    data.serialNumber = QStringLiteral("SN000123");
    data.workCentre = QStringLiteral("010329");
    data.documentNumber = QStringLiteral("DOC-9");
    data.documentVersion = QStringLiteral("01");
    data.documentName = QStringLiteral("TEGNING.PDF");
    return data;
}

// The host's receive path from the bytes of one frame to a checked telegram.
LinkTelegram Receive(const std::string &frame)
{
    // A fresh decoder on each call, so no bytes are left over from an earlier iteration; the
    // results of Next and FromFrameFields are not looked at.
    FrameDecoder decoder;
    decoder.Feed(frame);
    FrameFields fields;
    decoder.Next(fields);
    LinkTelegram telegram;
    FromFrameFields(fields, telegram);
    return telegram;
}

void BM_BuildOrderData(benchmark::State &state)
{
    const OrderData data = SampleOrder();
    // Only building the job from the order data is timed here, with no telegram or frame encoding.
    for (auto _ : state)
        benchmark::DoNotOptimize(OrderDataJob(data));
}
BENCHMARK(BM_BuildOrderData);

void BM_EncodeTelegram(benchmark::State &state)
{
    // The job is built once outside the loop, so the loop times only the steps from job to
    // telegram to fields to frame bytes.
    const VarJob job = OrderDataJob(SampleOrder());
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeFrame(ToFrameFields(ToTelegram(job))));
}
BENCHMARK(BM_EncodeTelegram);

void BM_DecodeTelegram(benchmark::State &state)
{
    // The frame is encoded once; each iteration times the whole receive path plus parsing the
    // pallet position text "0|7|5|3".
    const std::string frame = EncodeFrame(ToFrameFields(ToTelegram(VarEvent{0, 0, QStringLiteral("PALPOS"), NulText(), QStringLiteral("0|7|5|3")})));
    for (auto _ : state) {
        VarEvent event;
        FromTelegram(Receive(frame), event);
        benchmark::DoNotOptimize(ParsePalletPositions(event.varData));
    }
}
BENCHMARK(BM_DecodeTelegram);

void BM_DecodeMachineStatus(benchmark::State &state)
{
    MachineEvent event;
    // Only the mode and the program path are set, and the other status fields keep their defaults.
    event.machineMode = 101;
    event.ncProgramm = QStringLiteral("\\MPF.DIR\\PART.MPF");
    const std::string frame = EncodeFrame(ToFrameFields(ToTelegram(event)));
    for (auto _ : state) {
        MachineEvent back;
        benchmark::DoNotOptimize(FromTelegram(Receive(frame), back));
    }
}
BENCHMARK(BM_DecodeMachineStatus);

void BM_CodedTextRoundTrip(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeCodedText(EncodeCodedText(QStringLiteral("PART_4711.MPF"), 32)));
}
BENCHMARK(BM_CodedTextRoundTrip);

// A program file frame of the given size, encoded and decoded.
void BM_FileFrame(benchmark::State &state)
{
    // The payload is range(0) bytes of 'N', 4 KiB or 1 MiB from the Arg values below.
    const QByteArray contents(state.range(0), 'N');
    for (auto _ : state) {
        // Encoding sits inside the loop, so each iteration times both directions; decoding stops
        // at the frame fields.
        const std::string frame = EncodeTelegram(ToTelegram(ProgramFileSend(1, QStringLiteral("\\MPF.DIR\\A.MPF"), QStringLiteral("/tmp/A.MPF"), 0, true), contents));
        FrameDecoder decoder;
        decoder.Feed(frame);
        FrameFields fields;
        decoder.Next(fields);
        benchmark::DoNotOptimize(fields);
    }
    // Throughput is iterations times payload size, for example 1000 iterations of 4096 bytes
    // giving 4 096 000 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FileFrame)->Arg(4 << 10)->Arg(1 << 20);

// A status request and its answer through TMachine and a real cncsim on loopback.
void BM_StatusRoundTrip(benchmark::State &state)
{
    QTemporaryDir folder;
    CncSimProcess sim;
    QString error;
    // When cncsim cannot start, the run is skipped with its error text instead of timing anything.
    if (!sim.Start(QStringLiteral(CNCSIM_PATH), folder.path(), QByteArray(), error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    TMachine machine;
    machine.SetMachineIP(QStringLiteral("127.0.0.1"));
    machine.SetMachinePort(sim.Port());
    int answers = 0;
    // Counts every machine status event, and each iteration waits on a change in this count.
    QObject::connect(&machine, &TMachine::OnRxMACHINExH, [&answers](const MachineEvent &) { ++answers; });
    machine.SetHostEnabled(true);
    QElapsedTimer waited;
    waited.start();
    // Waits at most 10 seconds for the connection, running the event loop in slices of up to 50
    // milliseconds.
    while (!machine.Connected() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!machine.Connected()) {
        state.SkipWithError("no connection to cncsim");
        return;
    }
    for (auto _ : state) {
        // The iteration ends on the first status event after the request, so the timing includes
        // the event loop's waiting.
        const int before = answers;
        machine.T_MACHINE_M(0);
        while (answers == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    machine.SetHostEnabled(false);
}
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
