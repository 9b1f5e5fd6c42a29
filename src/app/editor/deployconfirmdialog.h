#pragma once
// "Are you sure?" before a deployment, with "Show Commands": a viewer of what each checked device's
// driver would send, opened over the question so the operator can read it before answering.

#include <QDialog>
#include <functional>

class ACLList;
class OvexApp;
class QPushButton;
class TextViewer;

// What the checked devices' drivers would send for these lists (either may be null).
QString DeployCommandsText(const OvexApp& app, const ACLList* inbound, const ACLList* outbound);

class DeployConfirmDialog : public QDialog {
    Q_OBJECT
public:
    // `commands` gives the viewer's text when it is first asked for.
    DeployConfirmDialog(OvexApp& app, std::function<QString()> commands, QWidget* parent);

    // Opens the viewer (or raises the one already open) and returns it.
    TextViewer* ShowCommands();
    // The viewer opened by Show Commands, while it is open.
    TextViewer* Viewer() const;

    QPushButton* YesButton() const { return mYes; }
    QPushButton* NoButton() const { return mNo; }
    QPushButton* ShowCommandsButton() const { return mShow; }

private:
    OvexApp& mApp;
    std::function<QString()> mCommands;
    QPushButton* mYes = nullptr;
    QPushButton* mNo = nullptr;
    QPushButton* mShow = nullptr;
};
