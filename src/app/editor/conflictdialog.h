#pragma once
// "Resolve ACL Merging conflict": Accept, Edit, Accept All or Cancel for one conflict of a merge.

#include <QDialog>

#include "algorithms/callbacks.h"
#include "model/aclentry.h"

class OvexApp;
class QPlainTextEdit;

class ConflictDialog : public QDialog {
    Q_OBJECT
public:
    enum Result { Accept = 1, Cancel = 2, AcceptAll = 1166 };
    ConflictDialog(OvexApp& app, const ACLEntry& rule1, const ACLEntry& rule2, ACLEntry& proposed, QWidget* parent);
    QString Text() const;
    void reject() override;
    // Edit: the entry dialog on the proposed rule.
    void EditProposed();

private:
    void Fill();
    OvexApp& mApp;
    const ACLEntry& mRule1;
    const ACLEntry& mRule2;
    ACLEntry& mProposed;
    QPlainTextEdit* mText = nullptr;
};

// The conflict handler of the list window's merge.
class WindowConflictHandler : public MergeConflictHandler {
public:
    explicit WindowConflictHandler(OvexApp& app) : mApp(app) {}
    bool ConfirmConflict(const ACLEntry& rule1, const ACLEntry& rule2, ACLEntry& proposed, bool& acceptAll) override;

private:
    OvexApp& mApp;
};
