#pragma once
// The deployment log as the viewer shows it: the stored lines name only the address; the viewer
// adds the names the device file gives that address.

#include <QString>

class OvexRouter;

// Each line "<time> - <address> - <result>" becomes "<time> - <address> (<names>) - <result>" when
// devices under `root` have that address; other lines stay as they are.
QString DeployLogWithNames(const QString& log, const OvexRouter& root);
