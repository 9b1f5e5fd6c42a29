/*
 * Runs the access-list editor: an inbound and an outbound pane stacked above a Deploy button, with
 * the window's own Edit and Access-List menus. Edit actions go to ActivePane, which follows the
 * keyboard focus and falls back to mLastPane, kept current by a focusChanged handler. Any row
 * insertion, removal, reset or data change in either pane's list model runs ListsChanged, which
 * refreshes this window's Edit menu and the main window's menus. Commands from elsewhere arrive
 * through ExecuteCommand, which hands them to a pane or to the window's own tasks: deploying,
 * comparing two files, and importing or exporting Cisco configurations. Closing only hides the
 * window; leaving the program goes through QuerySaveForExit and then CloseListsForExit.
 */
#include "editor/accesswindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenuBar>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>

#include "algorithms/compare.h"
#include "devices/ciscoexport.h"
#include "devices/programpath.h"
#include "editor/accesslistpane.h"
#include "editor/configimport.h"
#include "editor/conversionerrorsdialog.h"
#include "editor/deployconfirmdialog.h"
#include "editor/exportciscodialog.h"
#include "editor/listchoicedialog.h"
#include "editor/meaningcompare.h"
#include "editor/textsearchdialog.h"
#include "mainwindow.h"
#include "model/aclfile.h"
#include "ovexapp.h"
#include "support/cperror.h"
#include "textviewer.h"

namespace {

// The access keys of the panes' controls, by the end of their object names. Both panes use the
// same letters (a second press moves to the other pane); none is a letter of the menu bar.
const std::pair<const char*, QChar> kAccessKeys[] = {
    {"EditItem", QLatin1Char('i')}, {"AppendItem", QLatin1Char('a')}, {"InsertAbove", QLatin1Char('b')},
    {"DeleteItems", QLatin1Char('d')}, {"New", QLatin1Char('n')}, {"Open", QLatin1Char('o')},
    {"SaveAs", QLatin1Char('v')}, {"Save", QLatin1Char('s')}, {"Export", QLatin1Char('x')},
    {"Merge", QLatin1Char('m')}, {"Find", QLatin1Char('f')}, {"Simplify", QLatin1Char('l')},
    {"TestPacket", QLatin1Char('t')}, {"DeployCheck", QLatin1Char('y')},
};

}  // namespace

// A text that already holds any '&' is returned as it is, so a key set elsewhere is never doubled.
// Otherwise the first letter matching `key` in either case gets the marker. For example, "Save As"
// with 'v' finds index 2 and becomes "Sa&ve As".
QString WithAccessKey(const QString& text, QChar key)
{
    if (text.contains(QLatin1Char('&'))) return text;
    const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0) return text;
    return text.left(at) + QLatin1Char('&') + text.mid(at);
}

