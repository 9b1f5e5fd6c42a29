// The access-list editor's own commands as a person meets them: entry dialogs from a double-click
// and Insert Above, imports and opens that change nothing until they have read what they need,
// `log` shown and kept, and the merge refusal and Test Packet agreeing with ovexctl.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>

#include "common/entries.h"
#include "devices/routerfile.h"
#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editor/exportciscodialog.h"
#include "editor/listrules.h"
#include "editor/simplifyprogressdialog.h"
#include "editor/testpacketdialog.h"
#include "editorhost.h"
#include "mainwindow.h"
#include "model/aclfile.h"
#include "shownprogram.h"

namespace {

using testing_entries::Make;
using testing_entries::Spec;

// Fixture for the editor's command tests: the program starts with the editor shown, and its
// helpers save lists to files, compare list contents, run ovexctl, find menu actions and
// double-click rows the way a person does.
class ShownEditorCommands : public ShownProgram {
protected:
    void SetUp() override
    {
        ShownProgram::SetUp();
        StartWithEditor();
    }

    // Writes the list to Path(name) and returns that path; a failed save is recorded as a test
    // failure, but the path is still returned so the test can go on.
    QString Save(const char* name, ACLList& list)
    {
        EXPECT_TRUE(SaveList(list, Path(name).toLocal8Bit().constData(), 710));
        return Path(name);
    }
    // Builds a list from the specs in the given order, then saves it like any other list.
    QString Save(const char* name, const std::vector<Spec>& specs)
    {
        ACLList list;
        for (const Spec& s : specs) list.Append(Make(s));
        return Save(name, list);
    }
    // Gives a list's content as one string, so two lists can be compared with EXPECT_EQ; it builds
    // from a copy, so the list passed in is left as it was.
    static std::string Image(const ACLList& list)
    {
        ACLList copy(list);
        std::string image;
        EXPECT_TRUE(BuildListImage(copy, 710, image));
        return image;
    }
    // Runs ovexctl; its exit code, standard output and error.
    int Ovexctl(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral(OVEX_OVEXCTL_PATH), args);
        // Closing the write channel gives the tool an end of input at once, so it cannot sit
        // waiting on standard input.
        process.closeWriteChannel();
        // A run over 60 seconds or a crash returns -1 with out and err left untouched, so the
        // caller's expected exit code fails instead of the test hanging.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return -1;
        if (out) *out = process.readAllStandardOutput();
        if (err) *err = process.readAllStandardError();
        return process.exitCode();
    }
    // Finds the main window's QAction by the object name "action" plus the command's numeric
    // value, e.g. a command of value 5 gives "action5"; returns null when no such action exists.
    QAction* MenuAction(Command command)
    {
        return Main().findChild<QAction*>(QStringLiteral("action%1").arg(int(command)));
    }
    // Runs the action that opens dialogs, then requires every answer queued with Modal().Then to
    // have been used, printing the modal report when one was not.
    void Run(const std::function<void()>& act)
    {
        act();
        ASSERT_TRUE(Modal().WaitDone()) << Modal().Report().toStdString();
    }
    // A person's double-click on a row: the first click selects it, the second opens what it opens.
    void DoubleClickRow(AccessListPane& pane, int row)
    {
        QTreeWidget* view = pane.ListView();
        // The middle of the row's rectangle, in viewport coordinates, where the mouse events are
        // sent.
        const QPoint at = view->visualItemRect(view->topLevelItem(row)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        // The trailing release ends the press that the double-click began, as a real mouse would.
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    }
};

const std::vector<Spec> kTwo = {
    {kActionPermit, 6, "any", "192.0.2.10", 0, 65535, 80, 80},
    {kActionDeny, 17, "10.0.0.0/8", "any"},
};

TEST_F(ShownEditorCommands, DoubleClickEditsTheRowAndInsertAboveAddsAboveTheSelection)
{
    In().Open(Save("two.acl", kTwo));
    ASSERT_EQ(In().Count(), 2);

    // A double-click on the second row opens "Edit ACL Entry" on that entry, usable; Log is kept.
    Modal().Then(QStringLiteral("Edit ACL Entry"), [](QWidget& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Edit ACL Entry"));
        auto* log = Child<QCheckBox>(w, "log");
        ASSERT_NE(log, nullptr);
        EXPECT_TRUE(Usable(log));
        EXPECT_EQ(log->accessibleName(), QStringLiteral("Log"));
        EXPECT_FALSE(log->isChecked());
        // Ticks Log on the second entry, which started with it clear, and adds a note so the saved
        // entry can be recognised.
        log->click();
        Type(w, "notes", QStringLiteral("logged"));
        Press(w, QDialogButtonBox::Ok);
    });
    Run([&] { DoubleClickRow(In(), 1); });
    // EntryAt is zero-based, so index 1 is the row that was double-clicked.
    const ACLEntry* second = In().List().EntryAt(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->mLog);
    EXPECT_STREQ(second->mNotes, "logged");
    // For a UDP entry the Extra column shows "-" without log and "log" with it, so this proves the
    // flag reached the view.
    EXPECT_EQ(In().ListView()->topLevelItem(1)->text(kColExtra), QStringLiteral("log"));

    // Editing it again shows Log ticked and keeps it when something else changes.
    Modal().Then(QStringLiteral("Edit ACL Entry, again"), [](QWidget& w) {
        auto* log = Child<QCheckBox>(w, "log");
        ASSERT_NE(log, nullptr);
        EXPECT_TRUE(log->isChecked());
        // Changes the action from deny to permit, so the check below shows Log survives an edit
        // that does not touch it.
        Click(w, "permit");
        Press(w, QDialogButtonBox::Ok);
    });
    Run([&] { DoubleClickRow(In(), 1); });
    EXPECT_EQ(In().List().EntryAt(1)->mAction, kActionPermit);
    EXPECT_TRUE(In().List().EntryAt(1)->mLog);

    // Insert Above with the second row selected: the new entry comes before it.
    In().WListView::Select(1, true);
    Modal().Then(QStringLiteral("Add ACL Entry"), [](QWidget& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Add ACL Entry"));
        // Every control has a name for assistive technology; the analysis is its label's
        // description as well as its text.
        for (QWidget* control : w.findChildren<QWidget*>()) {
            // Only buttons, line edits and combo boxes count as inputs needing a name.
            const bool input = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                               qobject_cast<QComboBox*>(control);
            // Widgets inside a combo box are skipped; the combo's own name covers them.
            if (!input || qobject_cast<QComboBox*>(control->parentWidget())) continue;
            // A button may be named by its visible text instead of an accessible name; other
            // inputs need the accessible name.
            const bool named = !control->accessibleName().isEmpty() ||
                               (qobject_cast<QAbstractButton*>(control) && !control->property("text").toString().isEmpty());
            EXPECT_TRUE(named) << control->objectName().toStdString();
        }
        auto* mask = Child<QComboBox>(w, "targetMask");
        // Picks the mask entry whose item data is 32.
        mask->setCurrentIndex(mask->findData(32));
        Type(w, "targetAddress", QStringLiteral("192.0.2.10"));
        auto* analysis = Child<QLabel>(w, "analysis");
        // The analysis label is checked once an address is in, before the address is typed over.
        EXPECT_EQ(analysis->accessibleDescription(), analysis->text());
        Type(w, "targetAddress", QStringLiteral("198.51.100.7"));
        Type(w, "notes", QStringLiteral("inserted"));
        Press(w, QDialogButtonBox::Ok);
    });
    // With row 1 selected, the new entry lands at index 1 and the edited entry moves down to index
    // 2, as the two note checks show.
    Run([&] { QTest::mouseClick(Button("inboundInsertAbove"), Qt::LeftButton); });
    ASSERT_EQ(In().Count(), 3);
    EXPECT_STREQ(In().List().EntryAt(1)->mNotes, "inserted");
    EXPECT_STREQ(In().List().EntryAt(2)->mNotes, "logged");
}

TEST_F(ShownEditorCommands, ImportClosesNothingUntilAFileAndListsAreChosen)
{
    In().Open(Save("in.acl", kTwo));
    Out().Open(Save("out.acl", kTwo));
    // An unsaved change in one pane, a clean list in the other.
    In().WListView::Select(0, true);
    // Removing the selected first entry leaves In dirty, so an import that replaced it would have
    // to ask about saving.
    In().DeleteItems(false);
    ASSERT_TRUE(In().IsDirty());
    // Images taken now let unchanged() prove that neither list was touched.
    const std::string inBefore = Image(In().List()), outBefore = Image(Out().List());
    // Two extended lists: EDGE with two lines and CORE with one; the counts at the end show which
    // list went to which pane.
    WriteFile("router.txt", "hostname r1\nip access-list extended EDGE\n permit tcp any any eq 22\n deny ip any any\n"
                            "ip access-list extended CORE\n permit udp any any eq 53\n");
    const auto unchanged = [&] {
        EXPECT_EQ(Image(In().List()), inBefore);
        EXPECT_EQ(Image(Out().List()), outBefore);
        EXPECT_EQ(In().Path(), Path("in.acl"));
        EXPECT_EQ(Out().Path(), Path("out.acl"));
    };

    // The file chooser cancelled: no question, nothing closed.
    Run([&] { MenuAction(Command::ImportCiscoConfiguration)->trigger(); });
    // Seen being empty means no dialog at all was shown.
    EXPECT_TRUE(Modal().Seen().isEmpty()) << Modal().Seen().join(QLatin1Char('\n')).toStdString();
    unchanged();

    // A file, but the list choice cancelled: still nothing asked about or closed.
    mUi->QueueFile(Path("router.txt"));
    Modal().Then(QStringLiteral("Choose INCOMING Access List"), [](QWidget& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Choose INCOMING Access List"));
        Press(w, QDialogButtonBox::Cancel);
    });
    Run([&] { MenuAction(Command::ImportCiscoConfiguration)->trigger(); });
    unchanged();

    // Both lists chosen: only now the unsaved change is asked about, and the panes are replaced.
    mUi->QueueFile(Path("router.txt"));
    // OK without a change keeps the first list, EDGE, for the incoming pane.
    Modal().Then(QStringLiteral("Choose INCOMING Access List"), [](QWidget& w) { Press(w, QDialogButtonBox::Ok); });
    Modal().Then(QStringLiteral("Choose OUTGOING Access List"), [](QWidget& w) {
        // Index 1 selects CORE for the outgoing pane.
        Child<QComboBox>(w, "listName")->setCurrentIndex(1);
        Press(w, QDialogButtonBox::Ok);
    });
    // The save question comes only after both choices; No drops the unsaved change.
    Modal().Then(QStringLiteral("SAVE INCOMING ACL?"), [](QWidget& w) { Press(w, QMessageBox::No); });
    Run([&] { MenuAction(Command::ImportCiscoConfiguration)->trigger(); });
    EXPECT_EQ(In().Count(), 2);
    EXPECT_EQ(Out().Count(), 1);
    // An imported list has no file of its own, so the pane's path is empty.
    EXPECT_TRUE(In().Path().isEmpty());
}

TEST_F(ShownEditorCommands, AnUnreadableFileKeepsTheUnsavedListAndIsNamed)
{
    In().Open(Save("in.acl", kTwo));
    In().WListView::Select(0, true);
    In().DeleteItems(false);
    ASSERT_TRUE(In().IsDirty());
    const std::string before = Image(In().List());
    // A file with content that is not a readable list.
    WriteFile("bad.acl", "QACL garbage");

    // "missing.acl" is never written, so the second pass covers a file that does not exist.
    for (const char* name : {"bad.acl", "missing.acl"}) {
        SCOPED_TRACE(name);
        const QString path = Path(name);
        mUi->QueueFile(path);
        QString text;
        Modal().Then(QStringLiteral("the read error"), [&text](QWidget& w) {
            auto* box = qobject_cast<QMessageBox*>(&w);
            ASSERT_NE(box, nullptr) << w.windowTitle().toStdString();
            text = box->text();
            Press(w, QMessageBox::Ok);
        });
        Run([&] { QTest::mouseClick(Button("inboundOpen"), Qt::LeftButton); });
        // The message names the file in the platform's own separators.
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << text.toStdString();
        EXPECT_EQ(Image(In().List()), before);
        EXPECT_TRUE(In().IsDirty());
        EXPECT_EQ(In().Path(), Path("in.acl"));
        // Still one entry: the two saved, less the one deleted before the opens.
        EXPECT_EQ(In().Count(), 1);
    }
}

TEST_F(ShownEditorCommands, APortOutOfRangeNamesTheFieldAndTheRange)
{
    In().Open(Save("two.acl", kTwo));
    // Both inner answers are queued inside this one, before OK is pressed, because the refusal
    // appears over the dialog only once OK is pressed.
    Modal().Then(QStringLiteral("Edit ACL Entry"), [this](QWidget& w) {
        Type(w, "targetPort1", QStringLiteral("70000"));
        // The refusal is a box over the dialog; the dialog stays open for a correction.
        Modal().Then(QStringLiteral("the port refusal"), [](QWidget& box) {
            // The refusal box carries the dialog's title.
            EXPECT_EQ(box.windowTitle(), QStringLiteral("Edit ACL Entry"));
            auto* message = qobject_cast<QMessageBox*>(&box);
            ASSERT_NE(message, nullptr);
            EXPECT_TRUE(message->text().contains(QStringLiteral("Target port field"))) << message->text().toStdString();
            EXPECT_TRUE(message->text().contains(QStringLiteral("0 to 65535"))) << message->text().toStdString();
            Press(box, QMessageBox::Ok);
        });
        // After the box is closed, the same dialog is answered again with a valid port.
        Modal().Then(QStringLiteral("Edit ACL Entry, corrected"), [](QWidget& again) {
            Type(again, "targetPort1", QStringLiteral("8080"));
            Press(again, QDialogButtonBox::Ok);
        });
        Press(w, QDialogButtonBox::Ok);
    });
    In().WListView::Select(0, true);
    Run([&] { QTest::mouseClick(Button("inboundEditItem"), Qt::LeftButton); });
    // 70000 was refused and 8080 kept, on the first entry.
    EXPECT_EQ(In().List().mHead->mTargetPort1, 8080u);
}

TEST_F(ShownEditorCommands, DeleteQuestionNamesTheEntryOrHowMany)
{
    In().Open(Save("two.acl", kTwo));
    // The question repeats the entry's own description, taken here from the list.
    const QString second = QString::fromStdString(In().List().DescribeEntry(*In().List().EntryAt(1)));
    In().WListView::Select(1, true);
    Modal().Then(QStringLiteral("delete one"), [&](QWidget& w) {
        auto* box = qobject_cast<QMessageBox*>(&w);
        ASSERT_NE(box, nullptr);
        // The entry is numbered from one: index 1 is "entry 2", then a newline and its
        // description.
        EXPECT_EQ(box->text(), QStringLiteral("Are you sure you want to delete entry 2?\n") + second);
        Press(w, QMessageBox::No);
    });
    Run([&] { QTest::mouseClick(Button("inboundDeleteItems"), Qt::LeftButton); });
    // No leaves both entries.
    EXPECT_EQ(In().Count(), 2);
    In().WListView::Select(0, true);
    Modal().Then(QStringLiteral("delete two"), [](QWidget& w) {
        // With two rows selected the question gives a count instead of a description.
        EXPECT_EQ(qobject_cast<QMessageBox*>(&w)->text(), QStringLiteral("Are you sure you want to delete these 2 entries?"));
        Press(w, QMessageBox::Yes);
    });
    Run([&] { QTest::mouseClick(Button("inboundDeleteItems"), Qt::LeftButton); });
    EXPECT_EQ(In().Count(), 0);
}

TEST_F(ShownEditorCommands, SimplifyWithNothingToRemoveSaysSoAndLeavesTheListClean)
{
    // Two permits of their own packets: nothing for the simplification to take away.
    In().Open(Save("two.acl", std::vector<Spec>{{kActionPermit, 6, "any", "192.0.2.10", 0, 65535, 80, 80},
                                                {kActionPermit, 17, "10.0.0.0/8", "any"}}));
    // A freshly opened list starts clean, so any change below would show as dirty.
    ASSERT_FALSE(In().IsDirty());
    Modal().Then(QStringLiteral("Nothing to simplify"), [](QWidget& w) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(&w)->text(), QStringLiteral("Nothing to simplify"));
        Press(w, QMessageBox::Ok);
    });
    Run([&] { QTest::mouseClick(Button("inboundSimplify"), Qt::LeftButton); });
    EXPECT_FALSE(In().IsDirty());
    // No undo step was recorded either, since nothing was removed.
    EXPECT_FALSE(In().CanUndo());
    EXPECT_EQ(In().Count(), 2);
}

