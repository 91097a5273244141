/*
 * Draws the cell picture of the main window. It loads the bitmaps from the program folder's
 * BMP\Tornell folder, picks the machine status picture and its reason text, and lays out station
 * images, pallet numbers, moving marks, order labels, legend and buttons in the design coordinates
 * of the 660 by 580 panel. Each placed child is kept in m_placed with its design rectangle and
 * font size. On every resize, Relayout computes one uniform scale and a centring origin and
 * applies them to geometry, fonts and elided text. StationImage turns presses, drags, drops and
 * double-clicks into StationHandler calls with station tags 1 to 4, and the handler decides
 * whether a drag may start and where a drop is accepted.
 */
#include "CellPicture.h"

#include "CellLayout.h"
#include "PalettNr.h"
#include "Platform.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelt {

namespace layout = cell_layout;

namespace {

const QString PictureFolder = QStringLiteral("BMP\\Tornell");
// Indexed by the machine status value 0 to 2, the range that MachineStatusFor clamps to.
const char *const MachineStatusNames[] = {"TornellOK", "TornellFeil", "TornellOpr"};

// The path a picture is reported under when it is missing: the folder as written for
// the control room, the name and ".Bmp".
QString ExpectedPath(const QString &programFolder, const QString &name)
{
    // The path is built with backslashes whatever the platform, as the control room reads it.
    return WithTrailingSeparator(programFolder) + PictureFolder + QLatin1Char('\\') + name + QStringLiteral(".Bmp");
}

QPixmap LoadPicture(const QString &programFolder, const QString &name, bool folderFound, bool reportMissing,
                    const std::function<void(const QString &, const QString &)> &report)
{
    // An empty path or a file that fails to load gives a null pixmap, which the labels simply show
    // as no picture.
    const QString path = FindPathIgnoringCase(programFolder, PictureFolder + QLatin1Char('\\') + name + QStringLiteral(".Bmp"));
    QPixmap picture;
    if (!path.isEmpty() && picture.load(path))
        return picture;
    // Missing pictures are reported only when the folder itself exists, so a missing folder gives
    // one report instead of one per picture.
    if (folderFound && reportMissing)
        report(QStringLiteral("Mangler bildefil"), ExpectedPath(programFolder, name));
    return {};
}

const QColor Ink(0x1d, 0x22, 0x27);
const QColor HousingColour(0xdc, 0xe3, 0xea);
// The smallest scale the drawing goes down to; below it the window scrolls.
constexpr double SmallestScale = 0.8;

// A caption on a light backing of its own width, so that it stays readable where a
// rail runs behind it.
void DrawCaption(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, const QColor &backing)
{
    painter.setFont(font);
    // The backing covers only the text's own bounds, widened by 3 pixels on each side, not the
    // whole caption rectangle.
    const QRectF used = painter.boundingRect(rect, Qt::AlignCenter, text).adjusted(-3, 0, 3, 0);
    painter.fillRect(used, backing);
    painter.setPen(Ink);
    painter.drawText(rect, Qt::AlignCenter, text);
}

} // namespace

MachineStatusShown MachineStatusFor(const MachineStatusFacts &facts)
{
    // Without the link the control's last state is no longer known: the picture says
    // the machine cannot be run from here, whatever it last reported.
    if (!facts.linked)
        return {1, QStringLiteral("Ingen forbindelse med styringen")};
    // The status value is clamped to a picture index: 5 shows picture 2, and -1 shows picture 0.
    MachineStatusShown shown{std::clamp(facts.statusValue, 0, 2), QString()};
    if (shown.picture == 0) {
        // For picture 0, any machine state other than 3 gives the manual-mode text. A pallet
        // number is named only in state 3 with a pallet at the spindle.
        if (facts.machineState != 3)
            shown.reason = QStringLiteral("Maskinen kjører i manuell modus");
        else if (facts.spindlePallet > 0)
            shown.reason = QStringLiteral("Maskinerer palett %1").arg(facts.spindlePallet);
        else
            shown.reason = QStringLiteral("Maskinen kjører");
    } else if (shown.picture == 1) {
        shown.reason = QStringLiteral("Styringen melder feil eller sperre");
    } else if (facts.machineState == 0) {
        shown.reason = QStringLiteral("Maskinen står i manuell modus på styringen");
    } else if (!facts.synchronized) {
        shown.reason = QStringLiteral("Venter på operatøren: palettene er ikke synkronisert");
    } else if (!facts.automatic) {
        shown.reason = QStringLiteral("Ledig, automatisk kjøring er ikke valgt");
    } else if (facts.transport) {
        shown.reason = QStringLiteral("Ledig, en palett flyttes");
    } else if (facts.spindlePallet > 0 && facts.spindleState == DisplayPartFinished) {
        shown.reason = QStringLiteral("Ledig, ferdig palett venter på plass utenfor maskinen");
    } else {
        shown.reason = QStringLiteral("Ledig, venter på en del klar for maskinering");
    }
    return shown;
}

