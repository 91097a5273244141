/*
 * Tests the CNC link frame layer and the telegrams carried on it. The decoder is fed bytes in
 * pieces of any size and returns one frame per call to Next. The fields point into its buffer, so
 * a test copies them with Owned before feeding again. A broken frame makes the decoder refuse
 * everything until Reset. EncodeFrame, the encoder and FromFrameFields are checked to round-trip
 * with the decoder, the buffers to keep and then release their room, and the telegram conversions
 * to carry each kind of event and job tested here.
 */
#include "FrameStreamCheck.h"
#include "LinkFrame.h"
#include "LinkWire.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zelt {
namespace {

// Builds a frame header: ZC, the version byte, a reserved zero byte, then the payload length in
// four bytes, most significant first. A payload of 7 gives 00 00 00 07.
std::string Header(std::uint32_t payload)
{
    std::string header = "ZC";
    header.push_back(char(FrameVersion));
    header.push_back('\0');
    for (int shift = 24; shift >= 0; shift -= 8)
        header.push_back(char((payload >> shift) & 0xff));
    return header;
}

// The fields of a decoded frame as strings of their own, to outlive the decoder's buffer.
FrameFields Owned(const FrameView &fields)
{
    return FrameFields(fields.begin(), fields.end());
}

// Feeds all bytes at once and collects frames until Next returns NeedMore or Error, and returns
// that result.
FrameDecoder::Result DecodeAll(const std::string &bytes, std::vector<FrameFields> &frames)
{
    FrameDecoder decoder;
    decoder.Feed(bytes);
    FrameView fields;
    for (;;) {
        const FrameDecoder::Result result = decoder.Next(fields);
        if (result != FrameDecoder::Result::Frame)
            return result;
        frames.push_back(Owned(fields));
    }
}

TEST(FrameDecoder, RoundTripsFramesFedByteByByte)
{
    // A NUL, 0xff, CR LF and an empty field show that fields are counted by length, not ended by a
    // delimiter.
    const FrameFields first = {"R_VAR_H", "0", "0", "PSTATUS", std::string(1, '\0'), "4096"};
    const FrameFields second = {"R_DATA_H", std::string("\x00\xff\r\n", 4), std::string()};
    const std::string bytes = EncodeFrame(first) + EncodeFrame(second);

    FrameDecoder decoder;
    std::vector<FrameFields> frames;
    FrameView fields;
    // One byte per feed: Next reports nothing until the last byte of a frame arrives, then returns
    // the frame whole.
    for (const char byte : bytes) {
        decoder.Feed(std::string_view(&byte, 1));
        while (decoder.Next(fields) == FrameDecoder::Result::Frame)
            frames.push_back(Owned(fields));
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], first);
    EXPECT_EQ(frames[1], second);
    EXPECT_EQ(decoder.BufferedBytes(), 0u);
}

TEST(FrameDecoder, LongStreamsKeepTheirOrderAcrossBufferCompaction)
{
    // Enough frames that the consumed front of the buffer is dropped several times while
    // a frame is still half read.
    FrameDecoder decoder;
    std::string stream;
    for (int i = 0; i < 20000; ++i)
        stream += EncodeFrame({"R_VAR_H", std::to_string(i)});
    int next = 0;
    FrameView fields;
    for (size_t at = 0; at < stream.size(); at += 1000) {
        decoder.Feed(std::string_view(stream).substr(at, 1000));
        while (decoder.Next(fields) == FrameDecoder::Result::Frame) {
            // Each frame carries its index, so any reordering or loss when the buffer is compacted
            // breaks the sequence.
            ASSERT_EQ(fields.at(1), std::to_string(next));
            ++next;
        }
    }
    EXPECT_EQ(next, 20000);
    EXPECT_EQ(decoder.BufferedBytes(), 0u);
}

