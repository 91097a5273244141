// The cell picture as a drawing that keeps its proportions at any size, and the short
// text under the machine status picture.
#include "CellLayout.h"
#include "CellPicture.h"
#include "PalettNr.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

// Refuses every press and drop and ignores double clicks, so a picture can be built without any
// station logic behind it.
class NoStations : public StationHandler
{
public:
    bool StationMouseDown(int, bool) override { return false; }
    bool StationAcceptsDrop(int, int) override { return false; }
    void StationDrop(int, int) override {}
    void StationDoubleClick(int) override {}
};

TEST(CellPictureTest, TheDrawingScalesWithItsRoomAndKeepsItsProportions)
{
    NoStations handler;
    CellPicture picture(handler, nullptr);
    picture.show();
    const QSize panel = cell_layout::Panel;
    // The legend is set in 8 point at the layout's own size.
    const double legendPoints = 8;

    struct Case
    {
        QSize room;
        double scale;
        QPoint origin; // where the drawing's top left lands
    };
    // At panel size the scale is 1, and at twice the size it is 2. Doubling only the width keeps
    // scale 1 because the height limits it, and the drawing is centred with panel.width()/2 spare
    // on the left. A height of 1.5 panels leaves half a panel spare, split as panel.height()/4
    // above and below.
    for (const Case &c : {Case{panel, 1.0, {0, 0}}, Case{panel * 2, 2.0, {0, 0}},
                          Case{{panel.width() * 2, panel.height()}, 1.0, {panel.width() / 2, 0}},
                          Case{{panel.width(), panel.height() * 3 / 2}, 1.0, {0, panel.height() / 4}}}) {
        picture.resize(c.room);
        EXPECT_DOUBLE_EQ(picture.Scale(), c.scale) << c.room.width() << "x" << c.room.height();
        const QRect spindle = picture.Station(1)->geometry();
        // The spindle's rectangle is the layout rectangle multiplied by the scale and shifted by
        // the origin. At double size each layout coordinate doubles with no offset.
        EXPECT_EQ(spindle.topLeft(), c.origin + cell_layout::Spindle.topLeft() * c.scale);
        EXPECT_EQ(spindle.size(), cell_layout::Spindle.size() * c.scale);
        // Text is set in a larger font, not drawn as a larger picture of small text.
        EXPECT_DOUBLE_EQ(picture.findChild<QLabel *>("Forklaring1")->font().pointSizeF(), legendPoints * c.scale);
        EXPECT_EQ(picture.Sap()->geometry().width() > 0, true);
    }
    // Below its smallest scale the drawing stops shrinking and is cut instead of unreadable.
    picture.resize(panel / 4);
    EXPECT_DOUBLE_EQ(picture.Scale(), 0.8);
    EXPECT_EQ(picture.minimumSizeHint(), panel * 0.8);
}

TEST(CellPictureTest, ALongValueIsShortenedAtItsScaleAndWholeInItsHint)
{
    NoStations handler;
    CellPicture picture(handler, nullptr);
    picture.show();
    picture.resize(cell_layout::Panel);
    QLabel *material = picture.MountingOrder().material;
    const QString text = QStringLiteral("Lagerhus Æ-serie med et svært langt materialnavn");
    // At panel size this long material name does not fit its label. It is shown shortened with an
    // ellipsis, and the full text goes to the tooltip.
    picture.ShowValue(material, text);
    EXPECT_TRUE(material->text().endsWith(QStringLiteral("…"))) << material->text().toStdString();
    EXPECT_EQ(material->toolTip(), text);
    // At three times the size the label is wider and its font larger. The shown text must still
    // fit the label's width by its own font metrics.
    picture.resize(cell_layout::Panel * 3);
    EXPECT_GT(material->text().size(), 0);
    EXPECT_EQ(material->fontMetrics().horizontalAdvance(material->text()) <= material->width(), true);
}

TEST(CellPictureTest, TheMachineStatusSaysWhyItShowsWhatItShows)
{
    struct Case
    {
        MachineStatusFacts facts;
        int picture;
        const char *reason;
    };
    // Fills the five fields every case sets. spindlePallet, transport and spindleState keep their
    // MachineStatusFacts defaults unless a case sets them afterwards.
    const auto facts = [](bool linked, int state, int value, bool automatic, bool synchronized) {
        MachineStatusFacts f;
        f.linked = linked;
        f.machineState = state;
        f.statusValue = value;
        f.automatic = automatic;
        f.synchronized = synchronized;
        return f;
    };
    MachineStatusFacts machining = facts(true, 3, 0, true, true);
    machining.spindlePallet = 4;
    MachineStatusFacts moving = facts(true, 2, 2, true, true);
    moving.transport = true;
    MachineStatusFacts finished = facts(true, 2, 2, true, true);
    finished.spindlePallet = 4;
    finished.spindleState = DisplayPartFinished;
    // Pins the picture index and reason for each combination. The unlinked case has the same state
    // 3 as the machining case but gets picture 1 and the no-connection reason, so the link
    // outweighs the machine state. The last four cases share state 2, value 2, automatic and
    // synchronized, and differ only by transport, the spindle pallet and spindle state.
    const Case cases[] = {
        {facts(false, 3, 0, true, true), 1, "Ingen forbindelse med styringen"},
        {machining, 0, "Maskinerer palett 4"},
        {facts(true, 0, 0, false, true), 0, "Maskinen kjører i manuell modus"},
        {facts(true, 1, 1, true, true), 1, "Styringen melder feil eller sperre"},
        {facts(true, 0, 2, false, true), 2, "Maskinen står i manuell modus på styringen"},
        {facts(true, 2, 2, false, false), 2, "Venter på operatøren: palettene er ikke synkronisert"},
        {facts(true, 2, 2, false, true), 2, "Ledig, automatisk kjøring er ikke valgt"},
        {moving, 2, "Ledig, en palett flyttes"},
        {finished, 2, "Ledig, ferdig palett venter på plass utenfor maskinen"},
        {facts(true, 2, 2, true, true), 2, "Ledig, venter på en del klar for maskinering"},
    };
    for (const Case &c : cases) {
        const MachineStatusShown shown = MachineStatusFor(c.facts);
        EXPECT_EQ(shown.picture, c.picture) << c.reason;
        // The expected reasons are UTF-8 literals with Norwegian letters, so they are decoded
        // before comparing.
        EXPECT_EQ(shown.reason, QString::fromUtf8(c.reason));
    }
}

TEST(CellPictureTest, AMovingPalletIsMarkedWithWhereItGoes)
{
    NoStations handler;
    CellPicture picture(handler, nullptr);
    // This picture is never shown, so the mark is checked with isHidden rather than isVisible,
    // which would be false for any child of a hidden widget.
    picture.ShowMoving(4, QStringLiteral("Flyttes til Maskinspindel"));
    EXPECT_FALSE(picture.MovingMark(4)->isHidden());
    EXPECT_EQ(picture.MovingMark(4)->toolTip(), QStringLiteral("Flyttes til Maskinspindel"));
    EXPECT_TRUE(picture.MovingMark(4)->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a drag still starts under it";
    // An empty text hides the mark again.
    picture.ShowMoving(4, QString());
    EXPECT_TRUE(picture.MovingMark(4)->isHidden());
}

} // namespace
} // namespace zelt::test