CellPictures LoadCellPictures(const QString &programFolder,
                              const std::function<void(const QString &, const QString &)> &report)
{
    CellPictures pictures;
    pictures.folder = FindPathIgnoringCase(programFolder, PictureFolder);
    // The name must resolve to an existing directory; a file of that name does not count.
    pictures.folderFound = !pictures.folder.isEmpty() && QFileInfo(pictures.folder).isDir();
    if (!pictures.folderFound)
        report(QStringLiteral("Bildekatalog"),
               QStringLiteral("Finner ikke katalogen:\n") + WithTrailingSeparator(programFolder) + PictureFolder);
    // One picture is loaded per display state from DisplayStationOff to DisplayMachiningAborted,
    // stored at the state's own index.
    for (int state = DisplayStationOff; state <= DisplayMachiningAborted; ++state) {
        // An empty station may go without a picture of its own.
        pictures.station[state] = LoadPicture(programFolder, PalletPictureName(state), pictures.folderFound,
                                              state != DisplayNoPallet, report);
    }
    for (int value = 0; value < 3; ++value) {
        pictures.machineStatus[value] = LoadPicture(programFolder, QString::fromLatin1(MachineStatusNames[value]),
                                                    pictures.folderFound, true, report);
    }
    pictures.background = LoadPicture(programFolder, QStringLiteral("Celle"), pictures.folderFound, true, report);
    pictures.magazine = LoadPicture(programFolder, QStringLiteral("Magasin"), pictures.folderFound, true, report);
    return pictures;
}

// ---- StationImage --------------------------------------------------------------------

StationImage::StationImage(int tag, StationHandler &handler, QWidget *parent)
    : QLabel(parent), m_tag(tag), m_handler(handler)
{
    // Drops are enabled here, and AcceptsDrag decides each one.
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setScaledContents(true);
}

QString StationImage::MimeType()
{
    return QStringLiteral("application/x-zelt-station");
}

void StationImage::ShowState(int displayState, const QPixmap &picture)
{
    // The picture is set only when the state changes, so a different picture passed for the same
    // state is not shown.
    if (displayState == m_shownState)
        return;
    m_shownState = displayState;
    setPixmap(picture);
    setAccessibleDescription(PalletDisplayText(displayState));
}

void StationImage::mousePressEvent(QMouseEvent *event)
{
    // Each press first disarms the drag. Only a left press that the handler's StationMouseDown
    // approves arms it, and the Ctrl key is passed along.
    m_dragArmed = false;
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPosition = event->position().toPoint();
    m_dragArmed = m_handler.StationMouseDown(m_tag, event->modifiers().testFlag(Qt::ControlModifier));
}

void StationImage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragArmed || !(event->buttons() & Qt::LeftButton))
        return;
    // The drag starts only after the pointer has moved at least the platform's drag distance,
    // measured as a Manhattan length, so a plain click starts nothing.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Disarming here makes one press start at most one drag.
    m_dragArmed = false;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    // The payload is the source station tag written as decimal text.
    mime->setData(MimeType(), QByteArray::number(m_tag));
    drag->setMimeData(mime);
    if (!pixmap().isNull())
        drag->setPixmap(pixmap().scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // QDrag::exec runs until the drop completes or the drag is cancelled.
    drag->exec(Qt::MoveAction);
}

