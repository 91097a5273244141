#pragma once
// CimbusU4: the cell automation window TTornellAutoForm: "Oppdater paletter" and "Stepp" over the cell automation.
#include "CimbusU1.h"

namespace zelt {

class CellAutomation;

// The cell's automation window over the cell automation engine (CellAutomation): the
// machine automation window with "Oppdater paletter" sending the database's pallets to
// the control and "Stepp" showing the sequencer's step.
class TTornellAutoForm : public TMaskinAutoForm
{
    Q_OBJECT

public:
    explicit TTornellAutoForm(CellAutomation &cell, QWidget *parent = nullptr);
    ~TTornellAutoForm() override;

    CellAutomation &Cell() const { return m_cell; }

    void OppdaterPaletterClick();
    // The box "Stepp" with the step and the machine state.
    void SteppButtonClick();

private:
    CellAutomation &m_cell;
    QPushButton *m_steppButton = nullptr;
};

} // namespace zelt
