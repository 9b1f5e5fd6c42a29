#pragma once
// The access-list window: the inbound and outbound panes and the Deploy button, as the rest of
// the program sees it (EditorHost).

#include <QWidget>
#include <memory>

#include "commands.h"

class AccessListPane;
struct ConfigurationFile;
class OvexApp;
class QAction;
class QMenuBar;
class QPushButton;

// The text with an access key on the first `key` in it (unchanged when it has one, or no `key`).
QString WithAccessKey(const QString& text, QChar key);

class AccessWindow : public QWidget {
    Q_OBJECT
public:
    explicit AccessWindow(OvexApp& app);
    ~AccessWindow() override;

    bool QuerySaveForExit();
    void CloseListsForExit();
    void OpenAtStartUp(const QString& path);
    void ExecuteCommand(Command command);
    int EntryCount(Pane pane) const;
    bool IsDirty(Pane pane) const;
    void SetDeployChecks(bool inbound, bool outbound);
    void RestoreState();
    void SaveState();

    AccessListPane& PaneOf(Pane pane) const;
    // The pane the Edit menu and the editor's keys act on: the one holding the focus, else the
    // one that held it last.
    AccessListPane& ActivePane() const;
    QMenuBar* MenuBar() const { return mMenuBar; }
    // The editor's menu item of that object name (editUndo, editRedo, editDelete, ...).
    QAction* MenuAction(const QString& name) const;
    // Enables the Edit menu's items for the active pane.
    void UpdateEditMenu();
    // The pane whose list view holds the point (window coordinates), or null.
    AccessListPane* PaneAt(const QPoint& point) const;
    void OpenDropped(const QList<class QUrl>& urls, const QPoint& point);

    void Deploy();
    void CompareAcls();
    void ImportCisco();
    void ExportCisco();

protected:
    void dragEnterEvent(class QDragEnterEvent* event) override;
    void dropEvent(class QDropEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;

private:
    void BuildMenus();
    void ListsChanged();
    void UpdateDeployButton();
    // Asks which list of `file` goes into `pane` and converts it into `converted` (left empty on
    // "Skip"); false when the person cancelled or the list could not be converted.
    bool ChooseImported(const ConfigurationFile& file, Pane pane, class ACLList& converted);

    OvexApp& mApp;
    AccessListPane* mInbound = nullptr;
    AccessListPane* mOutbound = nullptr;
    QPushButton* mDeploy = nullptr;
    QMenuBar* mMenuBar = nullptr;
    AccessListPane* mLastPane = nullptr;
};
