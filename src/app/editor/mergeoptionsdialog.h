#pragma once
// "Merge Options": how conflicts are resolved, manual confirmation and the merge log.

#include <QDialog>

#include "editor/mergerules.h"

class OvexApp;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class MergeOptionsDialog : public QDialog {
    Q_OBJECT
public:
    struct Result {
        MergeFlags flags;
        bool confirm = false;
        QString logName;  // empty: no log
        bool defaultPermit = false;  // a list without a final match-all ends in permit
    };
    // Runs the dialog with the proposed flags; false on Cancel (nothing stored then).
    static bool Run(OvexApp& app, const MergeFlags& proposed, Result& result);

    MergeOptionsDialog(OvexApp& app, const MergeFlags& proposed, bool confirm, bool log, const QString& name,
                       QWidget* parent);
    Result Chosen() const { return mResult; }
    void SetDefaultPermit(bool on);
    void accept() override;

private:
    void UpdateStates();
    void Browse();

    OvexApp& mApp;
    MergeFlags mProposed;
    Result mResult;
    QRadioButton* mAutomatic = nullptr;
    QRadioButton* mSpecific = nullptr;
    QRadioButton* mMathematical = nullptr;
    QRadioButton* mSub[4] = {};
    QRadioButton* mMoreRestrictive = nullptr;
    QRadioButton* mLessRestrictive = nullptr;
    QCheckBox* mConfirm = nullptr;
    QCheckBox* mLog = nullptr;
    QCheckBox* mDefaultPermit = nullptr;
    QLineEdit* mName = nullptr;
    class QPushButton* mBrowse = nullptr;
};
