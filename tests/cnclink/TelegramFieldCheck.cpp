/*
 * Checks telegram parsing against arbitrary input. The bytes are read as UTF-8 text, and that one
 * text is handed to every parser. Each stable check reads the text, writes what it read back to
 * text, reads that again and compares. The calls in ReadsWithoutFault have their results thrown
 * away, so those parsers only have to return.
 */
#include "TelegramFieldCheck.h"

#include "Telegram.h"

#include <QByteArray>

namespace zelt::test {

namespace {

bool PositionsStable(const QString &data)
{
    const PalletPositions read = ParsePalletPositions(data);
    const PalletPositions again = ParsePalletPositions(PalletPositionsData(read));
    return read.changer == again.changer && read.machine == again.machine && read.mounting == again.mounting
           && read.buffer == again.buffer;
}

bool StationDataStable(const QString &data)
{
    const StationData read = ParseStationData(data);
    const StationData again = ParseStationData(StationDataText(read));
    return read.station == again.station && read.pallet == again.pallet && read.fixture == again.fixture
           && read.individual == again.individual;
}

bool PalletStatusStable(const QString &data)
{
    const PalletSystemStatus read = ParsePalletSystemStatus(data);
    const PalletSystemStatus again = ParsePalletSystemStatus(PalletSystemStatusData(read));
    return read.systemReady == again.systemReady && read.changerReadyForLoading == again.changerReadyForLoading
           && read.loadingFinished == again.loadingFinished && read.changeAreaSafe == again.changeAreaSafe
           && read.fixtureSystemDisconnected == again.fixtureSystemDisconnected
           && read.readyForPalletChange == again.readyForPalletChange && read.programEnd == again.programEnd;
}

// The re-encode width is the decoded length, so there is no padding for the second decode to trim
// and none is cut off.
bool CodedTextStable(const QString &data)
{
    const QString text = DecodeCodedText(data);
    return DecodeCodedText(EncodeCodedText(text, int(text.size()))) == text;
}

// Input that ParseOrderData rejects passes. For accepted input, only a second successful parse of
// the rebuilt ORDREVAR data is required; the fields are not compared.
bool OrderDataStable(const QString &data)
{
    OrderData read;
    if (!ParseOrderData(data, read))
        return true;
    OrderData again;
    return ParseOrderData(OrderDataJob(read).varData, again);
}

void ReadsWithoutFault(const QString &data)
{
    ParseLogStatus(data);
    ParseProgramUpload(data);
    FailureAnswerFor(ClassifyDdeRequest(data));
}

} // namespace

// The checks are joined with &&, so the first failing check stops the later ones.
// ReadsWithoutFault runs first and runs for every input.
bool CheckTelegramFields(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    ReadsWithoutFault(text);
    return PositionsStable(text) && StationDataStable(text) && PalletStatusStable(text) && CodedTextStable(text)
           && OrderDataStable(text);
}

} // namespace zelt::test