TEST(FrameDecoder, LargeLastFieldsKeepTheFramesAroundThem)
{
    // A file's bytes larger than a socket's read, alone, between other frames and split
    // across feeds.
    std::string file(256 * 1024, 'N');
    // A NUL first and 0xff last check that both ends of the large field arrive intact.
    file[0] = '\0';
    file.back() = '\xff';
    const FrameFields small = {"R_VAR_H", "1"};
    const FrameFields large = {"R_DATA_H", "0", "0", "A.MPF", "/tmp/A.MPF", "0", "1", file};
    const std::string stream = EncodeFrame(large) + EncodeFrame(small) + EncodeFrame(large) + EncodeFrame(large);
    // Tries the whole stream at once, 4096-byte reads smaller than a field, and 100000-byte reads
    // that end inside frames.
    for (const size_t piece : {stream.size(), size_t(4096), size_t(100000)}) {
        FrameDecoder decoder;
        std::vector<FrameFields> frames;
        FrameView fields;
        for (size_t at = 0; at < stream.size(); at += piece) {
            decoder.Feed(std::string_view(stream).substr(at, piece));
            while (decoder.Next(fields) == FrameDecoder::Result::Frame)
                frames.push_back(Owned(fields));
        }
        ASSERT_EQ(frames.size(), 4u) << piece;
        EXPECT_EQ(frames[0], large);
        EXPECT_EQ(frames[1], small);
        EXPECT_EQ(frames[2], large);
        EXPECT_EQ(frames[3], large);
        EXPECT_EQ(decoder.BufferedBytes(), 0u);
    }
}

// A stream of large files goes through the same memory frame after frame, in and out;
// once the frames have been small for a while the room is given back.
TEST(FrameBuffers, KeepTheirRoomForAStreamOfFilesAndGiveItBackAfter)
{
    const FrameFields head = {"R_DATA_H", "0", "0", "A.MPF", "/tmp/A.MPF", "0", "1"};
    const std::string file(1 << 20, 'N');
    FrameEncoder encoder;
    FrameDecoder decoder;
    FrameView fields;
    const char *encoded = nullptr;
    const char *decoded = nullptr;
    // Every frame carries 1 MiB of file and the loop runs three FrameBuffer::ReviewEvery periods.
    // The same data pointers in every round show that both buffers reuse their room while the
    // frames stay large.
    for (int i = 0; i < 3 * FrameBuffer::ReviewEvery; ++i) {
        const std::string_view frame = encoder.Encode(head, file);
        // Fed in the pieces a socket hands over.
        for (size_t at = 0; at < frame.size(); at += 65536)
            decoder.Feed(frame.substr(at, 65536));
        ASSERT_EQ(decoder.Next(fields), FrameDecoder::Result::Frame) << i;
        ASSERT_EQ(fields.size(), 8u);
        ASSERT_EQ(fields.back(), file) << i;
        if (i == 0) {
            encoded = frame.data();
            decoded = fields.back().data();
        }
        EXPECT_EQ(frame.data(), encoded) << i;
        EXPECT_EQ(fields.back().data(), decoded) << i;
    }
    // After the large frames both buffers hold more than FrameBuffer::KeptBytes.
    EXPECT_GT(encoder.Room(), FrameBuffer::KeptBytes);
    EXPECT_GT(decoder.Room(), FrameBuffer::KeptBytes);

    // Two review periods of small frames must bring both buffers back to at most KeptBytes.
    for (int i = 0; i < 2 * FrameBuffer::ReviewEvery; ++i) {
        decoder.Feed(encoder.Encode({"R_VAR_H", "0", "0", "PSTATUS", "", ""}, "4096"));
        ASSERT_EQ(decoder.Next(fields), FrameDecoder::Result::Frame) << i;
        ASSERT_EQ(fields.back(), "4096");
    }
    EXPECT_LE(encoder.Room(), FrameBuffer::KeptBytes);
    EXPECT_LE(decoder.Room(), FrameBuffer::KeptBytes);
}

// The fields of a frame look into the decoder's buffer: they stay intact while the
// following frame waits there half read, and a broken frame leaves none behind.
TEST(FrameDecoder, FieldsStayIntactUntilTheNextCall)
{
    const std::string file(200000, 'x');
    const std::string first = EncodeFrame({"R_DATA_H", "0", "0", "A", "B", "0", "1", file});
    const std::string second = EncodeFrame({"R_VAR_H", "2"});
    FrameDecoder decoder;
    decoder.Feed(first + second.substr(0, 5));
    FrameView fields;
    ASSERT_EQ(decoder.Next(fields), FrameDecoder::Result::Frame);
    EXPECT_EQ(fields.back(), file);
    // The first 5 bytes of the second frame stay buffered after the first frame is taken.
    EXPECT_EQ(decoder.BufferedBytes(), 5u);
    ASSERT_EQ(decoder.Next(fields), FrameDecoder::Result::NeedMore);
    // NeedMore empties the fields, so no view into the buffer survives it.
    EXPECT_TRUE(fields.empty());
    decoder.Feed(second.substr(5));
    ASSERT_EQ(decoder.Next(fields), FrameDecoder::Result::Frame);
    EXPECT_EQ(Owned(fields), (FrameFields{"R_VAR_H", "2"}));

    std::string trailing = EncodeFrame({"R_VAR_H", "3"});
    trailing[7] = char(trailing[7] + 1);  // one byte more in the payload than its fields hold
    // The extra x fills the longer payload, so the frame is complete. It is rejected for the byte
    // left after its last field, not held back to wait for more.
    decoder.Feed(trailing + "x");
    EXPECT_EQ(decoder.Next(fields), FrameDecoder::Result::Error);
    EXPECT_TRUE(fields.empty());
}

