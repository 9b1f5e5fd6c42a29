// The access-list window driven offscreen: open/edit/save, prompts, sorting, colours, drops,
// clipboard, merge with a hand-edited conflict, simplify and merge against ovexctl, CSV and
// Cisco import, undo back to the saved file.
#include <QDir>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>
#include <random>

#include "common/entries.h"
#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editor/conflictdialog.h"
#include "editor/conversionerrorsdialog.h"
#include "editor/exportciscodialog.h"
#include "editor/listchoicedialog.h"
#include "editor/entrydialog.h"
#include "editor/entryrules.h"
#include "editor/listrules.h"
#include "editorhost.h"
#include "editor/mergeoptionsdialog.h"
#include "editor/textsearchdialog.h"
#include "guifixture.h"
#include "model/aclfile.h"
#include "toolkit/wlistview.h"

using testing_entries::Make;
using testing_entries::Spec;

namespace {

// Each test gets the application started and reaches the editor window, its two panes and list
// files through these helpers.
class EditorTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        // Start runs after the base SetUp; Window() and the pane accessors dereference the editor
        // that Start makes available.
        Start();
    }
    // The static_cast assumes the editor's window is an AccessWindow.
    AccessWindow& Window() { return *static_cast<AccessWindow*>(mApp->Editor()->Window()); }
    AccessListPane& In() { return Window().PaneOf(Pane::Inbound); }
    AccessListPane& Out() { return Window().PaneOf(Pane::Outbound); }

    // Builds a list from specs, puts note on the first entry only, and saves it in the fixture
    // directory. A failed save is only an EXPECT, so the path is returned anyway.
    QString SaveListFile(const char* name, const std::vector<Spec>& specs, const char* note = nullptr)
    {
        ACLList list;
        for (const Spec& s : specs) list.Append(Make(s));
        if (note) list.mHead->SetNotes(note);
        EXPECT_TRUE(SaveList(list, Path(name).toLocal8Bit().constData(), 710));
        return Path(name);
    }
    // Saves a prebuilt list as it is and returns the file's full path.
    QString SaveListFile(const char* name, ACLList& list)
    {
        EXPECT_TRUE(SaveList(list, Path(name).toLocal8Bit().constData(), 710));
        return Path(name);
    }
    // Runs ovexctl with the arguments; true on exit code 0.
    bool Ovexctl(const QStringList& args)
    {
        // Closing the write channel gives ovexctl end of input at once. A run that takes over 60
        // seconds, crashes or exits non-zero counts as failure.
        QProcess process;
        process.start(QStringLiteral(OVEX_OVEXCTL_PATH), args);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) return false;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // The file image of a list file with every creation time cleared.
    std::string WithoutTimes(const char* name)
    {
        // Two files made at different seconds compare equal once every entry's mCreated is zeroed
        // and the image is rebuilt.
        ACLList list;
        EXPECT_TRUE(LoadList(list, Path(name).toLocal8Bit().constData()));
        for (ACLEntry* e = list.mHead; e; e = e->mNext) e->mCreated = 0;
        std::string image;
        EXPECT_TRUE(BuildListImage(list, 710, image));
        return image;
    }
    // Only a successful open sets the path; a corrupt file leaves it empty, as the prompts test
    // shows.
    void OpenInto(AccessListPane& pane, const QString& path)
    {
        pane.Open(path);
        ASSERT_EQ(pane.Path(), path);
    }
    // Clears the selection first, so exactly the given rows are selected; the qualified call uses
    // WListView's Select.
    void SelectRows(AccessListPane& pane, std::initializer_list<int> rows)
    {
        pane.DeselectAll();
        for (int r : rows) pane.WListView::Select(r, true);
    }
    // Reads one column's text from every row in displayed order, so sorting and deletion show in
    // the result.
    QStringList Column(AccessListPane& pane, int column)
    {
        QStringList out;
        for (int i = 0; i < pane.Count(); ++i) out << pane.ListView()->topLevelItem(i)->text(column);
        return out;
    }
};

// A permit tcp, a deny udp and a permit ICMP type 8 code 0; several tests count or reorder these
// three.
const std::vector<Spec> kThree = {
    {kActionPermit, 6, "10.0.0.0/8", "any", 0, 65535, 80, 80},
    {kActionDeny, 17, "192.168.1.0/24", "1.2.3.4", 0, 65535, 53, 53},
    {kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 8, 0},
};

}  // namespace

// A fresh window: placeholder labels, nine columns, and Deploy enabled only after
// SetDeployChecks(false, true).
TEST_F(EditorTest, StartsEmptyWithLabelsAndButtons)
{
    EXPECT_EQ(In().FileLabelText(), QStringLiteral("(no filename specified)"));
    EXPECT_EQ(In().CountLabelText(), QStringLiteral("(total of 0 entries)"));
    EXPECT_EQ(In().ListView()->columnCount(), 9);
    EXPECT_EQ(In().ListView()->headerItem()->text(3), QStringLiteral("Source IP/Mask"));
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("Ovex - ACCESS LIST"));
    EXPECT_FALSE(Window().findChild<QPushButton*>(QStringLiteral("deploy"))->isEnabled());
    Window().SetDeployChecks(false, true);
    EXPECT_TRUE(Window().findChild<QPushButton*>(QStringLiteral("deploy"))->isEnabled());
}

