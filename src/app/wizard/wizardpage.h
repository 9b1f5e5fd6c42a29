#pragma once
// One page of the Quick Start wizard: a modal dialog with the page text, "< Back", "Next >" or
// "Finish", "Cancel", the tutorial button and the page's action button.

#include <QDialog>

#include "wizard/wizardtexts.h"

class OvexApp;
class QPlainTextEdit;
class QPushButton;

class WizardPage : public QDialog {
    Q_OBJECT
public:
    // Result of "< Back" (Next is Accepted, Cancel Rejected).
    static constexpr int kBack = 100;

    WizardPage(OvexApp& app, int page, QWidget* parent = nullptr);
    int Page() const { return mPage; }
    // The state the texts depend on, read from the device tree and the editor.
    WizardState CurrentState() const;
    // Sets the text and the action button's visibility anew.
    void Refresh();
    // Starts the page's tutorial when it lies in the data folder; false when absent.
    bool StartTutorial();
    void RunAction();

private:
    void ShowEditor();
    // Deploys the inbound list to the checked devices, asking which when none is checked.
    void DeployInbound();

    OvexApp& mApp;
    int mPage;
    QPlainTextEdit* mText = nullptr;
    QPushButton* mAction = nullptr;
    QPushButton* mTutorial = nullptr;
};

// The whole wizard: the pages in turn until Cancel or the last page closes.
void RunWizardPages(OvexApp& app);