void StationImage::mouseReleaseEvent(QMouseEvent *)
{
    m_dragArmed = false;
}

void StationImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_dragArmed = false;
    if (event->button() == Qt::LeftButton)
        m_handler.StationDoubleClick(m_tag);
}

bool StationImage::AcceptsDrag(const QMimeData *mime) const
{
    if (!mime || !mime->hasFormat(MimeType()))
        return false;
    const int source = mime->data(MimeType()).toInt();
    // A payload that is not a number reads as 0 and fails the range check. A drop on the source
    // station itself is refused before the handler is asked.
    return source >= 1 && source <= 4 && source != m_tag && m_handler.StationAcceptsDrop(source, m_tag);
}

void StationImage::dragEnterEvent(QDragEnterEvent *event)
{
    if (AcceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void StationImage::dragMoveEvent(QDragMoveEvent *event)
{
    if (AcceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void StationImage::dropEvent(QDropEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(MimeType())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The handler receives the source tag from the payload and this image's tag as the target.
    m_handler.StationDrop(event->mimeData()->data(MimeType()).toInt(), m_tag);
}

// ---- ClickableImage ------------------------------------------------------------------

ClickableImage::ClickableImage(const QString &name, const QString &hint, QWidget *parent) : QLabel(parent)
{
    setObjectName(name);
    setToolTip(hint);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setScaledContents(true);
}

void ClickableImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The handler may be unset; then a double-click does nothing.
    if (event->button() == Qt::LeftButton && m_handler)
        m_handler();
}

// ---- CellPicture ---------------------------------------------------------------------

CellPicture::CellPicture(StationHandler &handler, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CellePanel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Ink);
    setPalette(white);

    BuildStations(handler);
    // Each child goes through Place, so Relayout will scale it with the drawing.
    m_machine = Place(new ClickableImage(QStringLiteral("Maskin"), QStringLiteral("Maskinstatus, dobbeltklikk for å endre"), this),
                      layout::MachineStatus);
    m_magazine = Place(new ClickableImage(QStringLiteral("Magasin"), QStringLiteral("Magasin, dobbeltklikk for verktøybehov"), this),
                       layout::Magazine);
    QFont small = font();
    small.setPointSize(8);
    small.setBold(true);
    m_statusReason = new QLabel(this);
    m_statusReason->setObjectName(QStringLiteral("MaskinstatusTekst"));
    m_statusReason->setFont(small);
    m_statusReason->setWordWrap(true);
    m_statusReason->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Place(m_statusReason, layout::MachineStatusText);
    m_machineOrder = BuildOrderLabels(QStringLiteral("Maskin"), layout::MachineOrder, true);
    m_mountingOrder = BuildOrderLabels(QStringLiteral("PartLoad"), layout::MountingOrder, false);
    m_bufferOrder = BuildOrderLabels(QStringLiteral("Buffer"), layout::BufferOrder, false);
    BuildLegend();
    BuildButtons();
    // Relayout runs last, after every child has been placed, so all of them get their geometry at
    // once.
    Relayout();
}

template <typename W>
W *CellPicture::Place(W *widget, const QRect &designRect)
{
    // The starting point size is recorded. Qt reports -1 for a font set in pixels, and Relayout
    // then leaves that font unscaled.
    m_placed.append({widget, designRect, widget->font().pointSizeF()});
    return widget;
}

QLabel *CellPicture::AddLabel(const QString &name, const QString &text, const QRect &rect)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(name);
    return Place(label, rect);
}

QSize CellPicture::sizeHint() const
{
    return layout::Panel;
}

QSize CellPicture::minimumSizeHint() const
{
    // At the smallest scale of 0.8 this is 528 by 464 pixels.
    return layout::Panel * SmallestScale;
}

QRect CellPicture::Scaled(const QRect &designRect) const
{
    const auto at = [this](int x, int y) {
        // Both corners are rounded separately, so neighbouring rectangles share edges. At scale
        // 1.5 with the origin at 0, the rectangle {24, 318, 100, 100} runs from (36, 477) to (185,
        // 626).
        return QPoint(m_origin.x() + int(std::lround(x * m_scale)), m_origin.y() + int(std::lround(y * m_scale)));
    };
    return QRect(at(designRect.x(), designRect.y()),
                 at(designRect.x() + designRect.width(), designRect.y() + designRect.height()) - QPoint(1, 1));
}

void CellPicture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

// Every child keeps its place in the drawing and its text its size relative to the
// drawing: the fonts are set at the scale shown, never scaled as pictures.
void CellPicture::Relayout()
{
    const QSize panel = layout::Panel;
    // The scale is the smaller of the width and height ratios, never below 0.8. A 990 by 696
    // widget gives min(1.5, 1.2) = 1.2, and the origin becomes ((990 - 792) / 2, 0) = (99, 0).
    m_scale = std::max(SmallestScale, std::min(double(width()) / panel.width(), double(height()) / panel.height()));
    // When the widget is smaller than the drawing at 0.8, the origin stays at 0, so the drawing
    // starts at the top left and runs past the edge.
    m_origin = QPoint(std::max(0, int((width() - panel.width() * m_scale) / 2)),
                      std::max(0, int((height() - panel.height() * m_scale) / 2)));
    for (const Placed &placed : std::as_const(m_placed)) {
        placed.widget->setGeometry(Scaled(placed.rect));
        if (placed.pointSize > 0) {
            QFont font = placed.widget->font();
            font.setPointSizeF(placed.pointSize * m_scale);
            placed.widget->setFont(font);
        }
        // Labels that carry a full text are elided again, because their width has just changed.
        if (auto *label = qobject_cast<QLabel *>(placed.widget); label && label->property("fullText").isValid())
            Elide(label);
    }
    update();
}

void CellPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!m_background.isNull())
        painter.drawPixmap(Scaled(QRect(QPoint(0, 0), layout::Panel)), m_background);
    QFont caption = font();
    caption.setBold(true);
    // The captions are drawn at 11 and 9 points times the scale, so they grow and shrink with the
    // picture.
    caption.setPointSizeF(11 * m_scale);
    DrawCaption(painter, Scaled(layout::HousingCaption), QStringLiteral("Tornell dreiesenter"), caption, HousingColour);
    caption.setPointSizeF(9 * m_scale);
    static const char *const stations[] = {"Maskinspindel", "Monteringsstasjon", "Buffer", "Palettveksler"};
    for (int tag = 1; tag <= 4; ++tag) {
        // The spindle caption gets the housing colour as backing; the other three stations get
        // white.
        DrawCaption(painter, Scaled(layout::StationCaption(tag)), QString::fromLatin1(stations[tag - 1]), caption,
                    tag == 1 ? HousingColour : QColor(Qt::white));
    }
    caption.setBold(false);
    DrawCaption(painter, Scaled(layout::MagazineCaption), QStringLiteral("Magasin"), caption, HousingColour);
}

