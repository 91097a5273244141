#pragma once
// LinkWire: telegrams as they travel on the link.
#include "LinkFrame.h"
#include "Telegram.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace zelt {

// One telegram as it travels on the link: its name, its arguments as texts in the order
// of the component's operations and events, and for the two data telegrams the file's
// bytes.
struct LinkTelegram
{
    QString name;
    QStringList fields;
    QByteArray contents;
};

// Names of the telegrams that are not part of the control's RPC set but of our link:
// the greeting in which host and control name each other, the control announcing that it refuses the next sends of a kind with a code, and the
// simulator's control channel.
inline constexpr char HelloTelegram[] = "X_HELLO_M";
inline constexpr char HelloAnswerTelegram[] = "X_HELLO_H";
inline constexpr char RefuseTelegram[] = "X_REFUSE_H";
inline constexpr char SimCommandTelegram[] = "X_SIM_M";
inline constexpr char SimAnswerTelegram[] = "X_SIM_H";

// The number of text fields a telegram name carries; -1 for an unknown name.
int TelegramFieldCount(const QString &name);
// R_DATA_M and R_DATA_H carry a file's bytes after their fields.
bool TelegramCarriesFile(const QString &name);
// A telegram this PC sends to the control.
bool IsHostTelegram(const QString &name);

FrameFields ToFrameFields(const LinkTelegram &telegram);
// The frame of a telegram, built in the encoder's kept buffer and valid until its next
// use; a file's bytes are copied once, straight into the frame. Throws std::length_error
// as EncodeFrame does.
std::string_view EncodeTelegram(const LinkTelegram &telegram, FrameEncoder &encoder);
// The same as a string of its own, for a frame sent once.
std::string EncodeTelegram(const LinkTelegram &telegram);
// Checks the name and field count; the error names what was wrong.
bool FromFrameFields(const FrameView &fields, LinkTelegram &telegram, QString *error = nullptr);

// ---- Arguments of the component's events ------------------------------------------------

// R_MACHINE_H: the machine's mode and status.
struct MachineEvent
{
    int orderNum = 0;
    int machineMode = 0;
    int machineStatus = 0;
    QString ncProgramm;
    int clampCubeSide = 0;
    int dockPos[3] = {0, 0, 0};
    int dockPosStatus[3] = {0, 0, 0};
    QString wpc[3];
    int wpcStatus[3] = {0, 0, 0};
    int resInt1 = 0, resInt2 = 0, resByte = 0;
};

// R_REPORT_H: the outcome of a job; only element 0 of number is meaningful.
struct ReportEvent
{
    int orderNum = 0;
    int typ = 0;
    QList<int> number = {0};
    QList<int> time = {0};
    QList<int> flag = {0};
    int resInt1 = 0, resInt2 = 0, resByte = 0;
    int Number0() const { return number.value(0); }
};

// T_DATA_H (the control asks for a file) and R_DATA_H (a file arrived on the PC).
struct DataEvent
{
    int orderNum = 0;
    int sfkt = 0;
    QString name1;
    QString name2;
    int dateVal = 0;
    int lastFile = 0;
};

// R_VAR_H: a variable set of the control.
struct VarEvent
{
    int orderNum = 0;
    int varMode = 0;
    QString varSet;
    QString varDescr;
    QString varData;
};

// R_DDEDATA_H: a DDE request of the control.
struct DdeEvent
{
    int orderNum = 0;
    QString data;
};

// ---- Conversions between the telegrams and their arguments ---------------------------------
// The To* functions give a complete telegram; the From* functions answer false when a
// field that must be a number is not one.

LinkTelegram ToTelegram(const MachineEvent &event);
LinkTelegram ToTelegram(const ReportEvent &event);
LinkTelegram ToFileRequestTelegram(const DataEvent &event);           // T_DATA_H
LinkTelegram ToFileTelegram(const DataEvent &event, const QByteArray &contents); // R_DATA_H
LinkTelegram ToTelegram(const VarEvent &event);
LinkTelegram ToTelegram(const DdeEvent &event);

bool FromTelegram(const LinkTelegram &telegram, MachineEvent &event);
bool FromTelegram(const LinkTelegram &telegram, ReportEvent &event);
bool FromTelegram(const LinkTelegram &telegram, DataEvent &event);   // T_DATA_H or R_DATA_H
bool FromTelegram(const LinkTelegram &telegram, VarEvent &event);
bool FromTelegram(const LinkTelegram &telegram, DdeEvent &event);

LinkTelegram StatusRequestTelegram(int orderNum);            // T_MACHINE_M
LinkTelegram SynchTelegram(int orderNum, int on);            // C_SYNCH_M
LinkTelegram ToTelegram(const OrderJob &job);
LinkTelegram ToTelegram(const DeleteJob &job);
LinkTelegram ToTelegram(const DataRequestJob &job);
LinkTelegram ToTelegram(const DataSendJob &job, const QByteArray &contents);
LinkTelegram ToTelegram(const VarJob &job);
LinkTelegram ToTelegram(const DdeJob &job);

bool FromTelegram(const LinkTelegram &telegram, OrderJob &job);
bool FromTelegram(const LinkTelegram &telegram, DeleteJob &job);
bool FromTelegram(const LinkTelegram &telegram, DataRequestJob &job);
bool FromTelegram(const LinkTelegram &telegram, DataSendJob &job);
bool FromTelegram(const LinkTelegram &telegram, VarJob &job);
bool FromTelegram(const LinkTelegram &telegram, DdeJob &job);

// One line for logs and the service tool: the name and the fields joined by ", ", with
// control characters made readable and a file given by its size.
QString TelegramLine(const LinkTelegram &telegram);

} // namespace zelt

Q_DECLARE_METATYPE(zelt::MachineEvent)
Q_DECLARE_METATYPE(zelt::ReportEvent)
Q_DECLARE_METATYPE(zelt::DataEvent)
Q_DECLARE_METATYPE(zelt::VarEvent)
Q_DECLARE_METATYPE(zelt::DdeEvent)
