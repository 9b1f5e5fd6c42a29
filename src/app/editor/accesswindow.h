#pragma once
// The access-list window: the inbound and outbound panes and the Deploy button, as the rest of
// the program sees it (EditorHost).

#include <QWidget>
#include <memory>

#include "commands.h"

class AccessListPane;
struct ConfigurationFile;
class OvexApp;
class QPushButton;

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
    void UpdateDeployButton();
    // Asks which list of `file` goes into `pane` and converts it into `converted` (left empty on
    // "Skip"); false when the person cancelled or the list could not be converted.
    bool ChooseImported(const ConfigurationFile& file, Pane pane, class ACLList& converted);

    OvexApp& mApp;
    AccessListPane* mInbound = nullptr;
    AccessListPane* mOutbound = nullptr;
    QPushButton* mDeploy = nullptr;
};
