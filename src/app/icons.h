#pragma once
// The program's pictures, drawn in code: the tree icons (junction, Cisco IOS router, PIX
// firewall, Juniper router, NetScreen firewall) at 16 or 32 pixels, the program icon and the
// splash picture.

#include <QIcon>
#include <QImage>

// index: 0 junction, 1 Cisco IOS, 2 PIX, 3 Juniper, 4 NetScreen.
QIcon DeviceIcon(int index, int size);
QIcon ProgramIcon();
QImage SplashImage();
