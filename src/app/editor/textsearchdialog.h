#pragma once
// "Find ACL Entry" by text: Find Next and Mark All over the checked columns of a pane, with the
// search text, Match Case and the columns remembered in the settings.

#include <QDialog>

class AccessListPane;
class OvexApp;
class QCheckBox;
class QLineEdit;

class TextSearchDialog : public QDialog {
    Q_OBJECT
public:
    TextSearchDialog(OvexApp& app, AccessListPane& pane, QWidget* parent);
    // Runs the dialog on the pane.
    static void Run(OvexApp& app, AccessListPane& pane);

    // One search; true when something matched.
    bool Search(bool markAll);
    void reject() override;

private:
    OvexApp& mApp;
    AccessListPane& mPane;
    QLineEdit* mText = nullptr;
    QCheckBox* mMatchCase = nullptr;
    QCheckBox* mColumns[9] = {};
    bool mSearching = false;
    bool mCancel = false;
};
