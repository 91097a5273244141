// Draws the pictures of the cell window: the station state pictures, the machine
// status pictures, the magazine and the background of the cell. Every state has a
// shape or glyph of its own besides its colour, so that it reads on a workshop screen
// at a distance and for an operator who does not tell red from green.
//
//   zelt_draw_artwork OUTPUT_FOLDER [SHEET.png]
//
// The sheet shows every picture at full size and at the size of the legend, for
// checking them by eye.

#include "CellLayout.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

namespace layout = zelt::cell_layout;

const QColor Ink(0x26, 0x2b, 0x31);
const QColor Pad(0xe9, 0xec, 0xef);
const QColor Steel(0x8d, 0x97, 0xa1);
const QColor SteelDark(0x5b, 0x65, 0x6f);
const QColor FixtureBlue(0x2c, 0x5f, 0x9e);
const QColor RawPart(0xc8, 0xa0, 0x5a);
const QColor FinishedPart(0xe4, 0xea, 0xf0);
const QColor Green(0x1b, 0x7f, 0x36);
const QColor Amber(0xd9, 0x77, 0x06);
const QColor Blue(0x15, 0x5f, 0xb8);
const QColor Red(0xc0, 0x23, 0x23);

using Painter = std::function<void(QPainter &)>;

bool Save(const QString &folder, const QString &name, QSize size, const Painter &paint)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter);
    painter.end();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".bmp"));
    if (!image.save(path, "BMP")) {
        std::fprintf(stderr, "draw-artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// ---- Station pictures (100 x 100) --------------------------------------------------

void DrawPad(QPainter &p, bool dashed)
{
    p.fillRect(QRectF(0, 0, 100, 100), Pad);
    QPen pen(SteelDark, 2, dashed ? Qt::DashLine : Qt::SolidLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2, 2, 96, 96));
}

void DrawPallet(QPainter &p)
{
    p.setPen(QPen(SteelDark, 2));
    p.setBrush(Steel);
    p.drawRoundedRect(QRectF(9, 9, 82, 82), 8, 8);
    // The T-slots of the pallet's top face.
    p.setPen(QPen(SteelDark, 3));
    for (int y : {28, 50, 72})
        p.drawLine(QPointF(18, y), QPointF(82, y));
}

void DrawFixture(QPainter &p)
{
    p.setPen(QPen(Ink, 2));
    p.setBrush(FixtureBlue);
    p.drawRect(QRectF(22, 26, 56, 48));
    p.setBrush(QColor(0xdd, 0xe4, 0xee));
    p.setPen(Qt::NoPen);
    for (QPointF bolt : {QPointF(28, 32), QPointF(72, 32), QPointF(28, 68), QPointF(72, 68)})
        p.drawEllipse(bolt, 3, 3);
}

void DrawPart(QPainter &p, bool finished)
{
    const QPointF centre(50, 50);
    p.setPen(QPen(Ink, 2));
    p.setBrush(finished ? FinishedPart : RawPart);
    p.drawEllipse(centre, 19, 19);
    p.setBrush(Qt::NoBrush);
    if (finished) {
        // Turned faces: concentric rings and a bore.
        p.setPen(QPen(SteelDark, 1.5));
        p.drawEllipse(centre, 13, 13);
        p.setBrush(Ink);
        p.drawEllipse(centre, 5, 5);
    } else {
        // Rough stock: a saw-cut face.
        p.setPen(QPen(QColor(0x8a, 0x6a, 0x30), 1.5));
        p.drawLine(QPointF(38, 44), QPointF(62, 44));
        p.drawLine(QPointF(36, 51), QPointF(64, 51));
        p.drawLine(QPointF(38, 58), QPointF(62, 58));
    }
}

// A round badge in the upper right corner carrying a white glyph.
void DrawBadge(QPainter &p, const QColor &colour, const std::function<void(QPainter &)> &glyph)
{
    const QPointF centre(78, 22);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(colour);
    p.drawEllipse(centre, 19, 19);
    p.save();
    p.translate(centre);
    glyph(p);
    p.restore();
}

void GlyphPlay(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(-6, -10), QPointF(11, 0), QPointF(-6, 10)}));
}

void GlyphRotation(QPainter &p)
{
    QPen pen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-10, -10, 20, 20), 40 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Arrow head at the arc's end (at 40 degrees).
    const double a = 40.0 * M_PI / 180.0;
    const QPointF tip(10 * std::cos(a), -10 * std::sin(a));
    p.drawPolygon(QPolygonF({tip + QPointF(-7, -3), tip + QPointF(4, -6), tip + QPointF(2, 5)}));
}

