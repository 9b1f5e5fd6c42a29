#pragma once
// Pictures of the access-list window and its dialogs for the documentation.

#include <QString>

class OvexApp;

bool WriteEditorScreenshots(OvexApp& app, const QString& folder);