void CellPicture::ShowValue(QLabel *label, const QString &text)
{
    // The full text is kept in a property, so that Relayout can elide it again at a new width; the
    // tooltip shows it whole.
    label->setProperty("fullText", text);
    label->setToolTip(text);
    Elide(label);
}

void CellPicture::Elide(QLabel *label)
{
    const QString text = label->property("fullText").toString();
    // The text is elided to the label's current width, ending in an ellipsis when it does not fit.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
}

void CellPicture::BuildStations(StationHandler &handler)
{
    static const char *const names[] = {"MaskinImage", "PartLoadImage", "BufferImage", "VekslerImage"};
    static const char *const hints[] = {"Maskinpalett, dobbeltklikk for å endre", "Monteringsstasjon, dobbeltklikk for å endre",
                                        "Lagerbuffer, dobbeltklikk for å endre", "Veksler, dobbeltklikk for å endre"};
    QFont numberFont = font();
    numberFont.setPointSize(14);
    numberFont.setBold(true);
    QFont movingFont = font();
    movingFont.setPointSize(8);
    movingFont.setBold(true);
    for (int tag = 1; tag <= 4; ++tag) {
        auto *image = Place(new StationImage(tag, handler, this), layout::StationRect(tag));
        image->setObjectName(QString::fromLatin1(names[tag - 1]));
        image->setToolTip(QString::fromUtf8(hints[tag - 1]));
        m_stations[tag - 1] = image;
        auto *number = new QLabel(this);
        number->setObjectName(QStringLiteral("PNo%1").arg(tag));
        number->setAlignment(Qt::AlignCenter);
        number->setFont(numberFont);
        number->setStyleSheet(QStringLiteral("color: #1d2227; background: #ffe680; border: 1px solid #7a6400;"));
        // The pallet number labels start hidden.
        number->hide();
        m_numbers[tag - 1] = Place(number, layout::NumberLabel(tag));
    }
    // The marks come after the images so that they lie over them; the mouse goes
    // through them to the image, which a drag starts from.
    for (int tag = 1; tag <= 4; ++tag) {
        auto *moving = new QLabel(this);
        moving->setObjectName(QStringLiteral("Flyttes%1").arg(tag));
        moving->setAlignment(Qt::AlignCenter);
        moving->setFont(movingFont);
        moving->setStyleSheet(QStringLiteral("color: #1d2227; background: #ffb347; border: 1px solid #8a4b00;"));
        moving->setAttribute(Qt::WA_TransparentForMouseEvents);
        moving->hide();
        m_moving[tag - 1] = Place(moving, layout::MovingMark(tag));
    }
}

