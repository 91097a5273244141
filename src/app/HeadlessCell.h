#pragma once

#include "Supervision.h"

#include <memory>

namespace zelt {

class CellEngine;
class UnattendedOperator;

// The supervisor without a window: the engine root on a QCoreApplication, its log written
// to the log file and to standard output, the operating messages as log lines (an error in
// automatic running switches to manual running as the machine status window does), the
// start-up's pallet synchronisation and, with --automatic, automatic running once the
// pallets agree. Every prompt is answered by the unattended operator.
class HeadlessCell : public Supervision
{
public:
    explicit HeadlessCell(UnattendedOperator &unattended);
    ~HeadlessCell() override;
    HeadlessCell(const HeadlessCell &) = delete;
    HeadlessCell &operator=(const HeadlessCell &) = delete;

    CellEngine &Engine() const { return *m_engine; }

    void AddOperatingMessage(bool error, const QString &text) override;
    void StartRunningPeriod(const QString &detail) override;

private:
    void Start();

    std::unique_ptr<CellEngine> m_engine;
};

// Creates the headless cell once the event loop runs; the caller runs it until the end.
std::unique_ptr<HeadlessCell> StartHeadlessCell(UnattendedOperator &unattended);

} // namespace zelt
