// A stand-in for the access-list editor window until its own files exist: an empty window that
// holds no list. The editor replaces this file with its own CreateEditorHost.
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "editorhost.h"
#include "ovexapp.h"

namespace {

class PlaceholderEditor : public EditorHost {
public:
    explicit PlaceholderEditor(OvexApp& app)
    {
        mWindow = new QWidget(app.MainWidget(), Qt::Tool);
        mWindow->setObjectName(QStringLiteral("editorWindow"));
        mWindow->setWindowTitle(app.ProductName() + QStringLiteral(" - ACCESS LIST"));
        auto* layout = new QVBoxLayout(mWindow);
        layout->addWidget(new QLabel(QStringLiteral("(no filename specified)"), mWindow));
        mWindow->resize(640, 480);
    }
    QWidget* Window() override { return mWindow; }
    bool QuerySaveForExit() override { return true; }
    void CloseListsForExit() override {}
    void OpenAtStartUp(const QString&) override {}
    void ExecuteCommand(Command) override {}
    int EntryCount(Pane) const override { return 0; }
    bool IsDirty(Pane) const override { return false; }
    void SetDeployChecks(bool, bool) override {}
    void RestoreState() override {}
    void SaveState() override {}

private:
    QWidget* mWindow = nullptr;  // owned by the main window
};

}  // namespace

std::unique_ptr<EditorHost> CreateEditorHost(OvexApp& app)
{
    return std::make_unique<PlaceholderEditor>(app);
}