// A window of its own, not a tool window: the main window's keys act in a tool window of it.
AccessWindow::AccessWindow(OvexApp& app) : QWidget(app.MainWidget(), Qt::Window), mApp(app)
{
    setObjectName(QStringLiteral("editorWindow"));
    setWindowTitle(app.ProductName() + QStringLiteral(" - ACCESS LIST"));
    // Without this, Qt never calls dragEnterEvent or dropEvent for the window.
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    mInbound = new AccessListPane(app, Pane::Inbound, this);
    mOutbound = new AccessListPane(app, Pane::Outbound, this);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    mDeploy = new QPushButton(QStringLiteral("De&ploy"), this);
    mDeploy->setObjectName(QStringLiteral("deploy"));
    mDeploy->setAutoDefault(false);
    // Both panes get stretch factor 1, so they share any extra height equally while the separator
    // and the button row keep their natural height.
    layout->addWidget(mInbound, 1);
    layout->addWidget(separator);
    layout->addWidget(mOutbound, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(mDeploy);
    layout->addLayout(bottom);
    connect(mDeploy, &QPushButton::clicked, this, &AccessWindow::Deploy);
    for (AccessListPane* pane : {mInbound, mOutbound}) {
        // The button's enabled state follows the two Deploy check boxes.
        connect(pane, &AccessListPane::DeployChecksChanged, this, &AccessWindow::UpdateDeployButton);
        // Rows follow the list, so the model's changes are the list's.
        QAbstractItemModel* model = pane->ListView()->model();
        // Row insertion and removal carry the same arguments and both run the same slot, so one
        // loop connects them. ListsChanged takes none of the arguments.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &AccessWindow::ListsChanged);
        connect(model, &QAbstractItemModel::modelReset, this, &AccessWindow::ListsChanged);
        // Edits in place change no row count, so dataChanged is needed as well.
        connect(model, &QAbstractItemModel::dataChanged, this, &AccessWindow::ListsChanged);
        // Cut, Copy and Delete depend on the selection, so every selection change refreshes the
        // Edit menu.
        connect(pane->ListView(), &QTreeWidget::itemSelectionChanged, this, &AccessWindow::UpdateEditMenu);
    }
    // Gives ActivePane a pane before any pane has held the focus.
    mLastPane = mInbound;
    // mLastPane changes only when the focus enters the other pane. Focus moving to the menu bar or
    // the Deploy button leaves it as it was, so menu commands still act on the pane last used.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (AccessListPane* pane : {mInbound, mOutbound})
            if (now && pane->isAncestorOf(now) && pane != mLastPane) {
                mLastPane = pane;
                UpdateEditMenu();
            }
    });
    // The menus are built before the access-key loop. That loop looks only at buttons, and menu
    // items are actions, so their texts keep the '&' marks given here.
    BuildMenus();
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        for (const auto& [suffix, key] : kAccessKeys) {
            // The suffix match is case-sensitive, and the first matching entry wins. A button
            // whose name matches no suffix, such as Deploy ("deploy"), keeps its text.
            if (button->objectName().endsWith(QLatin1String(suffix))) {
                button->setText(WithAccessKey(button->text(), key));
                break;
            }
        }
    }
    // Sets the button for the boxes' starting states, before either box has changed.
    UpdateDeployButton();
    resize(820, 640);
}

void AccessWindow::BuildMenus()
{
    mMenuBar = new QMenuBar(this);
    mMenuBar->setObjectName(QStringLiteral("editorMenuBar"));
    // The layout places the menu bar above its items. It is outside the stretch factors, and this
    // call needs the QVBoxLayout made in the constructor.
    layout()->setMenuBar(mMenuBar);
    // Each action gets an object name so that MenuAction and UpdateEditMenu can find it again
    // later.
    auto add = [this](QMenu* menu, const QString& text, const char* name, auto slot,
                      const QList<QKeySequence>& keys = {}) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        // Only while the editor is the active window.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Returns the platform's standard bindings, with `fallback` put in front when the list lacks
    // it. Ctrl+Z therefore works even where the standard list holds other keys.
    const auto key = [](QKeySequence::StandardKey standard, QKeySequence fallback) {
        QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
        if (!keys.contains(fallback)) keys.prepend(fallback);
        return keys;
    };
    QMenu* edit = mMenuBar->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("&Undo"), "editUndo", [this] { ActivePane().Undo(); },
        key(QKeySequence::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z)));
    add(edit, QStringLiteral("&Redo"), "editRedo", [this] { ActivePane().Redo(); },
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addSeparator();
    add(edit, QStringLiteral("Cu&t"), "editCut", [this] { ActivePane().Cut(); }, {QKeySequence(Qt::CTRL | Qt::Key_X)});
    add(edit, QStringLiteral("&Copy"), "editCopy", [this] { ActivePane().Copy(); }, {QKeySequence(Qt::CTRL | Qt::Key_C)});
    add(edit, QStringLiteral("&Paste"), "editPaste", [this] { ActivePane().Paste(); },
        {QKeySequence(Qt::CTRL | Qt::Key_V)});
    add(edit, QStringLiteral("&Delete Item(s)..."), "editDelete", [this] { ActivePane().DeleteItems(true); },
        {QKeySequence(Qt::Key_Delete)});
    edit->addSeparator();
    // The focus goes to the list first, so the selection shows in the focused view and later Edit
    // actions land on this same pane.
    add(edit, QStringLiteral("Select &All"), "editSelectAll", [this] {
        ActivePane().ListView()->setFocus();
        ActivePane().ListView()->selectAll();
    }, {QKeySequence(Qt::CTRL | Qt::Key_A)});
    // The menu is refreshed just before it opens, so it reflects the pane focused at that moment.
    connect(edit, &QMenu::aboutToShow, this, &AccessWindow::UpdateEditMenu);

    QMenu* lists = mMenuBar->addMenu(QStringLiteral("A&ccess-List"));
    add(lists, QStringLiteral("Find Using Text Search (&Inbound)..."), "editorFindTextInbound",
        [this] { ExecuteCommand(Command::FindTextInbound); });
    add(lists, QStringLiteral("Find Using Text Search (&Outbound)..."), "editorFindTextOutbound",
        [this] { ExecuteCommand(Command::FindTextOutbound); });
    lists->addSeparator();
    add(lists, QStringLiteral("&Compare Two ACL's..."), "editorCompareAcls", [this] { ExecuteCommand(Command::CompareAcls); });
    add(lists, QStringLiteral("Compare &Meaning..."), "editorCompareMeaning",
        [this] { ExecuteCommand(Command::CompareMeaning); });
    lists->addSeparator();
    add(lists, QStringLiteral("I&mport Cisco Configuration..."), "editorImportCisco",
        [this] { ExecuteCommand(Command::ImportCiscoConfiguration); });
    QAction* exportCisco = add(lists, QStringLiteral("&Export Cisco Configuration..."), "editorExportCisco",
                               [this] { ExecuteCommand(Command::ExportCiscoConfiguration); });
    lists->addSeparator();
    add(lists, QStringLiteral("De&ploy..."), "editorDeploy", [this] { Deploy(); });
    // The same rule as in UpdateEditMenu: export needs at least one entry in either list.
    connect(lists, &QMenu::aboutToShow, this, [this, exportCisco] {
        exportCisco->setEnabled(mInbound->Count() > 0 || mOutbound->Count() > 0);
    });
    // Sets the first enabled states now that every action exists.
    UpdateEditMenu();
}