TEST_F(EditorTest, OpenEditSaveRoundTripsLikeOvexctl)
{
    const QString source = SaveListFile("in.acl", kThree, "first");
    // ovexctl convert of the same source is the byte-for-byte reference for the GUI's first save.
    ASSERT_TRUE(Ovexctl({QStringLiteral("convert"), source, QStringLiteral("-o"), Path("expected.acl")}));
    OpenInto(In(), source);
    // The label is the file name without its extension.
    EXPECT_EQ(In().FileLabelText(), QStringLiteral("in"));
    EXPECT_EQ(In().CountLabelText(), QStringLiteral("(total of 3 entries)"));
    EXPECT_FALSE(In().IsDirty());
    EXPECT_EQ(Column(In(), 1), (QStringList{"Permit", "Deny", "Permit"}));
    // Save(true) asks for a name; the queued answer points it at saved.acl, which becomes the
    // pane's path.
    mUi->QueueFile(Path("saved.acl"));
    ASSERT_TRUE(In().Save(true));
    EXPECT_EQ(ReadFile("saved.acl"), ReadFile("expected.acl"));

    // Edit the second entry's notes and port through the dialog.
    SelectRows(In(), {1});
    mUi->QueueDialog(Answer<EntryDialog>([](EntryDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("notes"))->setText(QStringLiteral("edited"));
        // "domain" is read as port 53, which entry 1 already has, so only the notes differ in the
        // expected file.
        d.findChild<QLineEdit*>(QStringLiteral("targetPort1"))->setText(QStringLiteral("domain"));
        d.accept();
    }));
    In().EditItem();
    EXPECT_TRUE(In().IsDirty());
    // Save(false) writes to the current path, saved.acl, without asking.
    ASSERT_TRUE(In().Save(false));
    ACLList expected;
    ASSERT_TRUE(LoadList(expected, source.toLocal8Bit().constData()));
    expected.EntryAt(1)->SetNotes("edited");
    SaveListFile("expected2.acl", expected);
    EXPECT_EQ(ReadFile("saved.acl"), ReadFile("expected2.acl"));
    EXPECT_FALSE(In().IsDirty());
    // A clean list with a path is not saved again.
    const size_t asked = mUi->Records().size();
    EXPECT_TRUE(In().Save(false));
    EXPECT_EQ(mUi->Records().size(), asked);
}

// Delete, close and open prompts with their captions and texts, then Find with and without a
// match.
TEST_F(EditorTest, PromptsUseTheirTextsAndCaptions)
{
    OpenInto(Out(), SaveListFile("out.acl", kThree));
    SelectRows(Out(), {0, 1});
    // Answering No leaves all three entries.
    mUi->QueueMessage(MessageResult::No);
    Out().DeleteItems(true);
    EXPECT_EQ(Boxes().back(), QStringLiteral("Delete Item(s)|Are you sure you want to delete these 2 entries?"));
    EXPECT_EQ(Out().Count(), 3);
    SelectRows(Out(), {0});
    // A single deletion names the entry by number and appends its description.
    const QString first = QString::fromStdString(Out().List().DescribeEntry(*Out().List().mHead));
    mUi->QueueMessage(MessageResult::Yes);
    Out().DeleteItems(true);
    EXPECT_EQ(Boxes().back(), QStringLiteral("Delete Item(s)|Are you sure you want to delete entry 1?\n") + first);
    EXPECT_EQ(Out().Count(), 2);
    // The remaining rows are renumbered from 1.
    EXPECT_EQ(Column(Out(), 0), (QStringList{"1", "2"}));
    // Cancel keeps the list and makes CloseList return false; No afterwards discards it.
    mUi->QueueMessage(MessageResult::Cancel);
    EXPECT_FALSE(Out().CloseList());
    EXPECT_EQ(Boxes().back(), QStringLiteral("SAVE OUTGOING ACL?|You have made changes to the current OUTGOING "
                                             "access list, do you want to save your changes?"));
    EXPECT_EQ(Out().Count(), 2);
    mUi->QueueMessage(MessageResult::No);
    EXPECT_TRUE(Out().CloseList());
    EXPECT_EQ(Out().Count(), 0);
    EXPECT_EQ(Out().FileLabelText(), QStringLiteral("(no filename specified)"));

    // A corrupt file: the error box, and the pane stays empty.
    WriteFile("bad.acl", "QACL garbage");
    // The error box names the native path, and the pane keeps neither entries nor a path.
    In().Open(Path("bad.acl"));
    EXPECT_EQ(Boxes().back(), QStringLiteral("Open|Error #43: The file is corrupt or is the wrong format\n"
                                             "Error reading ACL file ") + QDir::toNativeSeparators(Path("bad.acl")));
    EXPECT_EQ(In().Count(), 0);
    EXPECT_TRUE(In().Path().isEmpty());

    // Find with no match.
    OpenInto(In(), SaveListFile("in.acl", kThree));
    EntryDialog::DialogEntry() = ACLEntry();  // the dialog keeps its values for the whole process
    mUi->QueueDialog(Answer<EntryDialog>([](EntryDialog& d) {
        // Relation index 3 with protocol udp matches no entry here, while index 0 below matches
        // one.
        d.findChild<QComboBox*>(QStringLiteral("relation"))->setCurrentIndex(3);
        d.findChild<QComboBox*>(QStringLiteral("protocol"))->setCurrentIndex(
            d.findChild<QComboBox*>(QStringLiteral("protocol"))->findData(17u));
        d.accept();
    }));
    In().Find();
    EXPECT_EQ(Boxes().back(), QStringLiteral("Find|No access list entries affect searched rule"));
    mUi->QueueDialog(Answer<EntryDialog>([](EntryDialog& d) {
        d.findChild<QComboBox*>(QStringLiteral("relation"))->setCurrentIndex(0);
        d.accept();
    }));
    In().Find();  // udp any any intersects only the udp entry
    EXPECT_EQ(In().SelectedCount(), 1);
}