TEST_F(ShownEditorCommands, SimplifyNamesTheRemovedEntriesThatHadLog)
{
    ACLList list;
    list.Append(Make({kActionPermit, 6, "any", "192.0.2.0/24", 0, 65535, 80, 80}));
    auto shadowed = Make({kActionPermit, 6, "any", "192.0.2.10", 0, 65535, 80, 80});
    shadowed->mLog = true;   // never reached: line 1 takes all its packets
    list.Append(std::move(shadowed));
    list.Append(Make({kActionPermit, 17, "10.0.0.0/8", "any"}));
    In().Open(Save("logged.acl", list));
    EXPECT_EQ(In().ListView()->topLevelItem(1)->text(kColExtra), QStringLiteral("log"));
    QString text;
    Modal().Then(QStringLiteral("Simplify's result"), [&text](QWidget& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Simplify"));
        text = qobject_cast<QMessageBox*>(&w)->text();
        Press(w, QMessageBox::Ok);
    });
    Run([&] { QTest::mouseClick(Button("inboundSimplify"), Qt::LeftButton); });
    // At least the shadowed entry was removed.
    EXPECT_LT(In().Count(), 3);
    EXPECT_TRUE(text.contains(QStringLiteral("1 removed entry had log: line 2"))) << text.toStdString();
}

