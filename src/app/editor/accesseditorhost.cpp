// The editor as the application sees it. The window belongs to the main window (Qt parent), so
// the host only points at it and goes quiet once it is gone.
#include <QPointer>

#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editorhost.h"
#include "ovexapp.h"

namespace {

class AccessEditorHost : public EditorHost {
public:
    explicit AccessEditorHost(OvexApp& app) : mWindow(new AccessWindow(app)) {}
    QWidget* Window() override { return mWindow; }
    bool QuerySaveForExit() override { return !mWindow || mWindow->QuerySaveForExit(); }
    void CloseListsForExit() override { if (mWindow) mWindow->CloseListsForExit(); }
    void OpenAtStartUp(const QString& path) override { if (mWindow) mWindow->OpenAtStartUp(path); }
    void ExecuteCommand(Command command) override { if (mWindow) mWindow->ExecuteCommand(command); }
    int EntryCount(Pane pane) const override { return mWindow ? mWindow->EntryCount(pane) : 0; }
    bool IsDirty(Pane pane) const override { return mWindow && mWindow->IsDirty(pane); }
    void SetDeployChecks(bool inbound, bool outbound) override { if (mWindow) mWindow->SetDeployChecks(inbound, outbound); }
    void RestoreState() override { if (mWindow) mWindow->RestoreState(); }
    void SaveState() override { if (mWindow) mWindow->SaveState(); }

private:
    QPointer<AccessWindow> mWindow;
};

}  // namespace

std::unique_ptr<EditorHost> CreateEditorHost(OvexApp& app)
{
    return std::make_unique<AccessEditorHost>(app);
}