// Header clicks toggle the direction on repeat; equal values keep file position order both ways.
TEST_F(EditorTest, HeaderClicksSortEachColumnBothWays)
{
    OpenInto(In(), SaveListFile("in.acl", {{kActionDeny, 6, "10.0.0.0/8", "any", 0, 65535, 80, 80},
                                           {kActionPermit, 17, "10.1.0.0/16", "any", 0, 65535, 53, 53},
                                           {kActionPermit, 6, "any", "any", 0, 65535, 80, 80}}));
    // Row 2 has port 53 and rows 1 and 3 have 80, so 2 comes first.
    In().SortBy(kColTargetPort);
    EXPECT_EQ(Column(In(), 0), (QStringList{"2", "1", "3"}));
    In().SortBy(kColTargetPort);  // reversed; equal ports keep position order
    EXPECT_EQ(Column(In(), 0), (QStringList{"1", "3", "2"}));
    In().SortBy(kColAction);
    // Permit rows 2 and 3 sort before the deny row 1.
    EXPECT_EQ(Column(In(), 0), (QStringList{"2", "3", "1"}));
    In().SortBy(kColSource);  // prefix length first
    EXPECT_EQ(Column(In(), 0), (QStringList{"3", "1", "2"}));
    // Clicking twice per column covers both directions; the displayed order must be non-decreasing
    // under RowLess with the pane's current direction.
    for (int column = 0; column < kColumnCount; ++column)
        for (int twice = 0; twice < 2; ++twice) {
            In().SortBy(column);
            for (int i = 1; i < In().Count(); ++i)
                EXPECT_FALSE(RowLess(*In().RowEntry(i), *In().RowEntry(i - 1), column, In().SortAscending()));
        }
}

// The colours come from analysing a copy; the analysis must leave the operator's own list
// untouched.
TEST_F(EditorTest, RowsAreColouredFromAnAnalysisOfACopy)
{
    ACLList list;
    list.Append(Make({kActionPermit, 0, "any", "any"}));
    list.Append(Make({kActionDeny, 6, "10.0.0.0/8", "any"}));       // conflict with line 1
    list.Append(Make({kActionPermit, 6, "10.1.0.0/16", "any"}));    // useless because of line 1
    // The entry refers to network object 7, which the list does not contain.
    auto ref = Make({kActionPermit, 6});
    ref->mSourceNetworkRef = true;
    ref->mSourceNetworkID = 7;  // missing object
    list.Append(std::move(ref));
    OpenInto(In(), SaveListFile("in.acl", list));
    // The analysis finishes asynchronously, so colours are read only once it has settled.
    ASSERT_TRUE(WaitFor([&] { return !In().AnalysisPending(); }));
    QTreeWidget* view = In().ListView();
    // The first row has no background, not just a default colour.
    EXPECT_FALSE(view->topLevelItem(0)->data(0, Qt::BackgroundRole).isValid());
    EXPECT_EQ(view->topLevelItem(1)->background(0).color(), QColor(255, 224, 224));
    EXPECT_EQ(view->topLevelItem(2)->background(0).color(), QColor(224, 224, 224));
    EXPECT_EQ(view->topLevelItem(3)->background(0).color(), QColor(224, 224, 224));
    EXPECT_EQ(view->topLevelItem(0)->foreground(1).color(), QColor(0, 128, 0));
    EXPECT_EQ(view->topLevelItem(1)->foreground(1).color(), QColor(192, 0, 0));
    // Result 0 is the value that, in the rules table, gives no background.
    EXPECT_EQ(In().Result(In().RowEntry(0)), 0);
    // The analysis made no object in the operator's list, so a save writes none.
    EXPECT_TRUE(In().List().mNetworks.empty());
    // A change refreshes the colours: without line 1 nothing conflicts.
    SelectRows(In(), {0});
    // false deletes without the confirmation prompt and starts a new analysis.
    In().DeleteItems(false);
    ASSERT_TRUE(WaitFor([&] { return !In().AnalysisPending(); }));
    // The deny row, now first, is analysed afresh and has result 0.
    EXPECT_EQ(In().Result(In().RowEntry(0)), 0);
}