TEST(SimplifyProgressText, CurrentEntriesAreTheOriginalLessTheRemoved)
{
    // A dialog for a list of 20001 entries.
    SimplifyProgressDialog progress(nullptr, 20001);
    auto* current = progress.Dialog()->findChild<QLabel*>(QStringLiteral("currentEntries"));
    ASSERT_NE(current, nullptr);
    // The engine reports the count of the stretch it works on; the dialog shows the list's.
    EXPECT_TRUE(WaitFor([&] {
        progress.Progress(5400, 14601);
        return current->text() != QStringLiteral("20001");
    }));
    EXPECT_EQ(current->text(), QStringLiteral("14601"));
    EXPECT_TRUE(WaitFor([&] {
        // One more removed gives 20001 - 5401 = 14600; the 3000 reported for the stretch has no
        // effect on the label.
        progress.Progress(5401, 3000);
        return current->text() != QStringLiteral("14601");
    }));
    EXPECT_EQ(current->text(), QStringLiteral("14600"));
}

TEST(ExtraOptionsCell, ShowsLogBesideWhatTheProtocolShows)
{
    // For each case the Extra cell expected from protocol, established, log and ICMP type.
    struct Case {
        uint8_t protocol;
        bool established, log;
        uint16_t type;
        const char* cell;
    } cases[] = {
        {6, false, false, kICMPSplat, ""},
        {6, false, true, kICMPSplat, "log"},
        {6, true, true, kICMPSplat, "established log"},
        {17, false, false, kICMPSplat, "-"},
        {17, false, true, kICMPSplat, "log"},
        {0, false, true, kICMPSplat, "log"},
    };
    // TCP shows "established" and "log" separated by a space, or nothing; UDP without log shows
    // "-"; with log any protocol shows "log".
    for (const Case& c : cases) {
        ACLEntry e;
        e.mProtocol = c.protocol;
        e.mTCPEstablished = c.established;
        e.mLog = c.log;
        e.mICMPType = c.type;
        EXPECT_EQ(CellText(e, kColExtra), QString::fromLatin1(c.cell)) << int(c.protocol) << c.established << c.log;
    }
    ACLEntry echo;
    echo.mProtocol = kProtoICMP;
    echo.mICMPType = 8;
    echo.mICMPCode = 0;
    const QString plain = CellText(echo, kColExtra);
    echo.mLog = true;
    // For ICMP echo, type 8 code 0, log is appended after whatever the cell shows without it, with
    // one space.
    EXPECT_EQ(CellText(echo, kColExtra), plain + QStringLiteral(" log"));
}

