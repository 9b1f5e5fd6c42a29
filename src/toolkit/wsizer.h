#pragma once
// WSizer: lays out the children of a window when it is resized. Each child has four factors
// (horizontal move, vertical move, width growth, height growth) that multiply the change of the
// parent's size since the child was added; each product is truncated towards zero.

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

struct WSizerFactors {
    double mMoveX = 0, mMoveY = 0, mGrowX = 0, mGrowY = 0;
};

// The new rectangle of a child that started at `start` once the parent grew by dx, dy; a width or
// height that would be negative becomes 1.
QRect WSizerPlace(const QRect& start, const WSizerFactors& factors, int dx, int dy);

class WSizer : public QObject {
    Q_OBJECT
public:
    WSizer() = default;
    ~WSizer() override;

    // Lays out the children of `window` from now on (removing any earlier children).
    void Attach(QWidget* window);
    // Records the window's current size as its minimum.
    void RecordMinimum();
    // Adds a child with its factors; without factors it takes those of the previous call.
    void AddChild(QWidget* child, const WSizerFactors& factors);
    void AddChild(QWidget* child) { AddChild(child, mLastFactors); }
    // Places every child for the window's current size.
    void Apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Child {
        QWidget* mWidget;
        QRect mStart;
        QSize mParentStart;
        WSizerFactors mFactors;
    };
    QWidget* mWindow = nullptr;
    std::vector<Child> mChildren;
    WSizerFactors mLastFactors;
};