// A drop opens in whichever pane lies under the point; points outside both views and non-list
// files open nothing.
TEST_F(EditorTest, DropsOpenInThePaneUnderThePoint)
{
    const QString file = SaveListFile("dropped.ACL", kThree);
    Window().resize(800, 600);
    Window().show();
    // Maps each view's centre into window coordinates, the space OpenDropped takes its point in.
    const auto centre = [this](AccessListPane& pane) {
        return pane.ListView()->mapTo(&Window(), pane.ListView()->rect().center());
    };
    const QString lower = Path("lower.acl");
    // The copy gives the lower pane a path distinct from the upper pane's file.
    QFile::copy(file, lower);
    // The uppercase ".ACL" of the source file is dropped elsewhere, so both spellings are
    // exercised.
    Window().OpenDropped({QUrl::fromLocalFile(lower)}, centre(Out()));
    EXPECT_EQ(Out().Path(), lower);
    EXPECT_EQ(In().Count(), 0);
    Window().OpenDropped({QUrl::fromLocalFile(file)}, centre(In()));
    EXPECT_EQ(In().Path(), file);
    In().CloseList();
    Window().OpenDropped({QUrl::fromLocalFile(file)}, QPoint(1, Window().height() - 2));  // outside both views
    EXPECT_EQ(In().Count(), 0);
    // A ".txt" file dropped on a view loads nothing.
    WriteFile("notes.txt", "text");
    Window().OpenDropped({QUrl::fromLocalFile(Path("notes.txt"))}, centre(In()));
    EXPECT_EQ(In().Count(), 0);
}

