#pragma once
// QtNorsk: Qt's own texts in Norwegian.
class QCoreApplication;

namespace zelt {

// Puts Qt's own texts (the standard buttons of message boxes, the file dialog, the edit
// menus) in Norwegian: Qt's Nynorsk catalogue as Debian ships it, and over it our own
// Bokmål for the texts where the two forms differ. False when Qt's catalogue is missing
// (the texts stay English; the reason is written to the log).
bool InstallNorwegianQtTexts(QCoreApplication &application);

} // namespace zelt
