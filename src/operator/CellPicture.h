#pragma once
// CellPicture: the cell picture of the main window.
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

class QMimeData;
class QPushButton;

namespace zelt {

// The pictures of the cell window, read from the folder BMP/Tornell below the program
// folder.
struct CellPictures
{
    QString folder;
    bool folderFound = false;
    std::array<QPixmap, 10> station;   // by display state 1 to 9
    std::array<QPixmap, 3> machineStatus; // 0 running, 1 fault or blocked, 2 operator needed
    QPixmap background;
    QPixmap magazine;
};

// Reads the pictures, the file names matched without regard to case; every missing
// folder or file but the empty station's picture is reported once through report
// (caption, text).
CellPictures LoadCellPictures(const QString &programFolder,
                              const std::function<void(const QString &, const QString &)> &report);

// What a station image asks of the window that owns it.
class StationHandler
{
public:
    virtual ~StationHandler() = default;
    // A left mouse press; true when a drag may start from this station.
    virtual bool StationMouseDown(int tag, bool controlHeld) = 0;
    // Whether the station accepts the pallet dragged from the source station.
    virtual bool StationAcceptsDrop(int sourceTag, int targetTag) = 0;
    virtual void StationDrop(int sourceTag, int targetTag) = 0;
    virtual void StationDoubleClick(int tag) = 0;
};

// One station of the cell picture: shows the picture of its display state, starts a
// drag of its pallet and takes a dropped one.
class StationImage : public QLabel
{
    Q_OBJECT

public:
    StationImage(int tag, StationHandler &handler, QWidget *parent);

    int Tag() const { return m_tag; }
    int ShownState() const { return m_shownState; }
    void ShowState(int displayState, const QPixmap &picture);

    // The mime type that carries the source station's tag while dragging.
    static QString MimeType();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool AcceptsDrag(const QMimeData *mime) const;

    int m_tag = 0;
    StationHandler &m_handler;
    int m_shownState = 0;
    bool m_dragArmed = false;
    QPoint m_pressPosition;
};

// A picture that runs a handler when double-clicked (the machine and the magazine).
class ClickableImage : public QLabel
{
    Q_OBJECT

public:
    ClickableImage(const QString &name, const QString &hint, QWidget *parent);

    void SetDoubleClickHandler(std::function<void()> handler) { m_handler = std::move(handler); }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_handler;
};

// The order data of one station: operation, order and material, each with its
// caption; the machine also has its start and estimated stop.
struct OrderLabels
{
    QLabel *operasjon = nullptr;
    QLabel *ordre = nullptr;
    QLabel *material = nullptr;
    QLabel *operasjonTekst = nullptr;
    QLabel *ordreTekst = nullptr;
    QLabel *materialTekst = nullptr;
    QLabel *start = nullptr;
    QLabel *stopp = nullptr;
    QLabel *startTekst = nullptr;
    QLabel *stoppTekst = nullptr;
};

// The white panel with the drawing of the cell: the station images with their pallet
// numbers, the order data, the machine and magazine pictures, the legend and the
// buttons of the mounting station.
class CellPicture : public QWidget
{
    Q_OBJECT

public:
    CellPicture(StationHandler &handler, QWidget *parent);

    void SetPictures(const CellPictures &pictures);

    StationImage *Station(int tag) const { return m_stations[tag - 1]; }
    QLabel *PalletNumber(int tag) const { return m_numbers[tag - 1]; }
    ClickableImage *Machine() const { return m_machine; }
    ClickableImage *Magazine() const { return m_magazine; }
    OrderLabels &MachineOrder() { return m_machineOrder; }
    OrderLabels &MountingOrder() { return m_mountingOrder; }
    OrderLabels &BufferOrder() { return m_bufferOrder; }

    QPushButton *DelDemontert() const { return m_delDemontert; }
    QPushButton *FiksturUt() const { return m_fiksturUt; }
    QPushButton *TestdelMontert() const { return m_testdelMontert; }
    QPushButton *Sap() const { return m_sap; }

    // The machine status picture shown (0 to 2), -1 before the first.
    int ShownMachineStatus() const { return m_shownStatus; }
    void ShowMachineStatus(int value, const QPixmap &picture);

private:
    void BuildStations(StationHandler &handler);
    OrderLabels BuildOrderLabels(const QString &prefix, const QRect &area, bool withTimes);
    void BuildLegend();
    void BuildButtons();

    QLabel *m_background = nullptr;
    std::array<StationImage *, 4> m_stations{};
    std::array<QLabel *, 4> m_numbers{};
    ClickableImage *m_machine = nullptr;
    ClickableImage *m_magazine = nullptr;
    OrderLabels m_machineOrder;
    OrderLabels m_mountingOrder;
    OrderLabels m_bufferOrder;
    std::array<QLabel *, 9> m_legendPictures{};
    QPushButton *m_delDemontert = nullptr;
    QPushButton *m_fiksturUt = nullptr;
    QPushButton *m_testdelMontert = nullptr;
    QPushButton *m_sap = nullptr;
    int m_shownStatus = -1;
};

} // namespace zelt
