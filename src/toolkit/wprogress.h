#pragma once
// Progress reporting windows. Both are modeless dialogs over a disabled owner that let waiting
// events run while the work goes on. Cancel only sets a flag inside its event handler; the work
// learns of it from the next Report/ProcessMessages (never by an exception from the handler).

#include <QString>
#include <QElapsedTimer>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

// "%6.2f%%" of current / total (a total of 0 counts as 1), and the bar position 0..100.
QString ProgressPercentText(unsigned current, unsigned total, int width = 6);
int ProgressBarValue(unsigned current, unsigned total);

class WProgress {
public:
    WProgress();
    virtual ~WProgress();

    // Opens the dialog titled `title` with `text` over `owner`, which is disabled meanwhile.
    void Start(QWidget* owner, const QString& title, const QString& text, unsigned total);
    // Stores the values; redraws at most every 175 ms (always when done). Returns the cancelled flag.
    bool Report(unsigned current, unsigned total);
    // Lets waiting events run; returns the cancelled flag.
    bool ProcessMessages();
    // Sets the cancelled flag, enables the owner and closes the dialog.
    void Close();
    bool Cancelled() const { return mCancelled; }
    QDialog* Dialog() const { return mDialog.get(); }
    // The percentage text shown now (for tests).
    QString ShownText() const;

protected:
    virtual void CancelPressed() {}

private:
    std::unique_ptr<QDialog> mDialog;
    QWidget* mOwner = nullptr;
    QLabel* mPercent = nullptr;
    QProgressBar* mBar = nullptr;
    bool mCancelled = false;
    unsigned mCurrent = 0, mTotal = 0;
    bool mShown = false;
    QElapsedTimer mLastUpdate;
};

class WProgressDialog {
public:
    // Opens the dialog over `owner` (disabled meanwhile) with a stage label.
    WProgressDialog(QWidget* owner, const QString& title, const QString& label);
    ~WProgressDialog();
    WProgressDialog(const WProgressDialog&) = delete;
    WProgressDialog& operator=(const WProgressDialog&) = delete;

    void SetLabel(const QString& label);
    void SetWarning(const QString& text);
    // Resets the counter; with a total of 0 the value is shown as a plain count.
    void SetCounter(unsigned total);
    // Stores the value and at most every 150 ms redraws "%5.2f%%"; false once cancelled.
    bool Set(unsigned value);
    bool Step() { return Set(mCurrent + 1); }
    bool Finish();
    // Shows this text as the percentage (the merge engine formats its own).
    void SetPercentText(const QString& text);
    // Lets waiting events run; false when the operator pressed Cancel.
    bool ProcessMessages();
    bool Cancelled() const { return mCancelled; }
    QDialog* Dialog() const { return mDialog.get(); }

private:
    std::unique_ptr<QDialog> mDialog;
    QWidget* mOwner = nullptr;
    QLabel* mLabel = nullptr;
    QLabel* mPercent = nullptr;
    QLabel* mWarning = nullptr;
    bool mCancelled = false;
    bool mPercentShown = true;
    unsigned mCurrent = 0, mTotal = 0;
    QElapsedTimer mLastUpdate;
};
