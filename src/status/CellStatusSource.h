#pragma once

#include <QObject>

namespace zelt {

struct CellStatus;

// Where the status service reads the cell from: the running supervisor's engine, or the
// cell database. The service only reads; a source says when the cell has changed.
class CellStatusSource : public QObject
{
    Q_OBJECT

public:
    explicit CellStatusSource(QObject *parent = nullptr) : QObject(parent) {}

    // The cell now. May read the database, so it runs on the thread of the source.
    virtual CellStatus Current() = 0;

signals:
    // Something shown in the cell changed (pallets, mode, warnings, step, link).
    void Changed();
};

} // namespace zelt