TEST(FrameDecoder, TruncatedFrameWaitsForMore)
{
    const std::string frame = EncodeFrame({"T_MACHINE_M", "0"});
    // Every prefix, the empty one included, is incomplete. Each must ask for more, giving neither
    // an error nor a frame.
    for (size_t cut = 0; cut < frame.size(); ++cut) {
        std::vector<FrameFields> frames;
        EXPECT_EQ(DecodeAll(frame.substr(0, cut), frames), FrameDecoder::Result::NeedMore) << cut;
        EXPECT_TRUE(frames.empty());
    }
}

TEST(FrameDecoder, RefusesBrokenFramesForGood)
{
    // Payloads built by hand as a 2-byte field count followed, for each field, by a 4-byte length
    // and its bytes. fieldTooLong claims 9 bytes with 1 present; trailing claims 1 with 2 present.
    // fieldHeaderCut has only 2 of the 4 length bytes, and a count of 0xffff is refused as too
    // many fields.
    std::string countZero = Header(2) + std::string(2, '\0');
    std::string fieldTooLong = Header(2 + 4 + 1);
    fieldTooLong += std::string("\x00\x01", 2) + std::string("\x00\x00\x00\x09", 4) + "x";
    std::string trailing = Header(2 + 4 + 1 + 1);
    trailing += std::string("\x00\x01", 2) + std::string("\x00\x00\x00\x01", 4) + "xy";
    std::string fieldHeaderCut = Header(2 + 2);
    fieldHeaderCut += std::string("\x00\x01\x00\x00", 4);
    std::string tooManyFields = Header(2) + std::string("\xff\xff", 2);

    const struct
    {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"garbage", "GET / HTTP/1.0\r\n\r\n"},
        {"wrong version", std::string("ZC\x07", 3)},
        {"non-zero reserved byte", std::string("ZC\x01\x01", 4)},
        {"oversized length", Header(MaxFramePayload + 1)},
        {"length below the count", Header(1) + "x"},
        {"no fields", countZero},
        {"too many fields", tooManyFields},
        {"field longer than frame", fieldTooLong},
        {"bytes after the last field", trailing},
        {"field header cut off", fieldHeaderCut},
    };
    for (const auto &c : cases) {
        FrameDecoder decoder;
        decoder.Feed(c.bytes);
        FrameView fields;
        EXPECT_EQ(decoder.Next(fields), FrameDecoder::Result::Error) << c.what;
        EXPECT_FALSE(decoder.ErrorText().empty()) << c.what;
        // The stream has lost its framing: even a good frame after it is not taken.
        decoder.Feed(EncodeFrame({"T_MACHINE_M", "0"}));
        EXPECT_EQ(decoder.Next(fields), FrameDecoder::Result::Error) << c.what;
        // Only Reset lets the decoder take frames again.
        decoder.Reset();
        decoder.Feed(EncodeFrame({"T_MACHINE_M", "0"}));
        EXPECT_EQ(decoder.Next(fields), FrameDecoder::Result::Frame) << c.what;
    }
}

TEST(FrameDecoder, GoodFrameBeforeGarbageIsDelivered)
{
    std::vector<FrameFields> frames;
    // The good frame is returned before the junk after it causes the error.
    EXPECT_EQ(DecodeAll(EncodeFrame({"T_MACHINE_M", "0"}) + "junk", frames), FrameDecoder::Result::Error);
    EXPECT_EQ(frames.size(), 1u);
}

