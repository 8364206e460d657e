#pragma once

#include <QIcon>

// What the process sets up once before the window is built: its names and version, the icon, the
// symbol font, the look, and the lock record's storage.
namespace KorvaloApp {

// Call once, right after the QApplication exists.
void setUp();
// The application's icon at every size it ships.
QIcon icon();

} // namespace KorvaloApp