void GlyphCheck(QPainter &p)
{
    p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(-9, 0), QPointF(-3, 7), QPointF(10, -8)}));
}

void GlyphExclamation(QPainter &p)
{
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -10), QPointF(0, 3));
    p.drawPoint(QPointF(0, 10));
}

void GlyphPadlock(QPainter &p)
{
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-6, -12, 12, 14), 0, 180 * 16);
    p.drawLine(QPointF(-6, -5), QPointF(-6, -1));
    p.drawLine(QPointF(6, -5), QPointF(6, -1));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-10, -2, 20, 13));
}

void DrawStationOff(QPainter &p)
{
    p.fillRect(QRectF(0, 0, 100, 100), QColor(0x6b, 0x72, 0x79));
    p.setPen(QPen(QColor(0x56, 0x5c, 0x62), 6));
    for (int x = -100; x < 100; x += 18)
        p.drawLine(QPointF(x, 100), QPointF(x + 100, 0));
    // A "no entry" sign: a ring with a bar.
    p.setPen(QPen(Qt::white, 4));
    p.setBrush(Red);
    p.drawEllipse(QPointF(50, 50), 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(30, 44, 40, 12));
}

void DrawEmptyStation(QPainter &p)
{
    DrawPad(p, true);
    p.setPen(QPen(QColor(0xa7, 0xb0, 0xb8), 2));
    p.drawLine(QPointF(40, 50), QPointF(60, 50));
    p.drawLine(QPointF(50, 40), QPointF(50, 60));
}

bool DrawStations(const QString &folder)
{
    struct State
    {
        const char *name;
        bool fixture;
        bool part;
        bool finished;
        QColor badge;
        void (*glyph)(QPainter &);
    };
    const State states[] = {
        {"PTom", false, false, false, QColor(), nullptr},
        {"PFikstur", true, false, false, QColor(), nullptr},
        {"PKlar", true, true, false, Green, GlyphPlay},
        {"PStartet", true, true, false, Amber, GlyphRotation},
        {"PFerdig", true, true, true, Blue, GlyphCheck},
        {"PAvbrutt", true, true, false, Red, GlyphExclamation},
        {"PStopp", false, false, false, Red, GlyphPadlock},
    };
    bool ok = Save(folder, QStringLiteral("BStopp"), {100, 100}, DrawStationOff);
    ok = Save(folder, QStringLiteral("Buffer"), {100, 100}, DrawEmptyStation) && ok;
    for (const State &state : states) {
        ok = Save(folder, QString::fromLatin1(state.name), {100, 100}, [&state](QPainter &p) {
            DrawPad(p, false);
            DrawPallet(p);
            if (state.fixture)
                DrawFixture(p);
            if (state.part)
                DrawPart(p, state.finished);
            if (state.glyph)
                DrawBadge(p, state.badge, state.glyph);
        }) && ok;
    }
    return ok;
}

// ---- Machine status pictures and the magazine (80 x 80) -----------------------------

void DrawStatusOk(QPainter &p)
{
    p.setPen(QPen(Ink, 2));
    p.setBrush(Green);
    p.drawEllipse(QPointF(40, 40), 36, 36);
    p.translate(40, 40);
    p.scale(2.0, 2.0);
    GlyphCheck(p);
}

void DrawStatusFault(QPainter &p)
{
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
        octagon << QPointF(40 + 37 * std::cos(a), 40 + 37 * std::sin(a));
    }
    p.setPen(QPen(Ink, 2));
    p.setBrush(Red);
    p.drawPolygon(octagon);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(26, 26), QPointF(54, 54));
    p.drawLine(QPointF(54, 26), QPointF(26, 54));
}