TEST(IosListNames, CharactersIosRefusesAreReplaced)
{
    // Spaces, quotes and question marks become underscores; an all-digit name stays as it is,
    // while a name starting with a digit and then other characters, or with "-", gets "ACL_" in
    // front; the empty name stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"my list", "my_list"},   {"WAN_IN", "WAN_IN"},     {"edge.in", "edge.in"}, {"101", "101"},
        {"1st list", "ACL_1st_list"}, {"say\"hi\"?", "say_hi__"}, {"", ""},       {"-x", "ACL_-x"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(IosListName(QString::fromUtf8(given)), QString::fromUtf8(expected)) << given;
    // A character outside ASCII is replaced by one underscore.
    EXPECT_EQ(IosListName(QStringLiteral("caf\u00e9")), QStringLiteral("caf_"));
}

TEST_F(ShownEditorCommands, ExportCiscoRenamesWhatIosRefusesAndEndsItsLastLine)
{
    // The pane takes its name from the file, so the export dialog offers "my list", which holds a
    // space.
    In().Open(Save("my list.acl", kTwo));
    mUi->QueueFile(Path("export.txt"));
    Modal().Then(QStringLiteral("Export To Cisco"), [](QWidget& w) {
        EXPECT_EQ(Child<QLineEdit>(w, "inboundName")->text(), QStringLiteral("my list"));
        Press(w, QDialogButtonBox::Ok);
    });
    QString said;
    Modal().Then(QStringLiteral("the renaming"), [&said](QWidget& w) {
        said = qobject_cast<QMessageBox*>(&w)->text();
        Press(w, QMessageBox::Ok);
    });
    Run([&] { Window().ExecuteCommand(Command::ExportCiscoConfiguration); });
    // The renaming is told to the person, old name and new one.
    EXPECT_TRUE(said.contains(QStringLiteral("\"my list\" is exported as \"my_list\""))) << said.toStdString();
    const QByteArray file = ReadFile("export.txt");
    // The export uses CRLF line ends and starts with the renamed list.
    EXPECT_TRUE(file.startsWith("ip access-list extended my_list\r\n")) << file.toStdString();
    EXPECT_TRUE(file.endsWith("\r\n")) << file.toStdString();
}

TEST_F(ShownEditorCommands, DeployQuestionListsTheCheckedDevices)
{
    In().Open(Save("two.acl", kTwo));
    // Checks every device in the tree, then ticks only the first deploy box.
    mApp->SetAllChecks(true);
    Window().SetDeployChecks(true, false);
    Modal().Then(QStringLiteral("Are you sure?"), [](QWidget& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Are you sure?"));
        EXPECT_EQ(Child<QLabel>(w, "deployQuestion")->text(),
                  QStringLiteral("This action will replace all permanent ACL entries at the checked devices."));
        auto* devices = Child<QListWidget>(w, "deployDevices");
        ASSERT_NE(devices, nullptr);
        ASSERT_EQ(devices->count(), 1);
        // The list shows the one device with its address and port.
        EXPECT_EQ(devices->item(0)->text(), QStringLiteral("R1 (127.0.0.1:2301)"));
        // Answering no means nothing is deployed.
        Click(w, "no");
    });
    Run([&] { QTest::mouseClick(Button("deploy"), Qt::LeftButton); });
}

}  // namespace