OrderLabels CellPicture::BuildOrderLabels(const QString &prefix, const QRect &area, bool withTimes)
{
    // Each row is 21 design pixels high. Captions are 176 pixels wide in the machine block (with
    // times) and 76 elsewhere, and the value takes the rest of the area's width.
    const int rowHeight = 21;
    const int captionWidth = withTimes ? 176 : 76;
    QFont valueFont = font();
    valueFont.setBold(true);
    OrderLabels labels;
    int row = 0;
    auto addRow = [&](const QString &name, const QString &caption, QLabel *&captionLabel, QLabel *&valueLabel) {
        const int y = area.y() + row * rowHeight;
        captionLabel = AddLabel(prefix + name + QStringLiteral("Tekst"), caption, QRect(area.x(), y, captionWidth, rowHeight));
        valueLabel = new QLabel(this);
        valueLabel->setObjectName(prefix + name);
        valueLabel->setFont(valueFont);
        // An empty full text is set at once, so that Relayout elides the value label even before
        // it first shows a value.
        valueLabel->setProperty("fullText", QString());
        Place(valueLabel, QRect(area.x() + captionWidth, y, area.width() - captionWidth, rowHeight));
        // All captions start hidden, and so do the start and stop values in the machine block.
        captionLabel->hide();
        ++row;
    };
    addRow(QStringLiteral("Operasjon"), QStringLiteral("Operasjon:"), labels.operasjonTekst, labels.operasjon);
    addRow(QStringLiteral("Ordre"), QStringLiteral("Ordre:"), labels.ordreTekst, labels.ordre);
    addRow(QStringLiteral("Material"), QStringLiteral("Materialnr.:"), labels.materialTekst, labels.material);
    if (withTimes) {
        addRow(QStringLiteral("Start"), QStringLiteral("Starttidspunkt for operasjon:"), labels.startTekst, labels.start);
        addRow(QStringLiteral("Stopp"), QStringLiteral("Estimert stopptid:"), labels.stoppTekst, labels.stopp);
        labels.start->hide();
        labels.stopp->hide();
    }
    return labels;
}

