#pragma once
// The splash window: the program's picture, scaled to fit the screen, for a few seconds. It does
// not block: it closes itself by a timer.

#include <QImage>

class QWidget;

// Shows `image` centred horizontally and at a third of the remaining height; returns the window
// (deleted when it closes after `seconds`).
QWidget* ShowSplash(const QImage& image, double seconds);