QAction* AccessWindow::MenuAction(const QString& name) const
{
    // Null before BuildMenus and after the destructor clears mMenuBar. findChild searches
    // recursively, so it finds actions owned by the menus under the bar.
    return mMenuBar ? mMenuBar->findChild<QAction*>(name) : nullptr;
}

AccessListPane& AccessWindow::ActivePane() const
{
    // The application-wide focus widget is checked, so a focus outside this window falls through
    // to mLastPane. If mLastPane is null, the inbound pane is used.
    QWidget* focus = QApplication::focusWidget();
    for (AccessListPane* pane : {mInbound, mOutbound})
        if (focus && pane->isAncestorOf(focus)) return *pane;
    return mLastPane ? *mLastPane : *mInbound;
}

void AccessWindow::UpdateEditMenu()
{
    // Returns early before the menus exist and after destruction has begun. Every name looked up
    // below must be one that BuildMenus created, because the results are used without a null
    // check.
    if (!mMenuBar) return;
    AccessListPane& pane = ActivePane();
    const bool selected = !pane.ListView()->selectedItems().isEmpty();
    MenuAction(QStringLiteral("editUndo"))->setEnabled(pane.CanUndo());
    MenuAction(QStringLiteral("editRedo"))->setEnabled(pane.CanRedo());
    MenuAction(QStringLiteral("editCut"))->setEnabled(selected);
    MenuAction(QStringLiteral("editCopy"))->setEnabled(selected);
    MenuAction(QStringLiteral("editDelete"))->setEnabled(selected);
    MenuAction(QStringLiteral("editSelectAll"))->setEnabled(pane.Count() > 0);
    MenuAction(QStringLiteral("editorExportCisco"))->setEnabled(mInbound->Count() > 0 || mOutbound->Count() > 0);
}

void AccessWindow::ListsChanged()
{
    // The Edit menu depends on the list contents, for example Select All needs a non-empty list.
    UpdateEditMenu();
    // The main window's Export Cisco Configuration follows the lists.
    if (MainWindow* main = mApp.Main()) main->UpdateMenus();
}

AccessWindow::~AccessWindow()
{
    // The panes go after this body and clear their rows on the way: nothing may call back here.
    disconnect(qApp, nullptr, this, nullptr);
    for (AccessListPane* pane : {mInbound, mOutbound}) {
        pane->ListView()->disconnect(this);
        pane->ListView()->model()->disconnect(this);
        pane->disconnect(this);
    }
    // Makes UpdateEditMenu and MenuAction return early if anything still reaches them.
    mMenuBar = nullptr;
}

