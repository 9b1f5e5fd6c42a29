#include "placement.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace {

constexpr int kMargin = 8;
// The title bar is drawn by the window manager; this is a common height when Qt cannot know it.
constexpr int kTitleBarGuess = 30;

QRect AvailableOf(const QWidget& widget)
{
    const QScreen* screen = widget.screen() ? widget.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

QRect CascadeRect(const QPoint& anchor, int steps, int step, const QSize& size, const QSize& minimum,
                  const QRect& available)
{
    const QPoint at = anchor + QPoint(step * steps, step * steps);
    const int top = std::min(anchor.y() + step, at.y());
    // Sideways the window moves back left before it narrows; downwards it gets shorter first, so
    // that its menu bar keeps its place in the cascade.
    const int width = std::max(minimum.width(), std::min(size.width(), available.width()));
    const int x = std::max(available.left(), std::min(at.x(), available.right() + 1 - width));
    const int height = std::max(minimum.height(), std::min(size.height(), available.bottom() + 1 - at.y()));
    const int y = std::max({available.top(), top, std::min(at.y(), available.bottom() + 1 - height)});
    return {QPoint(x, y), QSize(width, height)};
}

int CascadeStep(const QWidget& main)
{
    int menu = 0;
    if (const auto* window = qobject_cast<const QMainWindow*>(&main))
        menu = window->menuBar()->sizeHint().height();
    const int title = main.geometry().top() - main.frameGeometry().top();
    return std::max(title > 0 ? title : kTitleBarGuess, kTitleBarGuess) + menu + kMargin;
}

void PlaceCascaded(QWidget& window, const QWidget& main, int steps)
{
    const QSize frameExtra = window.frameGeometry().size() - window.geometry().size();
    const QSize minimum = window.minimumSizeHint().expandedTo(QSize(240, 160));
    const QRect rect = CascadeRect(main.frameGeometry().topLeft(), steps, CascadeStep(main),
                                   window.size() + frameExtra, minimum, AvailableOf(main));
    window.resize(rect.size() - frameExtra);
    window.move(rect.topLeft());
}

void PlaceFirst(QWidget& window)
{
    const QRect available = AvailableOf(window);
    window.move(available.topLeft() + QPoint(kMargin, kMargin));
}
