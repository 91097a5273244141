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
#include <QPushButton>

namespace zelt {

namespace layout = cell_layout;

namespace {

const QString PictureFolder = QStringLiteral("BMP\\Tornell");
const char *const MachineStatusNames[] = {"TornellOK", "TornellFeil", "TornellOpr"};

// The path a picture is reported under when it is missing: the folder as written for
// the control room, the name and ".Bmp".
QString ExpectedPath(const QString &programFolder, const QString &name)
{
    return WithTrailingSeparator(programFolder) + PictureFolder + QLatin1Char('\\') + name + QStringLiteral(".Bmp");
}

QPixmap LoadPicture(const QString &programFolder, const QString &name, bool folderFound, bool reportMissing,
                    const std::function<void(const QString &, const QString &)> &report)
{
    const QString path = FindPathIgnoringCase(programFolder, PictureFolder + QLatin1Char('\\') + name + QStringLiteral(".Bmp"));
    QPixmap picture;
    if (!path.isEmpty() && picture.load(path))
        return picture;
    if (folderFound && reportMissing)
        report(QStringLiteral("Mangler bildefil"), ExpectedPath(programFolder, name));
    return {};
}

QLabel *FixedLabel(QWidget *parent, const QString &name, const QString &text, const QRect &rect)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(rect);
    return label;
}

} // namespace

CellPictures LoadCellPictures(const QString &programFolder,
                              const std::function<void(const QString &, const QString &)> &report)
{
    CellPictures pictures;
    pictures.folder = FindPathIgnoringCase(programFolder, PictureFolder);
    pictures.folderFound = !pictures.folder.isEmpty() && QFileInfo(pictures.folder).isDir();
    if (!pictures.folderFound)
        report(QStringLiteral("Bildekatalog"),
               QStringLiteral("Finner ikke katalogen:\n") + WithTrailingSeparator(programFolder) + PictureFolder);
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
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
    setGeometry(layout::StationRect(tag));
}

QString StationImage::MimeType()
{
    return QStringLiteral("application/x-zelt-station");
}

void StationImage::ShowState(int displayState, const QPixmap &picture)
{
    if (displayState == m_shownState)
        return;
    m_shownState = displayState;
    setPixmap(picture);
    setAccessibleDescription(PalletDisplayText(displayState));
}

void StationImage::mousePressEvent(QMouseEvent *event)
{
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
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragArmed = false;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(MimeType(), QByteArray::number(m_tag));
    drag->setMimeData(mime);
    if (!pixmap().isNull())
        drag->setPixmap(pixmap().scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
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
    m_handler.StationDrop(event->mimeData()->data(MimeType()).toInt(), m_tag);
}

// ---- ClickableImage ------------------------------------------------------------------

ClickableImage::ClickableImage(const QString &name, const QString &hint, QWidget *parent) : QLabel(parent)
{
    setObjectName(name);
    setToolTip(hint);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
}

void ClickableImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_handler)
        m_handler();
}

// ---- CellPicture ---------------------------------------------------------------------

CellPicture::CellPicture(StationHandler &handler, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CellePanel"));
    setFixedSize(layout::Panel);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, QColor(0x1d, 0x22, 0x27));
    setPalette(white);

    m_background = FixedLabel(this, QStringLiteral("Bakgrunn"), QString(), QRect(QPoint(0, 0), layout::Panel));
    BuildStations(handler);
    m_machine = new ClickableImage(QStringLiteral("Maskin"), QStringLiteral("Maskinstatus, dobbeltklikk for å endre"), this);
    m_machine->setGeometry(layout::MachineStatus);
    m_magazine = new ClickableImage(QStringLiteral("Magasin"), QStringLiteral("Magasin, dobbeltklikk for verktøybehov"), this);
    m_magazine->setGeometry(layout::Magazine);
    m_machineOrder = BuildOrderLabels(QStringLiteral("Maskin"), layout::MachineOrder, true);
    m_mountingOrder = BuildOrderLabels(QStringLiteral("PartLoad"), layout::MountingOrder, false);
    m_bufferOrder = BuildOrderLabels(QStringLiteral("Buffer"), layout::BufferOrder, false);
    BuildLegend();
    BuildButtons();
}

