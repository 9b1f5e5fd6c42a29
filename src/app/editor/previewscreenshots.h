#pragma once
// Pictures of the deployment question with its command viewer, and of the import's list choice
// and conversion log over today's dialects, for the documentation.

#include <QString>

class OvexApp;

bool WritePreviewScreenshots(OvexApp& app, const QString& folder);
