#pragma once
// The access-list editor window as the rest of the program sees it. The application owns exactly
// one; CreateEditorHost builds it (the editor's own files define it).

#include <QString>
#include <memory>

#include "commands.h"

class ACLList;
class OvexApp;
class QWidget;

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // The editor's top-level window ("Ovex - ACCESS LIST"), owned by the main window. The main
    // window shows, hides and places it; closing it only hides it.
    virtual QWidget* Window() = 0;

    // Exit, first step: asks each dirty pane (inbound, then outbound) whether to save, and saves
    // on Yes. False when the operator cancelled or a save failed; then nothing was closed, so no
    // list is lost.
    virtual bool QuerySaveForExit() = 0;
    // Exit, second step: empties both panes without asking.
    virtual void CloseListsForExit() = 0;

    // Opens a list file into the inbound pane (the program's .ACL argument).
    virtual void OpenAtStartUp(const QString& path) = 0;

    // Runs a command of the editor: the panes' buttons, Deploy, and the list commands the main
    // window forwards (text search, compare, import and export of Cisco configurations).
    virtual void ExecuteCommand(Command command) = 0;

    // What the main window and the wizard ask of the lists.
    virtual int EntryCount(Pane pane) const = 0;
    virtual bool IsDirty(Pane pane) const = 0;
    virtual void SetDeployChecks(bool inbound, bool outbound) = 0;

    // Column widths and the like, at start-up and at exit.
    virtual void RestoreState() = 0;
    virtual void SaveState() = 0;
};

std::unique_ptr<EditorHost> CreateEditorHost(OvexApp& app);
