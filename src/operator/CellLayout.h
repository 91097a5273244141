#pragma once
// CellLayout: where things stand in the cell picture of the main window.
#include <QRect>

// Where things stand in the cell picture of the main window. The background drawing
// of assets/BMP/Tornell is drawn from the same numbers, so the station images always
// sit on their pads in the drawing.
namespace zelt::cell_layout {

inline constexpr QSize Panel{660, 580};
inline constexpr int StationSize = 100;
inline constexpr int StatusSize = 80;

// The station images by tag (1 spindle, 2 mounting station, 3 buffer, 4 changer).
inline constexpr QRect Spindle{356, 86, StationSize, StationSize};
inline constexpr QRect Mounting{24, 318, StationSize, StationSize};
inline constexpr QRect Buffer{196, 318, StationSize, StationSize};
inline constexpr QRect Changer{356, 318, StationSize, StationSize};

inline constexpr QRect StationRect(int tag)
{
    return tag == 1 ? Spindle : tag == 2 ? Mounting : tag == 3 ? Buffer : Changer;
}

// The pallet number label over a station image.
inline constexpr QRect NumberLabel(int tag)
{
    return QRect(StationRect(tag).x(), StationRect(tag).y() - 24, StationSize, 22);
}

inline constexpr QRect MachineHousing{316, 12, 332, 262};
inline constexpr QRect MachineStatus{552, 40, StatusSize, StatusSize};
inline constexpr QRect Magazine{552, 160, StatusSize, StatusSize};
// The short text under the machine status picture saying why it shows what it shows.
inline constexpr QRect MachineStatusText{462, 121, 184, 38};

// The captions of the drawing, drawn over the background as text so that they stay
// sharp at any size of the picture.
inline constexpr QRect HousingCaption{MachineHousing.x(), MachineHousing.y() + 6, MachineHousing.width(), 24};
inline constexpr QRect MagazineCaption{Magazine.x() - 20, Magazine.bottom() + 3, StatusSize + 40, 18};

// Order data: the machine's five lines top left, three lines under the mounting
// station and under the buffer.
inline constexpr QRect MachineOrder{10, 14, 300, 130};
inline constexpr QRect MountingOrder{4, 440, 194, 70};
inline constexpr QRect BufferOrder{200, 440, 172, 70};

inline constexpr QRect MountingButtons{6, 530, 466, 30};
inline constexpr QRect Legend{476, 292, 180, 284};

// The caption drawn under a station image.
inline constexpr QRect StationCaption(int tag)
{
    return QRect(StationRect(tag).x() - 20, StationRect(tag).bottom() + 3, StationSize + 40, 18);
}

// The mark over the lower edge of a station image whose pallet is being moved.
inline constexpr QRect MovingMark(int tag)
{
    return QRect(StationRect(tag).x(), StationRect(tag).bottom() - 21, StationSize, 22);
}

} // namespace zelt::cell_layout
