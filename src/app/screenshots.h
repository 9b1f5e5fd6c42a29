#pragma once
// Pictures of the windows for the documentation: with OVEX_SCREENSHOTS set to a folder, the
// program starts, writes a PNG of each main window and dialog there, and ends (scripts/screenshots).

#include <QString>

class OvexApp;

// Writes the pictures; false when a file could not be written.
bool WriteScreenshots(OvexApp& app, const QString& folder);
