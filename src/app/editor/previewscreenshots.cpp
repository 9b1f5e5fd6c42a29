/*
 * Saves PNG pictures of the deploy confirmation for the inbound pane's list, its command viewer,
 * the list choice for a built-in configuration, and the conversion log of importing OUTSIDE-IN
 * from it. Each widget is shown, painted through a few event-loop passes, grabbed into the folder,
 * then hidden. Every picture is attempted; the result is false if any save failed.
 */
#include "editor/previewscreenshots.h"

#include <QApplication>
#include <QDir>

#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editor/configimport.h"
#include "editor/conversionerrorsdialog.h"
#include "editor/deployconfirmdialog.h"
#include "editor/listchoicedialog.h"
#include "editorhost.h"
#include "ovexapp.h"
#include "textviewer.h"

namespace {

bool Save(QWidget& widget, const QString& folder, const char* name)
{
    widget.show();
    widget.raise();
    // The event-loop passes let layout and painting finish before the grab.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // The file is the name plus ".png" in the folder; save reports failure as false.
    return widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// A saved IOS XE configuration with lists of several kinds, one of which holds a condition the
// list model cannot.
constexpr const char* kConfiguration = R"(hostname edge1
object-group network DNS-SERVERS
 host 192.0.2.53
ip access-list extended OUTSIDE-IN
 10 remark web servers
 20 permit tcp any host 192.0.2.10 eq www
 30 permit udp any object-group DNS-SERVERS eq 53
 40 deny ip any any dscp ef
 50 deny ip any any log
ip access-list standard MGMT
 10 permit 10.1.1.0 0.0.0.255
access-list 110 permit tcp any any established
ipv6 access-list V6-IN
 permit tcp 2001:DB8::/32 any eq 22 sequence 10
)";

}  // namespace

bool WritePreviewScreenshots(OvexApp& app, const QString& folder)
{
    auto* window = static_cast<AccessWindow*>(app.Editor()->Window());
    const ACLList& inbound = window->PaneOf(Pane::Inbound).List();
    // All checks are on only while the deploy pictures are taken, and turned off again after.
    app.SetAllChecks(true);
    DeployConfirmDialog confirm(app, [&] { return DeployCommandsText(app, &inbound, nullptr); }, window);
    bool ok = Save(confirm, folder, "deploy-confirm");
    TextViewer* viewer = confirm.ShowCommands();
    viewer->resize(820, 600);
    viewer->move(80, 40);
    // Save comes before && ok, so it still runs after an earlier failure.
    ok = Save(*viewer, folder, "deploy-commands") && ok;
    viewer->close();
    confirm.hide();
    app.SetAllChecks(false);

    ConfigurationFile file;
    file.mText = kConfiguration;
    ReadConfigurationText(file);
    ListChoiceDialog choose(QStringLiteral("Choose INCOMING Access List"), ListChoiceLabels(file.mLists), window);
    ok = Save(choose, folder, "import-list-choice") && ok;
    choose.hide();

    ACLList converted;
    // Default import options; only the log text of the result is shown.
    const ImportResult result = ImportConfigList(file.mLines, "OUTSIDE-IN", ImportOptions{}, converted);
    ConversionErrorsDialog errors(QString::fromStdString(result.LogText()), window);
    ok = Save(errors, folder, "conversion-errors") && ok;
    errors.hide();
    return ok;
}