void CellPicture::BuildStations(StationHandler &handler)
{
    static const char *const names[] = {"MaskinImage", "PartLoadImage", "BufferImage", "VekslerImage"};
    static const char *const hints[] = {"Maskinpalett, dobbeltklikk for å endre", "Monteringsstasjon, dobbeltklikk for å endre",
                                        "Lagerbuffer, dobbeltklikk for å endre", "Veksler, dobbeltklikk for å endre"};
    QFont numberFont = font();
    numberFont.setPointSize(14);
    numberFont.setBold(true);
    for (int tag = 1; tag <= 4; ++tag) {
        auto *image = new StationImage(tag, handler, this);
        image->setObjectName(QString::fromLatin1(names[tag - 1]));
        image->setToolTip(QString::fromUtf8(hints[tag - 1]));
        m_stations[tag - 1] = image;
        auto *number = FixedLabel(this, QStringLiteral("PNo%1").arg(tag), QString(), layout::NumberLabel(tag));
        number->setAlignment(Qt::AlignCenter);
        number->setFont(numberFont);
        number->setStyleSheet(QStringLiteral("color: #1d2227; background: #ffe680; border: 1px solid #7a6400;"));
        number->hide();
        m_numbers[tag - 1] = number;
    }
}

OrderLabels CellPicture::BuildOrderLabels(const QString &prefix, const QRect &area, bool withTimes)
{
    const int rowHeight = 21;
    const int captionWidth = withTimes ? 176 : 76;
    QFont valueFont = font();
    valueFont.setBold(true);
    OrderLabels labels;
    int row = 0;
    auto addRow = [&](const QString &name, const QString &caption, QLabel *&captionLabel, QLabel *&valueLabel) {
        const int y = area.y() + row * rowHeight;
        captionLabel = FixedLabel(this, prefix + name + QStringLiteral("Tekst"), caption, QRect(area.x(), y, captionWidth, rowHeight));
        valueLabel = FixedLabel(this, prefix + name, QString(), QRect(area.x() + captionWidth, y, area.width() - captionWidth, rowHeight));
        valueLabel->setFont(valueFont);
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
    const int rowHeight = area.height() / int(std::size(entries));
    QFont small = font();
    small.setPointSize(8);
    QFont heading = small;
    heading.setBold(true);
    int picture = 0;
    for (int row = 0; row < int(std::size(entries)); ++row) {
        const Entry &entry = entries[row];
        const int y = area.y() + row * rowHeight;
        auto *text = FixedLabel(this, QStringLiteral("Forklaring%1").arg(row + 1), QString::fromUtf8(entry.text),
                                QRect(area.x() + (entry.state == 0 ? 0 : 30), y, area.width() - 30, rowHeight));
        text->setFont(entry.state == 0 ? heading : small);
        if (entry.state == 0)
            continue;
        auto *sample = FixedLabel(this, QStringLiteral("ForklaringBilde%1").arg(picture + 1), QString(),
                                  QRect(area.x(), y + (rowHeight - 24) / 2, 24, 24));
        sample->setScaledContents(true);
        sample->setProperty("displayState", entry.state);
        sample->setProperty("statusValue", entry.statusValue);
        m_legendPictures[picture++] = sample;
    }
}

void CellPicture::BuildButtons()
{
    auto make = [this](const char *name, const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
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
        const int width = button->sizeHint().width() + 8;
        button->setGeometry(x, area.y(), width, area.height());
        x += width + 6;
    }
}

void CellPicture::SetPictures(const CellPictures &pictures)
{
    m_background->setPixmap(pictures.background);
    m_magazine->setPixmap(pictures.magazine);
    for (QLabel *sample : m_legendPictures) {
        const int state = sample->property("displayState").toInt();
        sample->setPixmap(state > 0 ? pictures.station[state] : pictures.machineStatus[sample->property("statusValue").toInt()]);
    }
}

void CellPicture::ShowMachineStatus(int value, const QPixmap &picture)
{
    m_shownStatus = value;
    m_machine->setPixmap(picture);
}

} // namespace zelt
