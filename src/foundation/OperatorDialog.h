#pragma once

#include <functional>

class QDialog;

namespace zelt {

struct Answer;
struct Prompt;

// Shows one of the system's own dialogs modally to the person at the machine, or, while
// a test seam is installed, asks the seam in its place and lets applyAnswer put the
// answer into the dialog's controls, so that both roads read their result from the
// same controls. True when the dialog was accepted.
bool ExecThroughOperator(QDialog &dialog, const Prompt &prompt, const std::function<void(const Answer &)> &applyAnswer);

} // namespace zelt
