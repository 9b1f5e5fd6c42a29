/*
 * Keeps child widgets placed as their window is resized. Attach installs an event filter on the
 * window, and AddChild records each child's geometry and the window's size at that moment. On
 * every Resize event the filter calls Apply, which passes the size change since each record
 * through WSizerPlace. Attach must come before AddChild, because children added while no window is
 * attached are dropped; their factors are still remembered for the next AddChild without factors.
 */
#include "wsizer.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

QRect WSizerPlace(const QRect& start, const WSizerFactors& f, int dx, int dy)
{
    const int left = start.x() + static_cast<int>(f.mMoveX * dx);
    const int top = start.y() + static_cast<int>(f.mMoveY * dy);
    int width = start.width() + static_cast<int>(f.mGrowX * dx);
    int height = start.height() + static_cast<int>(f.mGrowY * dy);
    // A width of exactly 0 is kept; only a negative width becomes 1. For example, start width 50,
    // mGrowX 1 and dx -60 give -10, which becomes 1.
    if (width < 0)
        width = 1;
    if (height < 0)
        height = 1;
    return QRect(left, top, width, height);
}

WSizer::~WSizer()
{
    if (mWindow)
        mWindow->removeEventFilter(this);
}

void WSizer::Attach(QWidget* window)
{
    if (mWindow)
        mWindow->removeEventFilter(this);
    mWindow = window;
    mChildren.clear();
    if (mWindow)
        mWindow->installEventFilter(this);
}

void WSizer::RecordMinimum()
{
    if (mWindow)
        mWindow->setMinimumSize(mWindow->size());
}

void WSizer::AddChild(QWidget* child, const WSizerFactors& factors)
{
    mLastFactors = factors;
    if (!mWindow || !child)
        return;
    mChildren.push_back({child, child->geometry(), mWindow->size(), factors});
}

void WSizer::Apply()
{
    if (!mWindow)
        return;
    for (const Child& child : mChildren) {
        const int dx = mWindow->width() - child.mParentStart.width();
        const int dy = mWindow->height() - child.mParentStart.height();
        child.mWidget->setGeometry(WSizerPlace(child.mStart, child.mFactors, dx, dy));
    }
}

bool WSizer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mWindow && event->type() == QEvent::Resize)
        Apply();
    return QObject::eventFilter(watched, event);
}
