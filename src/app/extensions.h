#pragma once
// Features built in their own files by other parts of the program, called from the main window:
// the Quick Start wizard and the update check. Each has a stand-in (…placeholder.cpp) that its
// real implementation replaces.

class OvexApp;

// The five-page Quick Start wizard (Help > Quick Start Wizard, and after start-up without devices).
void RunQuickStartWizard(OvexApp& app);
// The update check: at start-up (forced false; after the main window is shown, with a time-out)
// and from Help > Check for Updates (forced true).
void CheckForUpdates(OvexApp& app, bool forced);