namespace {

TEST_F(ShownEditorCommands, MergeRefusalReadsAsOvexctlMergeSaysIt)
{
    ACLList a;
    a.Append(Make({kActionPermit, 6, "any", "192.0.2.10", 0, 65535, 80, 80}));
    auto reflect = Make({kActionPermit, 6, "any", "any"});
    // The reflect entry in list A, with its notes, is what the merge refuses.
    reflect->mReflect = true;
    reflect->SetNotes("mirror");
    a.Append(std::move(reflect));
    a.Append(Make({kActionDeny, 17, "any", "any"}));
    const QString first = Save("a.acl", a);
    const QString second = Save("b.acl", std::vector<Spec>{{kActionDeny, 6, "10.0.0.0/8", "any"}});
    QByteArray err;
    // The command-line merge must refuse with exit code 1; its reason is read from standard error.
    ASSERT_EQ(Ovexctl({QStringLiteral("merge"), first, second, QStringLiteral("-o"), Path("out.acl")}, nullptr, &err), 1);
    const QString prefix = QStringLiteral("ovexctl: merge: ");
    QString reason = QString::fromUtf8(err).trimmed();
    ASSERT_TRUE(reason.startsWith(prefix)) << reason.toStdString();
    // The prefix is stripped, so only the reason itself is compared with the editor's message.
    reason = reason.mid(prefix.size());

    // The pane holds the longer list, so it is list 1 as A is for ovexctl.
    In().Open(first);
    const std::string before = Image(In().List());
    // The second list is queued for the file chooser that the merge opens.
    mUi->QueueFile(second);
    QString shown;
    Modal().Then(QStringLiteral("Merge Options"), [](QWidget& w) { Press(w, QDialogButtonBox::Ok); });
    Modal().Then(QStringLiteral("the refusal"), [&shown](QWidget& w) {
        auto* box = qobject_cast<QMessageBox*>(&w);
        ASSERT_NE(box, nullptr) << w.windowTitle().toStdString();
        shown = box->text();
        Press(w, QMessageBox::Ok);
    });
    Run([&] { QTest::mouseClick(Button("inboundMerge"), Qt::LeftButton); });
    EXPECT_TRUE(shown.contains(reason)) << shown.toStdString() << "\nvs\n" << reason.toStdString();
    // The refusal must not be reported as a memory failure.
    EXPECT_FALSE(shown.contains(QStringLiteral("memory"))) << shown.toStdString();
    // A refused merge leaves the pane's list as it was.
    EXPECT_EQ(Image(In().List()), before);
}

TEST_F(ShownEditorCommands, TestPacketDecidesAsOvexctlTrace)
{
    ACLList list;
    list.Append(Make({kActionPermit, 6, "any", "192.0.2.10", 0, 65535, 80, 80}));   // 1
    auto evaluate = Make({kActionPermit, 6, "any", "192.0.2.0/24"});                  // 2
    // Entry 2 is marked evaluate, with notes, so some decisions may depend on traffic.
    evaluate->mEvaluate = true;
    evaluate->SetNotes("mirror");
    list.Append(std::move(evaluate));
    list.Append(Make({kActionPermit, 6, "any", "198.51.100.20"}));                     // 3
    list.Append(Make({kActionDeny, 17, "any", "any"}));                                // 4
    const QString path = Save("stateful.acl", list);
    struct Packet {
        const char *protocol, *source, *sourcePort, *target, *targetPort, *type, *code;
        const char* text;   // as ovexctl reads it
    } packets[] = {
        {"tcp", "10.1.1.1", "1000", "192.0.2.10", "80", "", "", "tcp 10.1.1.1:1000 > 192.0.2.10:80"},
        {"tcp", "10.1.1.1", "1000", "192.0.2.11", "22", "", "", "tcp 10.1.1.1:1000 > 192.0.2.11:22"},
        {"tcp", "10.1.1.1", "1000", "198.51.100.20", "22", "", "", "tcp 10.1.1.1:1000 > 198.51.100.20:22"},
        {"udp", "10.1.1.1", "53", "10.2.2.2", "53", "", "", "udp 10.1.1.1:53 > 10.2.2.2:53"},
        {"icmp", "10.1.1.1", "", "10.2.2.2", "", "8", "0", "icmp 10.1.1.1 > 10.2.2.2 type 8 code 0"},
    };
    QStringList args{QStringLiteral("trace"), path};
    for (const Packet& p : packets) args << QStringLiteral("--packet") << QString::fromLatin1(p.text);
    QByteArray out, err;
    ASSERT_EQ(Ovexctl(args, &out, &err), 0) << err.toStdString();
    // SkipEmptyParts drops the empty piece after the final newline, leaving one line per packet.
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each packet gives exactly one output line, matched to the packets by order.
    ASSERT_EQ(lines.size(), int(std::size(packets))) << out.toStdString();

    In().Open(path);
    Modal().Then(QStringLiteral("Test Packet (Inbound)"), [&](QWidget& w) {
        auto* dialog = qobject_cast<TestPacketDialog*>(&w);
        ASSERT_NE(dialog, nullptr);
        auto* result = Child<QLabel>(w, "packetResult");
        for (size_t i = 0; i < std::size(packets); ++i) {
            const Packet& p = packets[i];
            // The tool's decision is the text after " => " on that packet's line.
            const QString cli = lines[int(i)].section(QStringLiteral(" => "), 1);
            SCOPED_TRACE(cli.toStdString());
            Child<QComboBox>(w, "packetProtocol")->setCurrentText(QString::fromLatin1(p.protocol));
            Type(w, "packetSource", QString::fromLatin1(p.source));
            Type(w, "packetTarget", QString::fromLatin1(p.target));
            // TCP and UDP packets carry ports; the ICMP packet, with an empty source port, carries
            // type and code instead.
            if (*p.sourcePort) {
                Type(w, "packetSourcePort", QString::fromLatin1(p.sourcePort));
                Type(w, "packetTargetPort", QString::fromLatin1(p.targetPort));
            } else {
                Type(w, "packetIcmpType", QString::fromLatin1(p.type));
                Type(w, "packetIcmpCode", QString::fromLatin1(p.code));
            }
            Click(w, "test");
            // Each test replaces the previous result, so it is read right after the click.
            const QString shown = dialog->ResultText();
            // The decision is readable over the accessibility bus as the label's description.
            EXPECT_EQ(result->accessibleDescription(), shown);
            // "default:" means no line matched, and the dialog must say so in its own words.
            if (cli.startsWith(QStringLiteral("default:"))) {
                EXPECT_TRUE(shown.contains(QStringLiteral("No line matches"))) << shown.toStdString();
            } else {
                const QString line = cli.section(QLatin1Char(':'), 0, 0);
                EXPECT_TRUE(shown.contains(QStringLiteral("Line ") + line + QLatin1Char(' '))) << shown.toStdString();
                // The description between ": " and " (" must appear in the dialog as well.
                EXPECT_TRUE(shown.contains(cli.section(QStringLiteral(": "), 1).section(QStringLiteral(" ("), 0, 0)))
                    << shown.toStdString();
            }
            // "depends on traffic" must be in both decisions or in neither.
            EXPECT_EQ(shown.contains(QStringLiteral("depends on traffic")), cli.contains(QStringLiteral("depends on traffic")))
                << shown.toStdString();
        }
        // Close ends the dialog once all packets have been tried.
        Press(w, QDialogButtonBox::Close);
    });
    Run([&] { QTest::mouseClick(Button("inboundTestPacket"), Qt::LeftButton); });
}

}  // namespace
