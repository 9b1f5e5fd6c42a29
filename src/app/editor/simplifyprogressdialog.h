#pragma once
// "Simplifying Access List": the counts of a running simplification and "Skip Remainder of
// Simplify", which ends the simplification and keeps what it has done.

#include <QElapsedTimer>
#include <memory>

#include "algorithms/callbacks.h"

class QDialog;
class QLabel;
class QWidget;

class SimplifyProgressDialog : public SimplifyProgress {
public:
    SimplifyProgressDialog(QWidget* owner, size_t original);
    ~SimplifyProgressDialog() override;
    bool Progress(size_t removed, size_t count) override;
    QDialog* Dialog() const { return mDialog.get(); }
    bool Skipped() const { return mSkipped; }

private:
    std::unique_ptr<QDialog> mDialog;
    QLabel* mCurrent = nullptr;
    QLabel* mRemoved = nullptr;
    size_t mOriginal;
    bool mSkipped = false;
    QElapsedTimer mLast;
};