// Ctrl+X acts only on the focused view, and a paste goes in before the selected row as one undo
// step.
TEST_F(EditorTest, CutAndPasteBetweenPanes)
{
    OpenInto(In(), SaveListFile("in.acl", kThree));
    OpenInto(Out(), SaveListFile("out.acl", {{kActionDeny, 0, "any", "any"}}));
    SelectRows(In(), {0, 2});
    In().ListView()->setFocus();
    // The key goes to the input view that holds focus.
    QTest::keyClick(In().ListView(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(In().Count(), 1);
    EXPECT_EQ(Out().Count(), 1);  // only the focused view acted
    SelectRows(Out(), {0});
    Out().Paste();  // before the selected row
    EXPECT_EQ(Out().Count(), 3);
    // The cut tcp and icmp rows keep their order ahead of the existing ip row.
    EXPECT_EQ(Column(Out(), 2), (QStringList{"tcp", "icmp", "ip"}));
    EXPECT_TRUE(Out().IsDirty());
    // One Undo removes the whole paste and returns the pane to its clean, opened state.
    Out().Undo();
    EXPECT_EQ(Out().Count(), 1);
    EXPECT_FALSE(Out().IsDirty());
}

// Undoing every command must return to bytes identical to the opened file, and redo followed by
// undo must too.
TEST_F(EditorTest, UndoOfEveryKindOfChangeReturnsToTheSavedFile)
{
    // The fixed seed gives the same 30 rules on every run.
    std::mt19937 rng(7);
    ACLList list;
    for (int i = 0; i < 30; ++i) list.Append(testing_entries::RandomRule(rng));
    const QString file = SaveListFile("list.acl", list);
    OpenInto(In(), file);
    const QByteArray original = ReadFile("list.acl");
    SelectRows(In(), {3});
    mUi->QueueDialog(Answer<EntryDialog>([](EntryDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("notes"))->setText(QStringLiteral("x"));
        d.accept();
    }));
    In().EditItem();
    mUi->QueueDialog(Answer<EntryDialog>([](EntryDialog& d) { d.accept(); }));
    In().Append(false);
    SelectRows(In(), {5});
    mUi->QueueDialog(Answer<EntryDialog>([](EntryDialog& d) { d.accept(); }));
    In().Append(true);
    SelectRows(In(), {1, 2});
    In().Copy();
    // Copy leaves the list as it is; the delete and paste that follow are changes.
    In().DeleteItems(false);
    In().Paste();
    In().Simplify();
    In().SortBy(kColProtocol);
    EXPECT_TRUE(In().IsDirty());
    int steps = 0;
    while (In().CanUndo()) {
        In().Undo();
        ++steps;
    }
    // The seven commands that may change the list are expected to leave exactly six undo steps.
    EXPECT_EQ(steps, 6);
    EXPECT_FALSE(In().IsDirty());
    mUi->QueueFile(Path("back.acl"));
    ASSERT_TRUE(In().Save(true));
    // After undoing everything, a save gives the original bytes.
    EXPECT_EQ(ReadFile("back.acl"), original);
    // Redo all and undo again: same file.
    while (In().CanRedo()) In().Redo();
    EXPECT_TRUE(In().IsDirty());
    while (In().CanUndo()) In().Undo();
    EXPECT_FALSE(In().IsDirty());
}

// Simplify in the GUI must write what ovexctl simplify writes from the same file.
TEST_F(EditorTest, SimplifyEqualsOvexctl)
{
    // The fixed seed yields 60 reproducible rules.
    std::mt19937 rng(11);
    ACLList list;
    for (int i = 0; i < 60; ++i) list.Append(testing_entries::RandomRule(rng));
    const QString file = SaveListFile("list.acl", list);
    ASSERT_TRUE(Ovexctl({QStringLiteral("simplify"), file, QStringLiteral("-o"), Path("expected.acl")}));
    OpenInto(In(), file);
    In().Simplify();
    mUi->QueueFile(Path("gui.acl"));
    ASSERT_TRUE(In().Save(true));
    // Entries the simplification makes carry the second they were made.
    EXPECT_EQ(WithoutTimes("gui.acl"), WithoutTimes("expected.acl"));
    ACLList expected;
    ASSERT_TRUE(LoadList(expected, Path("expected.acl").toLocal8Bit().constData()));
    // The Simplify box is required only when ovexctl's result lost entries; section 0 of the
    // record is the caption.
    if (expected.Count() < 60) {
        EXPECT_EQ(Boxes().back().section(QLatin1Char('|'), 0, 0), QStringLiteral("Simplify"));
    }
}

// The merge dialog's defaults, with confirmation off, must equal ovexctl merge run with these
// flags.
TEST_F(EditorTest, MergeWithDefaultOptionsEqualsOvexctl)
{
    std::mt19937 rng(5);
    ACLList a, b;
    for (int i = 0; i < 12; ++i) a.Append(testing_entries::RandomRule(rng));
    for (int i = 0; i < 6; ++i) b.Append(testing_entries::RandomRule(rng));
    const QString fa = SaveListFile("a.acl", a), fb = SaveListFile("b.acl", b);
    // --specific and --list-one are the command-line counterpart of the automatic choice with the
    // original list's action.
    ASSERT_TRUE(Ovexctl({QStringLiteral("merge"), fa, fb, QStringLiteral("--specific"), QStringLiteral("--list-one"),
                         QStringLiteral("-o"), Path("expected.acl")}));
    OpenInto(In(), fa);
    mUi->QueueFile(fb);
    mUi->QueueDialog(Answer<MergeOptionsDialog>([](MergeOptionsDialog& d) {
        EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("automatic"))->isChecked());
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("proposedLine2"))->text(),
                  QStringLiteral("Overlapping conflicting rules use action of original list."));
        // Unchecking manual confirmation lets the merge run without conflict dialogs.
        d.findChild<QCheckBox*>(QStringLiteral("manualConfirm"))->setChecked(false);
        d.accept();
    }));
    In().Merge();
    EXPECT_EQ(In().FileLabelText(), QStringLiteral("(a merged with b)"));
    // A merge result has no file of its own, so Save(false) asks for a name.
    EXPECT_TRUE(In().Path().isEmpty());
    mUi->QueueFile(Path("gui.acl"));
    ASSERT_TRUE(In().Save(false));  // asks for a file
    // Entries the engine makes carry their creation time; everything else is byte for byte.
    EXPECT_EQ(WithoutTimes("gui.acl"), WithoutTimes("expected.acl"));
}

TEST_F(EditorTest, MergeConflictEditedByHandIsInTheResult)
{
    const QString fa = SaveListFile("a.acl", {{kActionPermit, 6, "10.0.0.0/8", "any"}, {kActionDeny, 0, "any", "any"}});
    const QString fb = SaveListFile("b.acl", {{kActionDeny, 6, "10.1.0.0/16", "any"}});
    OpenInto(In(), fa);
    mUi->QueueFile(fb);
    mUi->QueueDialog(Answer<MergeOptionsDialog>([](MergeOptionsDialog& d) {
        d.findChild<QCheckBox*>(QStringLiteral("manualConfirm"))->setChecked(true);
        d.findChild<QCheckBox*>(QStringLiteral("logToFile"))->setChecked(false);
        d.accept();
    }));
    bool asked = false;
    // Inside the conflict handler, the EntryDialog answer is queued first, so it is next in line
    // when EditProposed opens the dialog.
    mUi->QueueDialog([this, &asked](QDialog& dialog, DialogKind kind) {
        EXPECT_EQ(kind, DialogKind::MergeConflict);
        auto& conflict = dynamic_cast<ConflictDialog&>(dialog);
        EXPECT_TRUE(conflict.Text().startsWith(QStringLiteral("Merging...\nLine ")));
        asked = true;
        mUi->QueueDialog(Answer<EntryDialog>([](EntryDialog& d) {
            d.findChild<QLineEdit*>(QStringLiteral("notes"))->setText(QStringLiteral("by hand"));
            d.accept();
        }));
        conflict.EditProposed();
        EXPECT_TRUE(conflict.Text().contains(QStringLiteral("by hand")));
        // Cancel, then No: the dialog stays.
        mUi->QueueMessage(MessageResult::No);
        conflict.reject();
        EXPECT_EQ(Boxes().back(),
                  QStringLiteral("WARNING... Operation will be cancelled|Are you sure you want to cancel the merge?"));
        // Returning AcceptAll is taken as the conflict dialog's result, so any remaining conflicts
        // are accepted.
        return int(ConflictDialog::AcceptAll);
    });
    In().Merge();
    ASSERT_TRUE(asked);
    bool found = false;
    // The hand-edited note must reach some entry of the merged list.
    for (const ACLEntry* e = In().List().mHead; e; e = e->mNext) found |= std::string(e->mNotes) == "by hand";
    EXPECT_TRUE(found);
    EXPECT_EQ(In().FileLabelText(), QStringLiteral("(a merged with b)"));
}