// Any value other than Inbound selects the outbound pane.
AccessListPane& AccessWindow::PaneOf(Pane pane) const { return pane == Pane::Inbound ? *mInbound : *mOutbound; }

void AccessWindow::UpdateDeployButton()
{
    mDeploy->setEnabled(mInbound->DeployBox()->isChecked() || mOutbound->DeployBox()->isChecked());
}

bool AccessWindow::QuerySaveForExit()
{
    // Asks each dirty pane; nothing is closed here, so a later refusal loses nothing.
    for (AccessListPane* pane : {mInbound, mOutbound}) {
        // A clean pane is skipped without a question. Inbound is always asked before outbound.
        if (!pane->IsDirty()) continue;
        const bool in = pane == mInbound;
        const MessageResult answer = mApp.ShowMessage(
            in ? QStringLiteral("You have made changes to the current INCOMING access list, do you want to save your changes?")
               : QStringLiteral("You have made changes to the current OUTGOING access list, do you want to save your changes?"),
            in ? QStringLiteral("SAVE INCOMING ACL?") : QStringLiteral("SAVE OUTGOING ACL?"), MessageButtons::YesNoCancel,
            MessageIcon::Question);
        if (answer == MessageResult::Cancel) return false;
        // A Yes whose save fails or is abandoned stops the exit just as Cancel does. A No moves on
        // without saving.
        if (answer == MessageResult::Yes && !pane->Save(false)) return false;
    }
    return true;
}

void AccessWindow::CloseListsForExit()
{
    // Drops both lists without asking; the asking belongs to QuerySaveForExit.
    mInbound->Discard();
    mOutbound->Discard();
}

void AccessWindow::OpenAtStartUp(const QString& path)
{
    // An empty or missing path is ignored. A startup file always goes into the inbound pane.
    if (!path.isEmpty() && QFileInfo::exists(path)) mInbound->Open(path);
}

void AccessWindow::ExecuteCommand(Command command)
{
    switch (command) {
    case Command::InboundEditItem: mInbound->EditItem(); break;
    case Command::InboundAppendItem: mInbound->Append(false); break;
    case Command::InboundInsertAbove: mInbound->Append(true); break;
    case Command::InboundDeleteItems: mInbound->DeleteItems(true); break;
    // "New" is closing the list: the pane is left empty for a new list.
    case Command::InboundNew: mInbound->CloseList(); break;
    case Command::InboundOpen: mInbound->Open(); break;
    case Command::InboundSave: mInbound->Save(false); break;
    case Command::InboundSaveAs: mInbound->Save(true); break;
    case Command::InboundExport: mInbound->ExportCsv(); break;
    case Command::InboundMerge: mInbound->Merge(); break;
    case Command::InboundFind: mInbound->Find(); break;
    case Command::InboundSimplify: mInbound->Simplify(); break;
    case Command::InboundTestPacket: mInbound->TestPacket(); break;
    // Only the check box is toggled here. The Deploy button follows through the pane's
    // DeployChecksChanged connection.
    case Command::InboundDeployCheck: mInbound->DeployBox()->toggle(); break;
    case Command::OutboundEditItem: mOutbound->EditItem(); break;
    case Command::OutboundAppendItem: mOutbound->Append(false); break;
    case Command::OutboundInsertAbove: mOutbound->Append(true); break;
    case Command::OutboundDeleteItems: mOutbound->DeleteItems(true); break;
    case Command::OutboundNew: mOutbound->CloseList(); break;
    case Command::OutboundOpen: mOutbound->Open(); break;
    case Command::OutboundSave: mOutbound->Save(false); break;
    case Command::OutboundSaveAs: mOutbound->Save(true); break;
    case Command::OutboundExport: mOutbound->ExportCsv(); break;
    case Command::OutboundMerge: mOutbound->Merge(); break;
    case Command::OutboundFind: mOutbound->Find(); break;
    case Command::OutboundSimplify: mOutbound->Simplify(); break;
    case Command::OutboundTestPacket: mOutbound->TestPacket(); break;
    case Command::OutboundDeployCheck: mOutbound->DeployBox()->toggle(); break;
    case Command::Deploy: Deploy(); break;
    case Command::FindTextInbound: TextSearchDialog::Run(mApp, *mInbound); break;
    case Command::FindTextOutbound: TextSearchDialog::Run(mApp, *mOutbound); break;
    case Command::CompareAcls: CompareAcls(); break;
    case Command::CompareMeaning: CompareMeaning(mApp); break;
    case Command::ImportCiscoConfiguration: ImportCisco(); break;
    case Command::ExportCiscoConfiguration: ExportCisco(); break;
    // Commands meant for other windows are ignored.
    default: break;
    }
}

