#include "CimbusU4.h"

#include "CellAutomation.h"
#include "Common.h"
#include "MachineAutomation.h"

#include <QPushButton>

namespace zelt {

TTornellAutoForm::TTornellAutoForm(CellAutomation &cell, QWidget *parent)
    : TMaskinAutoForm(cell.Machine(), parent)
    , m_cell(cell)
{
    connect(OppdaterPaletter(), &QPushButton::clicked, this, &TTornellAutoForm::OppdaterPaletterClick);
    m_steppButton = new QPushButton(QStringLiteral("Stepp"), BottomPanel());
    m_steppButton->setObjectName(QStringLiteral("SteppButton"));
    // Beside "Oppdater paletter", whose caption makes it wider than the button it replaces.
    m_steppButton->setGeometry(OppdaterPaletter()->geometry().right() + 9, 8, 75, 25);
    connect(m_steppButton, &QPushButton::clicked, this, &TTornellAutoForm::SteppButtonClick);
}

TTornellAutoForm::~TTornellAutoForm() = default;

void TTornellAutoForm::OppdaterPaletterClick()
{
    m_cell.UpdateMachinePallets();
}

void TTornellAutoForm::SteppButtonClick()
{
    ShowMessageBox(QStringLiteral("Stepp"), m_cell.StepReport(), this);
}

} // namespace zelt