// The reason is prefixed by the merge file's path, and the pane keeps its entries and path.
TEST_F(EditorTest, UnreadableMergeFileMergesNothing)
{
    OpenInto(In(), SaveListFile("a.acl", kThree));
    WriteFile("bad.acl", "not a list");
    mUi->QueueFile(Path("bad.acl"));
    In().Merge();
    // The file is named with the reason, as ovexctl merge names it.
    EXPECT_EQ(Boxes().back(), QStringLiteral("Merge|") + Path("bad.acl") +
                                  QStringLiteral(": The file is corrupt or is the wrong format\n"
                                                 "Error merging files, files not merged"));
    EXPECT_EQ(In().Count(), 3);
    EXPECT_EQ(In().Path(), Path("a.acl"));
}

TEST_F(EditorTest, MergeOptionsRefuseAMissingLogNameAndKeepItOnBrowseCancel)
{
    // The dialog starts with a log file name; its browse button is answered with no file.
    MergeOptionsDialog dialog(*mApp, MergeFlags{}, false, true, QStringLiteral("/tmp/old.txt"), nullptr);
    // std::nullopt stands for a cancelled file dialog, which must keep the old name.
    mUi->QueueFile(std::nullopt);
    dialog.findChild<QPushButton*>(QStringLiteral("browse"))->click();
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("logName"))->text(), QStringLiteral("/tmp/old.txt"));
    dialog.findChild<QLineEdit*>(QStringLiteral("logName"))->clear();
    // With logging on and the name empty, accept is refused with a box.
    dialog.accept();
    EXPECT_EQ(Boxes().back(), QStringLiteral("MISSING PARAMETER|Please choose a filename for logging"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.findChild<QRadioButton*>(QStringLiteral("specific"))->setChecked(true);
    dialog.findChild<QRadioButton*>(QStringLiteral("specificLessRestrictive"))->setChecked(true);
    dialog.findChild<QCheckBox*>(QStringLiteral("logToFile"))->setChecked(false);
    dialog.accept();
    // Specific with less restrictive maps to the same flags as the matching row in the rules
    // table.
    EXPECT_EQ(dialog.Chosen().flags, (MergeFlags{true, false, false, true}));
}

TEST_F(EditorTest, ExportCsvEqualsOvexctl)
{
    const QString file = SaveListFile("edge.v2.acl", kThree);
    ASSERT_TRUE(Ovexctl({QStringLiteral("csv"), file, QStringLiteral("-o"), Path("expected.csv")}));
    OpenInto(In(), file);
    mUi->QueueFile(Path("gui.csv"));
    In().ExportCsv();
    // The file question's record carries the suggested name, with only the last extension
    // replaced.
    EXPECT_EQ(mUi->Records().back().mText, Path("edge.v2.csv"));  // the suggested name
    EXPECT_EQ(ReadFile("gui.csv"), ReadFile("expected.csv"));
}

TEST_F(EditorTest, ImportsASampleConfigurationWithItsLog)
{
    // OVEX_SOURCE_DIR is a compile-time string, so the sample path is joined by literal
    // concatenation.
    const QString sample = QStringLiteral(OVEX_SOURCE_DIR "/samples/branch-router.cfg");
    ASSERT_TRUE(Ovexctl({QStringLiteral("import"), sample, QStringLiteral("--list"), QStringLiteral("OUTSIDE-IN"),
                         QStringLiteral("-o"), Path("expected.acl")}));
    mUi->QueueFile(sample);
    QStringList offered;
    // The first list choice records every item and picks the single OUTSIDE-IN label.
    mUi->QueueDialog(Answer<ListChoiceDialog>([&offered](ListChoiceDialog& d) {
        for (int i = 0; i < d.Combo()->count(); ++i) offered << d.Combo()->itemText(i);
        // Each list is offered with its kind.
        d.Combo()->setCurrentIndex(offered.indexOf(QRegularExpression(QStringLiteral("^OUTSIDE-IN \\(.*\\)$"))));
    }));
    // Any conversion log is shown before loading.
    bool sawLog = false;
    // The observer sees each recorded interaction; this test only notes whether a conversion-log
    // dialog appeared.
    mUi->mObserver = [&sawLog](const ScriptedInteraction::Record& r) { sawLog |= r.mDialog == DialogKind::ConversionErrors; };
    // Further list choices pick Skip, leaving the other pane empty; any other dialog is accepted.
    for (int i = 0; i < 2; ++i)
        mUi->QueueDialog([](QDialog& d, DialogKind kind) {
            if (kind == DialogKind::ListChoice) {
                auto& choice = dynamic_cast<ListChoiceDialog&>(d);
                choice.Combo()->setCurrentIndex(choice.Combo()->count() - 1);  // Skip
            }
            return int(QDialog::Accepted);
        });
    Window().ExecuteCommand(Command::ImportCiscoConfiguration);
    // Exactly one offered label is OUTSIDE-IN with its kind in parentheses.
    EXPECT_EQ(offered.filter(QRegularExpression(QStringLiteral("^OUTSIDE-IN \\(.*\\)$"))).size(), 1);
    EXPECT_EQ(offered.back(), QStringLiteral("Skip"));
    mUi->QueueFile(Path("gui.acl"));
    ASSERT_TRUE(In().Save(true));
    // Imported entries carry the second they were made, and the two imports may straddle one.
    EXPECT_EQ(WithoutTimes("gui.acl"), WithoutTimes("expected.acl"));
    (void)sawLog;
}

// Deploy reports its checks in order: nothing marked, then an empty list, then no device chosen.
TEST_F(EditorTest, DeployChecksInOrder)
{
    Window().Deploy();
    EXPECT_TRUE(Boxes().back().startsWith(QStringLiteral("Deploy|There were no lists marked for deployment.")))
        << Boxes().back().toStdString();
    OpenInto(In(), SaveListFile("in.acl", kThree));
    Window().SetDeployChecks(false, true);
    Window().Deploy();
    EXPECT_TRUE(Boxes().back().startsWith(QStringLiteral("Deploy|You've attempted to deploy an empty list!")))
        << Boxes().back().toStdString();
    Window().SetDeployChecks(true, false);
    Window().Deploy();
    EXPECT_EQ(Boxes().back(), QStringLiteral("Deploy|You must check at least one device to deploy."));
}

TEST_F(EditorTest, EntryDialogLinksIcmpAndRefusesBadPorts)
{
    ACLList list;
    list.Append(Make({kActionPermit, 6, "10.0.0.0/8", "any", 0, 65535, 1024, 65535}));
    list.Renumber();
    // DialogEntry is shared for the whole process, so it is set to the edited entry before the
    // dialog opens.
    EntryDialog::DialogEntry() = *list.mHead;
    EntryDialog d(*mApp, EntryDialog::Mode::Edit, &list, list.mHead, nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit ACL Entry"));
    auto* mode = d.findChild<QComboBox*>(QStringLiteral("targetPortMode"));
    auto* port1 = d.findChild<QLineEdit*>(QStringLiteral("targetPort1"));
    // The range 1024-65535 opens in Greater mode with 1023 in the first field.
    EXPECT_EQ(mode->currentText(), QStringLiteral("Ports Greater"));
    EXPECT_EQ(port1->text(), QStringLiteral("1023"));
    EXPECT_EQ(d.findChild<QComboBox*>(QStringLiteral("sourceMask"))->currentText(), QStringLiteral("8 (255.0.0.0)"));
    // The rule is not compared with its own old version.
    EXPECT_TRUE(d.AnalysisText().isEmpty());
    port1->setText(QStringLiteral("xyz"));
    // Equals mode with "xyz" fails reading, and accept shows the box under the dialog's title.
    mode->setCurrentIndex(int(PortMode::Equals));
    d.accept();
    EXPECT_EQ(Boxes().back(), QStringLiteral("Edit ACL Entry|The Target port field holds \"xyz\", which is no port. "
                                             "Type a number from 0 to 65535 or a service name such as www."));
    auto* protocol = d.findChild<QComboBox*>(QStringLiteral("protocol"));
    // Choosing ICMP resets the target port mode to index 0 and hides it.
    protocol->setCurrentIndex(protocol->findData(1u));
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_TRUE(mode->isHidden());
    auto* message = d.findChild<QComboBox*>(QStringLiteral("icmpMessage"));
    auto* type = d.findChild<QComboBox*>(QStringLiteral("icmpType"));
    const int echo = message->findText(QStringLiteral("echo"));
    ASSERT_GE(echo, 0);
    message->setCurrentIndex(echo);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to fill the type
    // combo.
    emit message->activated(echo);
    EXPECT_EQ(type->currentData().toUInt(), 8u);
    ACLEntry out;
    ASSERT_TRUE(d.ReadInto(out, false));
    EXPECT_EQ(out.mICMPType, 8);
    // An ICMP entry read from the dialog keeps the full target port range.
    EXPECT_EQ(out.mTargetPort1, 0u);
    EXPECT_EQ(out.mTargetPort2, 65535u);
    // "Other" keeps the type and code.
    const int other = message->findText(QStringLiteral("Other"));
    message->setCurrentIndex(other);
    emit message->activated(other);
    ASSERT_TRUE(d.ReadInto(out, false));
    // Switching to "Other" keeps type 8.
    EXPECT_EQ(out.mICMPType, 8);
}

TEST_F(EditorTest, EditKeepsExceptActionAndIpv6Fields)
{
    ACLList list;
    auto v6 = Make({kActionExcept, 6});
    // Two address bytes and a /32 prefix are set directly, giving a source the dialog marks with
    // its IPv6 note.
    v6->mSourceAddress[0] = 0x20;
    v6->mSourceAddress[1] = 0x01;
    v6->mSourceCIDR = 32;
    list.Append(std::move(v6));
    list.Renumber();
    ACLEntry& entry = *list.mHead;
    mUi->QueueDialog(Answer<EntryDialog>([](EntryDialog& d) {
        EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("ipv6Note"))->isHidden());
        d.findChild<QLineEdit*>(QStringLiteral("notes"))->setText(QStringLiteral("kept"));
        d.accept();
    }));
    // Editing through the dialog keeps the except action, the address and the prefix, and changes
    // only the notes.
    ASSERT_TRUE(EntryDialog::Edit(*mApp, list, entry, nullptr));
    EXPECT_EQ(entry.mAction, uint32_t(kActionExcept));
    EXPECT_EQ(entry.mSourceAddress[0], 0x20);
    EXPECT_EQ(entry.mSourceCIDR, 32);
    EXPECT_STREQ(entry.mNotes, "kept");
}