// Every input the fuzzer ever found troublesome stays in the corpus and is replayed here.
TEST(FrameDecoder, FuzzCorpusReplays)
{
    // CNCLINK_FUZZ_CORPUS is a macro set when building. An empty folder fails the test, so the
    // replay cannot pass by checking nothing.
    const QDir corpus(QStringLiteral(CNCLINK_FUZZ_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty()) << corpus.path().toStdString();
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(test::CheckFrameStream(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size())))
            << name.toStdString();
    }
}

TEST(EncodeFrame, RefusesWhatTheDecoderWouldRefuse)
{
    // Empty fields, one field over MaxFrameFields, and a single field of MaxFramePayload bytes all
    // throw std::length_error; the last one fails because the count and length headers push the
    // payload past the limit.
    EXPECT_THROW(EncodeFrame({}), std::length_error);
    EXPECT_THROW(EncodeFrame(FrameFields(MaxFrameFields + 1, "x")), std::length_error);
    EXPECT_THROW(EncodeFrame({std::string(MaxFramePayload, 'x')}), std::length_error);
}

// Encodes a telegram and checks it equals the frame of its fields, then decodes it and turns the
// fields back into a telegram. Failures are recorded as non-fatal expectations, so the caller
// still gets a value.
LinkTelegram ThroughFrame(const LinkTelegram &telegram)
{
    FrameDecoder decoder;
    const std::string frame = EncodeTelegram(telegram);
    EXPECT_EQ(frame, EncodeFrame(ToFrameFields(telegram)));
    decoder.Feed(frame);
    FrameView fields;
    EXPECT_EQ(decoder.Next(fields), FrameDecoder::Result::Frame);
    LinkTelegram back;
    QString error;
    EXPECT_TRUE(FromFrameFields(fields, back, &error)) << error.toStdString();
    return back;
}

TEST(LinkWire, EventsSurviveTheWire)
{
    MachineEvent machine;
    machine.orderNum = 1;
    machine.machineMode = 101;
    machine.machineStatus = 2;
    // A non-ASCII program name, a negative status and 255 check that texts and number ranges
    // survive the trip.
    machine.ncProgramm = QStringLiteral("\\MPF.DIR\\PÅ1.MPF");
    machine.wpc[2] = QStringLiteral("W3");
    machine.wpcStatus[1] = -4;
    machine.resByte = 255;
    MachineEvent machineBack;
    ASSERT_TRUE(FromTelegram(ThroughFrame(ToTelegram(machine)), machineBack));
    EXPECT_EQ(machineBack.machineMode, 101);
    EXPECT_EQ(machineBack.ncProgramm, machine.ncProgramm);
    EXPECT_EQ(machineBack.wpc[2], QStringLiteral("W3"));
    EXPECT_EQ(machineBack.wpcStatus[1], -4);
    EXPECT_EQ(machineBack.resByte, 255);

    ReportEvent report;
    report.orderNum = 11;
    report.typ = ReportFailed;
    report.number = {-98, 3};
    ReportEvent reportBack;
    ASSERT_TRUE(FromTelegram(ThroughFrame(ToTelegram(report)), reportBack));
    EXPECT_EQ(reportBack.typ, 4);
    EXPECT_EQ(reportBack.Number0(), -98);
    EXPECT_EQ(reportBack.number.size(), 2);

    // File contents with CR LF and a NUL travel as raw bytes beside the telegram's fields.
    DataEvent data{15, 90, QStringLiteral("f:\\x"), QStringLiteral("L.TXT"), 1234, 1};
    const QByteArray contents("line\r\n\0binary", 13);
    const LinkTelegram file = ThroughFrame(ToFileTelegram(data, contents));
    DataEvent dataBack;
    ASSERT_TRUE(FromTelegram(file, dataBack));
    EXPECT_EQ(file.contents, contents);
    EXPECT_EQ(dataBack.dateVal, 1234);
    EXPECT_EQ(dataBack.name1, data.name1);

    // NulText in varDescr must come back equal to NulText.
    VarEvent var{0, 0, QStringLiteral("PALPOS"), NulText(), QStringLiteral("0|3|5|0")};
    VarEvent varBack;
    ASSERT_TRUE(FromTelegram(ThroughFrame(ToTelegram(var)), varBack));
    EXPECT_EQ(varBack.varDescr, NulText());
    EXPECT_EQ(varBack.varData, var.varData);

    DdeEvent dde{42, QStringLiteral("1;A;B")};
    DdeEvent ddeBack;
    ASSERT_TRUE(FromTelegram(ThroughFrame(ToTelegram(dde)), ddeBack));
    EXPECT_EQ(ddeBack.orderNum, 42);
    EXPECT_EQ(ddeBack.data, dde.data);
}