int AccessWindow::EntryCount(Pane pane) const { return PaneOf(pane).Count(); }
bool AccessWindow::IsDirty(Pane pane) const { return PaneOf(pane).IsDirty(); }

void AccessWindow::SetDeployChecks(bool inbound, bool outbound)
{
    mInbound->DeployBox()->setChecked(inbound);
    mOutbound->DeployBox()->setChecked(outbound);
}

void AccessWindow::RestoreState()
{
    mInbound->RestoreWidths();
    mOutbound->RestoreWidths();
}

void AccessWindow::SaveState()
{
    mInbound->SaveWidths();
    mOutbound->SaveWidths();
}

AccessListPane* AccessWindow::PaneAt(const QPoint& point) const
{
    for (AccessListPane* pane : {mInbound, mOutbound}) {
        QTreeWidget* view = pane->ListView();
        // The view's rectangle in this window's coordinates, from its mapped top-left and its
        // size. A view at (10, 40) sized 800×250 covers x 10..809 and y 40..289. Points over a
        // pane's buttons or labels therefore match no pane.
        const QRect rect(view->mapTo(this, QPoint(0, 0)), view->size());
        if (rect.contains(point)) return pane;
    }
    return nullptr;
}

void AccessWindow::OpenDropped(const QList<QUrl>& urls, const QPoint& point)
{
    AccessListPane* pane = PaneAt(point);
    // Only the first URL is used. A drop outside both list views opens nothing.
    if (!pane || urls.isEmpty()) return;
    const QString path = urls.first().toLocalFile();
    // A non-local URL gives an empty path and fails here. The extension test ignores case, so
    // "RULES.ACL" passes.
    if (!path.endsWith(QStringLiteral(".acl"), Qt::CaseInsensitive)) return;
    if (mApp.MainWidget()) mApp.MainWidget()->raise();
    pane->Open(path);
}

void AccessWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Every drag carrying URLs is accepted; the drop itself does the filtering.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void AccessWindow::dropEvent(QDropEvent* event)
{
    OpenDropped(event->mimeData()->urls(), event->position().toPoint());
    // The drop is accepted even when OpenDropped opened nothing.
    event->acceptProposedAction();
}

void AccessWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; the Window menu's tick follows.
    event->ignore();
    hide();
    // Main() may be null, and then only the hide happens.
    if (MainWindow* main = mApp.Main()) main->SetWindowChecked(Command::ToggleEditorWindow, false);
}