void CellPicture::BuildLegend()
{
    struct Entry
    {
        const char *text;
        int state;      // a display state, or 0 for a heading
        int statusValue; // a machine status value when state is -1
    };
    static const Entry entries[] = {
        {"Palett uten fikstur", DisplayPalletEmpty, 0},     {"Palett med bare fikstur", DisplayFixtureOnly, 0},
        {"Del klar for maskinering", DisplayPartReady, 0}, {"Del ferdig maskinert", DisplayPartFinished, 0},
        {"Maskinering påbegynt", DisplayMachiningStarted, 0}, {"Palett sperret", DisplayPalletBlocked, 0},
        {"Maskinstatus", 0, 0},                             {"Operatør trengs", -1, 2},
        {"Maskinfeil / sperret", -1, 1},                    {"Maskin kjører OK", -1, 0},
    };
    const QRect area = layout::Legend.adjusted(6, 4, -4, -4);
    // Ten entries share the area evenly: the legend adjusted to a height of 276 gives rows of 27
    // design pixels.
    const int rowHeight = area.height() / int(std::size(entries));
    QFont small = font();
    small.setPointSize(8);
    QFont heading = small;
    heading.setBold(true);
    int picture = 0;
    for (int row = 0; row < int(std::size(entries)); ++row) {
        const Entry &entry = entries[row];
        const int y = area.y() + row * rowHeight;
        auto *text = new QLabel(QString::fromUtf8(entry.text), this);
        text->setObjectName(QStringLiteral("Forklaring%1").arg(row + 1));
        text->setFont(entry.state == 0 ? heading : small);
        // Headings start at the left edge; the other entries are indented 30 pixels to leave room
        // for their 24-pixel sample picture.
        Place(text, QRect(area.x() + (entry.state == 0 ? 0 : 30), y, area.width() - 30, rowHeight));
        if (entry.state == 0)
            continue;
        auto *sample = AddLabel(QStringLiteral("ForklaringBilde%1").arg(picture + 1), QString(),
                                QRect(area.x(), y + (rowHeight - 24) / 2, 24, 24));
        sample->setScaledContents(true);
        sample->setProperty("displayState", entry.state);
        sample->setProperty("statusValue", entry.statusValue);
        // Only entries that are not headings get a sample, so nine legend pictures are filled in
        // order.
        m_legendPictures[picture++] = sample;
    }
}

void CellPicture::BuildButtons()
{
    auto make = [this](const char *name, const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        // Every button starts disabled except SAP, which is enabled right after.
        button->setEnabled(false);
        return button;
    };
    m_delDemontert = make("DelDemontert", QStringLiteral("Del demontert"));
    m_fiksturUt = make("FiksturUt", QStringLiteral("Fikstur ut av maskin"));
    m_testdelMontert = make("TestdelMontert", QStringLiteral("Testdel montert"));
    m_sap = make("SAP", QStringLiteral("SAP"));
    m_sap->setEnabled(true);
    const QRect area = layout::MountingButtons;
    int x = area.x();
    for (QPushButton *button : {m_delDemontert, m_fiksturUt, m_testdelMontert, m_sap}) {
        // Each button is as wide as its text hint plus 8 pixels, placed left to right with 6-pixel
        // gaps, measured once at build time in design units.
        const int width = button->sizeHint().width() + 8;
        Place(button, QRect(x, area.y(), width, area.height()));
        x += width + 6;
    }
}

void CellPicture::SetPictures(const CellPictures &pictures)
{
    m_background = pictures.background;
    m_magazine->setPixmap(pictures.magazine);
    for (QLabel *sample : m_legendPictures) {
        const int state = sample->property("displayState").toInt();
        // A positive display state shows that state's station picture. An entry with state -1
        // shows the machine status picture for its status value.
        sample->setPixmap(state > 0 ? pictures.station[state] : pictures.machineStatus[sample->property("statusValue").toInt()]);
    }
    update();
}

void CellPicture::ShowMachineStatus(int value, const QPixmap &picture)
{
    m_shownStatus = value;
    m_machine->setPixmap(picture);
}

void CellPicture::ShowMachineStatusReason(const QString &text)
{
    m_statusReason->setText(text);
    m_statusReason->setToolTip(text);
}

void CellPicture::ShowMoving(int tag, const QString &text)
{
    // The tag 1 to 4 selects the mark, and an empty text hides it.
    QLabel *mark = m_moving[tag - 1];
    mark->setProperty("fullText", text);
    mark->setToolTip(text);
    Elide(mark);
    mark->setVisible(!text.isEmpty());
}

} // namespace zelt
