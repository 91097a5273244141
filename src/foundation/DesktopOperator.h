#pragma once
// DesktopOperator: the system's own dialogs for the person at the machine: the window build's operator seam.
#include "Operator.h"

namespace zelt {

// The system's message boxes, questions, choices and file dialogs shown to the person at
// the machine: the operator seam of the window build. A prompt that nobody can see is
// answered as an unattended supervisor answers it.
class DesktopOperator : public OperatorSeam
{
public:
    Answer Ask(const Prompt &prompt, QWidget *owner) override;
};

// Makes the desktop's dialogs the default seam (the window build and its tests).
void InstallDesktopOperator();

// True when a person can see a dialog and answer it: a window system with a screen, not
// the offscreen or minimal platform of a machine without display. Without one the real
// dialogs are not shown: each prompt is answered as an unattended supervisor answers it
// and logged (category zelt.operator).
bool PersonCanAnswer();

// Tests that look at the system's own windows on the offscreen platform stand in for the
// person there; the dialogs are then shown offscreen as they would be on a screen.
void SetOffscreenWatched(bool watched);

} // namespace zelt