TEST(LinkWire, JobsSurviveTheWire)
{
    OrderJob order;
    // The program name lands in names[0], names[3] comes back as NulText, and values[1] is 1.
    ASSERT_TRUE(FromTelegram(ThroughFrame(ToTelegram(ActivateProgramJob(QStringLiteral("P"), 5))), order));
    EXPECT_EQ(order.function, 5);
    EXPECT_EQ(order.names[0], QStringLiteral("P"));
    EXPECT_EQ(order.names[3], NulText());
    EXPECT_EQ(order.values[1], 1);

    DataSendJob send;
    const LinkTelegram sendWire = ThroughFrame(ToTelegram(ProgramFileSend(1, QStringLiteral("C"), QStringLiteral("L"), 99, true), "N10 G0\n"));
    ASSERT_TRUE(FromTelegram(sendWire, send));
    EXPECT_EQ(sendWire.contents, QByteArray("N10 G0\n"));
    EXPECT_EQ(send.dateVal, 99);

    VarJob var;
    ASSERT_TRUE(FromTelegram(ThroughFrame(ToTelegram(TransportJob(3, 22, 23, 20))), var));
    EXPECT_EQ(var.varData, QStringLiteral("2|3|3"));
}

TEST(LinkWire, RefusesUnknownNamesWrongCountsAndNonNumbers)
{
    LinkTelegram telegram;
    QString error;
    // An unknown telegram name, too few or too many fields, a data telegram without its file field
    // and an empty frame are all refused.
    EXPECT_FALSE(FromFrameFields({"R_NOTHING_H", "1"}, telegram, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("unknown")));
    EXPECT_FALSE(FromFrameFields({"T_MACHINE_M"}, telegram, &error));
    EXPECT_FALSE(FromFrameFields({"T_MACHINE_M", "0", "1"}, telegram, &error));
    EXPECT_FALSE(FromFrameFields({"R_DATA_H", "1", "1", "a", "b", "0", "1"}, telegram, &error));  // no file field
    EXPECT_FALSE(FromFrameFields({}, telegram, &error));

    // A field that must be a number is refused on the frame, before a text is made of
    // it, when it holds anything else or more than a number needs.
    const struct
    {
        FrameFields fields;
        const char *error;
    } nonNumbers[] = {
        {{"R_DDEDATA_H", "x1", "11"}, "R_DDEDATA_H: field 1 is no number (2 bytes)"},
        {{"R_REPORT_H", "1", "5", "1,z", "0", "0", "0", "0", "0"}, "R_REPORT_H: field 3 is no number (3 bytes)"},
        {{"R_VAR_H", "1", std::string(1 << 20, '7'), "PALPOS", "", ""}, "R_VAR_H: field 2 is no number (1048576 bytes)"},
        {{"C_SYNCH_M", "0", "1\n"}, "C_SYNCH_M: field 2 is no number (2 bytes)"},
    };
    for (const auto &c : nonNumbers) {
        EXPECT_FALSE(FromFrameFields(FrameView(c.fields.begin(), c.fields.end()), telegram, &error)) << c.error;
        EXPECT_TRUE(error.endsWith(QString::fromLatin1(c.error))) << error.toStdString();
    }
    // Written as a number but too large for one: refused when the arguments are read.
    ASSERT_TRUE(FromFrameFields({"R_DDEDATA_H", "99999999999", "11"}, telegram, &error));
    DdeEvent dde;
    EXPECT_FALSE(FromTelegram(telegram, dde));
    // Texts may hold anything, of any length.
    ASSERT_TRUE(FromFrameFields({"R_DDEDATA_H", "7", std::string(1 << 20, 'x')}, telegram, &error));
    EXPECT_TRUE(FromTelegram(telegram, dde));
    // A number list may hold a space after a comma. The telegram is still a report, so reading it
    // as a machine event fails.
    ASSERT_TRUE(FromFrameFields({"R_REPORT_H", "1", "5", "1, 2", "0", "0", "0", "0", "0"}, telegram, &error));
    ReportEvent report;
    EXPECT_TRUE(FromTelegram(telegram, report));
    MachineEvent wrongKind;
    EXPECT_FALSE(FromTelegram(telegram, wrongKind));
}

} // namespace
} // namespace zelt