void DrawStatusOperator(QPainter &p)
{
    p.setPen(QPen(Ink, 2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(QColor(0xf2, 0xb1, 0x1c));
    p.drawPolygon(QPolygonF({QPointF(40, 3), QPointF(77, 74), QPointF(3, 74)}));
    // A person: head and shoulders.
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawEllipse(QPointF(40, 34), 8, 8);
    QPainterPath body;
    body.moveTo(24, 66);
    body.cubicTo(24, 46, 56, 46, 56, 66);
    body.closeSubpath();
    p.drawPath(body);
}

void DrawMagazine(QPainter &p)
{
    const QPointF centre(40, 40);
    p.setPen(QPen(Ink, 2));
    p.setBrush(QColor(0x4a, 0x54, 0x5e));
    p.drawEllipse(centre, 36, 36);
    p.setBrush(QColor(0xcf, 0xd6, 0xdd));
    for (int i = 0; i < 12; ++i) {
        const double a = i * 30.0 * M_PI / 180.0;
        p.drawEllipse(centre + QPointF(26 * std::cos(a), 26 * std::sin(a)), 6, 6);
    }
    // One tool in its pocket: a drill seen from above.
    p.setBrush(Amber);
    p.drawEllipse(centre + QPointF(26, 0), 6, 6);
    p.setBrush(QColor(0x2f, 0x36, 0x3d));
    p.drawEllipse(centre, 11, 11);
}

// ---- The background of the cell picture ---------------------------------------------

// The background holds no text: the window draws the captions over it at its own size,
// so that they stay sharp however far the picture is scaled.
void DrawBackground(QPainter &p)
{
    // The machine housing with its door opening towards the changer.
    const QRect housing = layout::MachineHousing;
    p.setPen(QPen(SteelDark, 3));
    p.setBrush(QColor(0xdc, 0xe3, 0xea));
    p.drawRoundedRect(housing, 10, 10);

    // The rail the pallets ride on, from the mounting station to the changer and on
    // into the machine.
    const int railY = layout::Mounting.center().y();
    p.setPen(QPen(QColor(0xb8, 0xc0, 0xc8), 18, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPoint(layout::Mounting.center().x(), railY), QPoint(layout::Changer.center().x(), railY));
    p.drawLine(QPoint(layout::Changer.center().x(), railY), QPoint(layout::Spindle.center().x(), layout::Spindle.center().y()));
    p.setPen(QPen(SteelDark, 2, Qt::DashLine));
    p.drawLine(QPoint(layout::Mounting.center().x(), railY), QPoint(layout::Changer.center().x(), railY));
    p.drawLine(QPoint(layout::Changer.center().x(), railY), QPoint(layout::Spindle.center().x(), layout::Spindle.center().y()));

    // Pads under the station images, a little wider so a frame shows round each.
    p.setBrush(Qt::white);
    for (int tag = 1; tag <= 4; ++tag) {
        p.setPen(QPen(SteelDark, 2));
        p.drawRect(layout::StationRect(tag).adjusted(-4, -4, 4, 4));
    }

    // The legend's frame.
    p.setPen(QPen(QColor(0xb8, 0xc0, 0xc8), 1));
    p.setBrush(QColor(0xf7, 0xf8, 0xfa));
    p.drawRoundedRect(layout::Legend, 6, 6);
}

bool DrawSheet(const QString &folder, const QString &sheetPath)
{
    const QStringList names = {QStringLiteral("BStopp"), QStringLiteral("Buffer"), QStringLiteral("PStopp"),
                               QStringLiteral("PTom"), QStringLiteral("PFikstur"), QStringLiteral("PKlar"),
                               QStringLiteral("PStartet"), QStringLiteral("PFerdig"), QStringLiteral("PAvbrutt"),
                               QStringLiteral("TornellOK"), QStringLiteral("TornellFeil"), QStringLiteral("TornellOpr"),
                               QStringLiteral("Magasin")};
    QImage sheet(names.size() * 110 + 10, 170, QImage::Format_RGB888);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int x = 10;
    for (const QString &name : names) {
        const QImage picture(QDir(folder).filePath(name + QStringLiteral(".bmp")));
        painter.drawImage(QPoint(x, 10), picture);
        painter.drawImage(QRect(x, 120, 24, 24), picture);
        painter.drawImage(QRect(x + 30, 120, 40, 40), picture);
        x += 110;
    }
    painter.end();
    return sheet.save(sheetPath, "PNG");
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: zelt_draw_artwork OUTPUT_FOLDER [SHEET.png]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "draw-artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = DrawStations(folder);
    ok = Save(folder, QStringLiteral("TornellOK"), {80, 80}, DrawStatusOk) && ok;
    ok = Save(folder, QStringLiteral("TornellFeil"), {80, 80}, DrawStatusFault) && ok;
    ok = Save(folder, QStringLiteral("TornellOpr"), {80, 80}, DrawStatusOperator) && ok;
    ok = Save(folder, QStringLiteral("Magasin"), {80, 80}, DrawMagazine) && ok;
    ok = Save(folder, QStringLiteral("Celle"), layout::Panel, DrawBackground) && ok;
    if (ok && argc == 3)
        ok = DrawSheet(folder, QString::fromLocal8Bit(argv[2]));
    return ok ? 0 : 1;
}
