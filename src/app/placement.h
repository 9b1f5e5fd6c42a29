#pragma once
// Where new top-level windows go: each one cascades down and right from the main window, by at
// least a title bar and a menu bar, so that no window hides the menu bar of one opened before it;
// and every window stays within the screen of the main window.

#include <QRect>

class QWidget;

// The frame rectangle for the window opened `steps` places after the anchor (whose frame starts at
// `anchor`): moved by `step` per place, then kept inside `available` (moved left, made shorter,
// never below `minimum`); its top never goes above the anchor's top plus one step.
QRect CascadeRect(const QPoint& anchor, int steps, int step, const QSize& size, const QSize& minimum,
                  const QRect& available);

// The step of the cascade for windows opened from `main`: its title bar and menu bar, and a margin.
int CascadeStep(const QWidget& main);

// Places `window` `steps` places after `main` on main's screen.
void PlaceCascaded(QWidget& window, const QWidget& main, int steps);

// The first window, when no remembered place is used: near the top left of the primary screen.
void PlaceFirst(QWidget& window);
