// Stand-ins for the wizard and the update check until their own files exist.
#include "extensions.h"

void RunQuickStartWizard(OvexApp&) {}

void CheckForUpdates(OvexApp&, bool) {}