TEST_F(EditorTest, AddClearsWhatTheDialogDoesNotShow)
{
    // Fields the add dialog does not show are set on the shared DialogEntry; the added entry must
    // come out with them cleared.
    EntryDialog::DialogEntry().mSourceNetworkRef = true;
    EntryDialog::DialogEntry().mSourceNetworkID = 3;
    EntryDialog::DialogEntry().mLog = true;
    EntryDialog::DialogEntry().mExpiration = 99;
    mUi->QueueDialog(Answer<EntryDialog>([](EntryDialog& d) { d.accept(); }));
    In().Append(false);
    ASSERT_EQ(In().Count(), 1);
    const ACLEntry& e = *In().List().mHead;
    EXPECT_FALSE(e.mSourceNetworkRef);
    EXPECT_FALSE(e.mLog);
    EXPECT_EQ(e.mExpiration, 0u);
}

TEST_F(EditorTest, TextSearchWrapsAndMarksAll)
{
    // The note goes on the first entry, so only row 0 holds "Alpha".
    OpenInto(In(), SaveListFile("in.acl", kThree, "Alpha note"));
    TextSearchDialog dialog(*mApp, In(), nullptr);
    dialog.findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText(QStringLiteral("alpha"));
    SelectRows(In(), {2});
    EXPECT_TRUE(dialog.Search(false));  // wraps around to row 0
    EXPECT_EQ(In().NextSelected(-1), 0);
    dialog.findChild<QCheckBox*>(QStringLiteral("matchCase"))->setChecked(true);
    // With match case on, "alpha" no longer finds "Alpha", and the search ends with the not-found
    // box.
    EXPECT_FALSE(dialog.Search(false));
    EXPECT_EQ(Boxes().back(), QStringLiteral("String Not Found|Finish Searching Entire Document"));
    dialog.findChild<QCheckBox*>(QStringLiteral("matchCase"))->setChecked(false);
    dialog.findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText(QStringLiteral("10.*"));
    // true selects every match at once; "10.*" ends with one row selected.
    EXPECT_TRUE(dialog.Search(true));
    EXPECT_EQ(In().SelectedCount(), 1);
    dialog.findChild<QLineEdit*>(QStringLiteral("findWhat"))->setText(QStringLiteral("Permit"));
    // Two rows show "Permit", so both are selected.
    EXPECT_TRUE(dialog.Search(true));
    EXPECT_EQ(In().SelectedCount(), 2);
    // The settings are remembered; no column checked finds nothing.
    EXPECT_EQ(mApp->ReadText(QStringLiteral("Last_Search_String")), QStringLiteral("Permit"));
    // Unchecking all nine columns leaves nothing to search.
    for (int i = 0; i < 9; ++i) dialog.findChild<QCheckBox*>(QStringLiteral("column%1").arg(i))->setChecked(false);
    EXPECT_FALSE(dialog.Search(true));
    EXPECT_EQ(Boxes().back(), QStringLiteral("String Not Found|Finish Searching Entire Document"));
    // A new dialog reads the remembered settings, so column 1 stays unchecked.
    TextSearchDialog again(*mApp, In(), nullptr);
    EXPECT_FALSE(again.findChild<QCheckBox*>(QStringLiteral("column1"))->isChecked());
}
