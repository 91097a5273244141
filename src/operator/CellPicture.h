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

// What the machine status picture is drawn from: the link, the control's state and
// what the supervisor does with the cell.
struct MachineStatusFacts
{
    bool linked = false;
    int machineState = 0;  // 0 manual, 1 failed, 2 unmanned and idle, 3 unmanned and machining
    int statusValue = 2;   // the picture the control's state asks for: 0 running, 1 fault, 2 operator
    bool automatic = false;
    bool synchronized = false;
    bool transport = false;
    int spindlePallet = 0;
    int spindleState = 0; // the display state of the spindle's pallet
};

// The machine status picture to show (0 to 2) and the short text under it saying why.
struct MachineStatusShown
{
    int picture = 2;
    QString reason;
};
MachineStatusShown MachineStatusFor(const MachineStatusFacts &facts);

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
// buttons of the mounting station. The drawing keeps its proportions and fills the
// room it is given; its text is drawn at the size shown, so it stays sharp.
class CellPicture : public QWidget
{
    Q_OBJECT

public:
    CellPicture(StationHandler &handler, QWidget *parent);

    void SetPictures(const CellPictures &pictures);

    // The drawing's scale: 1 at the size the layout is drawn for.
    double Scale() const { return m_scale; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Shows a value in one of the order labels, shortened with "…" when it is too long
    // for the label at the present scale; the whole value shows as its hint.
    void ShowValue(QLabel *label, const QString &text);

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
    QLabel *MachineStatusReason() const { return m_statusReason; }
    void ShowMachineStatusReason(const QString &text);

    // Marks a station whose pallet is being moved, with where it goes; an empty text
    // takes the mark away.
    void ShowMoving(int tag, const QString &text);
    QLabel *MovingMark(int tag) const { return m_moving[tag - 1]; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Puts a child at its place in the layout's coordinates; it follows the scale.
    template <typename W>
    W *Place(W *widget, const QRect &designRect);
    QLabel *AddLabel(const QString &name, const QString &text, const QRect &rect);
    void Relayout();
    QRect Scaled(const QRect &designRect) const;
    void Elide(QLabel *label);
    void BuildStations(StationHandler &handler);
    OrderLabels BuildOrderLabels(const QString &prefix, const QRect &area, bool withTimes);
    void BuildLegend();
    void BuildButtons();

    struct Placed
    {
        QWidget *widget;
        QRect rect;
        double pointSize;
    };
    QList<Placed> m_placed;
    QPixmap m_background;
    double m_scale = 1.0;
    QPoint m_origin;
    QLabel *m_statusReason = nullptr;
    std::array<QLabel *, 4> m_moving{};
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