void AccessWindow::Deploy()
{
    // The log window is shown even when one of the checks below refuses the deploy.
    mApp.ShowLogWindow();
    const bool in = mInbound->DeployBox()->isChecked();
    const bool out = mOutbound->DeployBox()->isChecked();
    if (!in && !out) {
        mApp.ShowMessage(QStringLiteral("There were no lists marked for deployment.At least one \"Deploy\" check box "
                                        "must be checked in order to deploy"),
                         QStringLiteral("Deploy"), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    // The protection is on unless the preference says otherwise. It refuses when any checked list
    // is empty: an empty inbound that is checked is refused even if the checked outbound has
    // entries.
    if (mApp.ReadBool(QStringLiteral("Stop_Empty_List_Deployment"), true) &&
        ((in && mInbound->Count() == 0) || (out && mOutbound->Count() == 0))) {
        mApp.ShowMessage(QStringLiteral("You've attempted to deploy an empty list!\r\nTo allow deployment of empty lists, "
                                        "disable this protection in the preferences dialog."),
                         QStringLiteral("Deploy"), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    if (mApp.CheckedDevices().empty()) {
        mApp.ShowMessage(QStringLiteral("You must check at least one device to deploy."), QStringLiteral("Deploy"),
                         MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    // An unchecked list is passed as null, both to the preview and to the deploy.
    const ACLList* inbound = in ? &mInbound->List() : nullptr;
    const ACLList* outbound = out ? &mOutbound->List() : nullptr;
    // The text callback captures the locals by reference, which is sound because the dialog lives
    // only within this function.
    DeployConfirmDialog confirm(mApp, [&] { return DeployCommandsText(mApp, inbound, outbound); }, nullptr);
    if (mApp.RunDialog(confirm, DialogKind::Generic) != QDialog::Accepted)
        return;
    mApp.Deploy(inbound, outbound);
}

void AccessWindow::CompareAcls()
{
    // The same choice is reused for both files; only the title changes.
    FileChoice choice;
    choice.mFilters = {QStringLiteral("Access List Files (*.ACL)")};
    choice.mTitle = QStringLiteral("Open first list");
    const auto first = mApp.OpenFile(choice);
    if (!first) return;
    choice.mTitle = QStringLiteral("Open second list");
    const auto second = mApp.OpenFile(choice);
    if (!second) return;
    // `code` holds the first failure, and each later step runs only while it is still kErrNone.
    int code = kErrNone;
    ACLList one, two;
    const QByteArray name1 = QFile::encodeName(*first), name2 = QFile::encodeName(*second);
    // A failure to read either file is reported as corruption.
    if (!LoadList(one, name1.constData()) || !LoadList(two, name2.constData())) code = kErrCorrupt;
    std::optional<std::string> report;
    // An empty result from CompareLists is reported as out of memory.
    if (code == kErrNone && !(report = CompareLists(one, two, name1.constData(), name2.constData()))) code = kErrOutOfMemory;
    // The report always goes to the same file under the program's path and is truncated each time,
    // so only the latest comparison stays on disk.
    const std::string path = ProgramPath("acl_compare.htm");
    if (code == kErrNone) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // A failed write or flush is reported as an I/O error, and no viewer opens.
        if (!(file << *report) || !file.flush()) code = kErrIO;
    }
    if (code != kErrNone) {
        mApp.ShowMessage(QStringLiteral("Error #%1: %2\n%3").arg(code).arg(QString::fromLatin1(ErrorText(code)),
                                                                          QStringLiteral("Error comparing files")),
                         QStringLiteral("Compare Two ACL's"), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    // The program's own viewer: a desktop without a browser still shows the report.
    TextViewer::OpenHtml(mApp, QString::fromStdString(*report), QStringLiteral("Compare Two ACL's"),
                         QString::fromStdString(path));
}

bool AccessWindow::ChooseImported(const ConfigurationFile& file, Pane pane, ACLList& converted)
{
    const bool in = pane == Pane::Inbound;
    ListChoiceDialog choose(in ? QStringLiteral("Choose INCOMING Access List") : QStringLiteral("Choose OUTGOING Access List"),
                            ListChoiceLabels(file.mLists), nullptr);
    if (mApp.RunDialog(choose, DialogKind::ListChoice) != QDialog::Accepted) return false;
    // A negative choice is taken as the first list.
    const size_t index = static_cast<size_t>(std::max(0, choose.Chosen()));
    // Any index at or past the number of lists counts as Skip. Skip is the combo's last item, so
    // with three lists and three labels, indexes 0–2 pick a list and 3 is Skip.
    if (index >= file.mLists.size()) return true;   // "Skip": the pane ends empty
    // The same reader as ovexctl import: the dialect comes from the file's text.
    const std::string& name = file.mLists[index].name;
    // The chosen list is converted with default options from the lines already read.
    const ImportResult result = ImportConfigList(file.mLines, name, ImportOptions{}, converted);
    if (!result.found) {
        mApp.ShowMessage(QStringLiteral("Unable to convert access list %1").arg(QString::fromStdString(name)),
                         QStringLiteral("Import Cisco Configuration"), MessageButtons::Ok, MessageIcon::Error);
        return false;
    }
    // The converted list takes the configuration's list name.
    converted.SetName(name.c_str());
    // A non-empty conversion log is shown, but the import still counts as a success.
    if (const std::string log = result.LogText(); !log.empty()) {
        ConversionErrorsDialog errors(QString::fromStdString(log), nullptr);
        mApp.RunDialog(errors, DialogKind::ConversionErrors);
    }
    return true;
}

void AccessWindow::ImportCisco()
{
    // Nothing is closed before a file is read and both choices are made: a cancel anywhere
    // leaves both panes as they were.
    const auto path = mApp.OpenFile(ConfigurationFileChoice(QStringLiteral("Import Cisco Configuration")));
    if (!path) return;
    ConfigurationFile file;
    if (!ReadConfigurationFile(*path, file)) {
        mApp.ShowMessage(QStringLiteral("Error #%1: %2\r\n%3").arg(kErrIO).arg(QString::fromLatin1(ErrorText(kErrIO)),
                                                                            QStringLiteral("Error reading file ") + *path),
                         QStringLiteral("Import Cisco Configuration"), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    if (file.mLists.empty()) {
        mApp.ShowMessage(QStringLiteral("Unable to find access list in CISCO config file"),
                         QStringLiteral("Import Cisco Configuration"), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    ACLList inbound, outbound;
    // If the inbound choice fails, the outbound one is never asked.
    if (!ChooseImported(file, Pane::Inbound, inbound) || !ChooseImported(file, Pane::Outbound, outbound)) return;
    // Either pane refusing to close stops the import before anything is loaded.
    if (!mInbound->CloseList() || !mOutbound->CloseList()) return;
    // The outbound list is loaded only when the inbound load succeeded.
    if (mInbound->LoadEntries(inbound, QStringLiteral("Loading converted access entries"), false) != kErrNone) return;
    mOutbound->LoadEntries(outbound, QStringLiteral("Loading converted access entries"), false);
}

void AccessWindow::ExportCisco()
{
    // Each default name is derived from that pane's file path.
    const QString inName = QString::fromStdString(CiscoExportDefaultName(mInbound->Path().toStdString()));
    const QString outName = QString::fromStdString(CiscoExportDefaultName(mOutbound->Path().toStdString()));
    // A list without entries starts unchecked in the dialog and cannot be checked there.
    ExportCiscoDialog dialog(mInbound->Count() > 0, inName, mOutbound->Count() > 0, outName, nullptr);
    if (mApp.RunDialog(dialog, DialogKind::ExportCisco) != QDialog::Accepted) return;
    // A name IOS would refuse is exported under one it takes, and the person is told.
    QStringList renamed;
    // Records every name the IOS rule changes, so one message can list all of them.
    const auto iosName = [&renamed](const QString& given) {
        const QString name = IosListName(given);
        if (name != given)
            renamed << QStringLiteral("\"%1\" is exported as \"%2\"").arg(given, name);
        return name.toStdString();
    };
    const std::string in = iosName(dialog.InboundName()), out = iosName(dialog.OutboundName());
    // An unchecked list comes back with an empty name; when both are empty there is nothing to
    // export.
    if (in.empty() && out.empty()) return;
    if (!renamed.isEmpty())
        mApp.ShowMessage(QStringLiteral("IOS does not take blanks, quotes, \"?\" or other special characters in a list "
                                        "name, and a name must start with a letter:\n") + renamed.join(QLatin1Char('\n')),
                         QStringLiteral("Export Cisco Configuration"), MessageButtons::Ok, MessageIcon::Information);
    FileChoice choice;
    choice.mTitle = QStringLiteral("Export Cisco Configuration");
    choice.mFilters = {QStringLiteral("Text files (*.TXT)"), QStringLiteral("All Files (*)")};
    choice.mInitialPath = QString::fromStdString(CiscoExportFileName(in, out));
    // The target is a file about to be created, so it need not exist yet.
    choice.mMustExist = false;
    const auto chosen = mApp.SaveFile(choice);
    if (!chosen) return;
    const std::string path = CiscoExportPath(QFile::encodeName(*chosen).toStdString());
    // A list with an empty name is passed as null, so the export skips it.
    if (!ExportCiscoConfiguration(in.empty() ? nullptr : &mInbound->List(), in, out.empty() ? nullptr : &mOutbound->List(),
                                  out, path))
        mApp.ShowMessage(QStringLiteral("Error writing to file ") + QString::fromStdString(path),
                         QStringLiteral("Export Cisco Configuration"), MessageButtons::Ok, MessageIcon::Error);
}

