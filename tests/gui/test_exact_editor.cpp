// The exact meaning in the editor: rows no packet reaches because several earlier rows together
// take their packets, the Test Packet dialog, and Compare Meaning against ovexctl diff.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <cstring>

#include "common/entries.h"
#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editor/entrydialog.h"
#include "editor/exactfindings.h"
#include "editor/meaningcompare.h"
#include "editor/testpacketdialog.h"
#include "editorhost.h"
#include "guifixture.h"
#include "model/aclanalysis.h"
#include "model/aclfile.h"

using testing_entries::Make;
using testing_entries::Spec;

namespace {

// Exercises the editor's exact analysis. Pure checks cover ExactFindingResult, ExactFindingText
// and ExactFindingOf on hand-built results and lists. GUI tests save Spec lists to files, open
// them in the inbound pane, wait for both analyses, and read row colours and tool tips. Dialogs
// are answered through callbacks queued before the command that opens them, and the callbacks run
// while the dialog is open. kUseless and kConflict are the backgrounds expected for the two
// finding kinds; a row with no finding is compared against an invalid QColor.
const QColor kUseless(224, 224, 224), kConflict(255, 224, 224);

// Fixture that starts the editor for each test and gives shortcuts into its window and inbound
// pane.
class ExactEditorTest : public GuiFixture {
protected:
    // The base SetUp runs before Start, so each test begins with the fixture prepared and the
    // editor running.
    void SetUp() override
    {
        GuiFixture::SetUp();
        Start();
    }
    // The static_cast is unchecked, so this relies on the editor's window being an AccessWindow.
    AccessWindow& Window() { return *static_cast<AccessWindow*>(mApp->Editor()->Window()); }
    AccessListPane& In() { return Window().PaneOf(Pane::Inbound); }

    // Writes the list to a file under Path and returns that path; a failed save is only a
    // non-fatal failure, and the path is still returned.
    QString Save(const char* name, ACLList& list)
    {
        EXPECT_TRUE(SaveList(list, Path(name).toLocal8Bit().constData(), 710));
        return Path(name);
    }
    // Builds a list from the Specs in order, so Spec i becomes line i+1, then saves it through the
    // overload above.
    QString Save(const char* name, const std::vector<Spec>& specs)
    {
        ACLList list;
        for (const Spec& s : specs) list.Append(Make(s));
        return Save(name, list);
    }
    // Opens the file and waits up to 60000 ms for both the ordinary and the exact analysis; a
    // fatal assertion here only leaves this helper, so the calling test goes on after it.
    void OpenAndAnalyse(AccessListPane& pane, const QString& path)
    {
        pane.Open(path);
        ASSERT_EQ(pane.Path(), path);
        ASSERT_TRUE(WaitFor([&] { return !pane.AnalysisPending() && !pane.ExactAnalysisPending(); }, 60000));
    }
    // Reads the column 0 background; a row without a background role gives an invalid QColor,
    // which is the value expected for rows with no finding.
    QColor Background(AccessListPane& pane, int row)
    {
        const QVariant v = pane.ListView()->topLevelItem(row)->data(0, Qt::BackgroundRole);
        return v.isValid() ? v.value<QBrush>().color() : QColor();
    }
    // Tool tip of column 0, empty when the row has none.
    QString Tip(AccessListPane& pane, int row) { return pane.ListView()->topLevelItem(row)->data(0, Qt::ToolTipRole).toString(); }
};

// Lines 3 and 8 are taken only by two earlier lines together; line 4 by line 3 alone.
const std::vector<Spec> kBlocked = {
    {kActionPermit, 6, "any", "10.0.0.0/25"},                                   // 1
    {kActionPermit, 6, "any", "10.0.0.128/25"},                                 // 2
    {kActionPermit, 6, "10.5.0.0/16", "10.0.0.0/24", 0, 65535, 443, 443},       // 3: useless, lines 1 and 2
    {kActionDeny, 6, "10.5.0.0/16", "10.0.0.0/24", 0, 65535, 443, 443},         // 4: conflict with line 3
    {kActionDeny, 17, "any", "10.0.0.0/24"},                                    // 5
    {kActionDeny, 17, "any", "10.2.0.0/25"},                                    // 6
    {kActionPermit, 17, "any", "10.2.0.128/25"},                                // 7
    {kActionDeny, 17, "any", "10.2.0.0/24", 0, 65535, 53, 53},                  // 8: conflict, lines 6 and 7
};

}  // namespace

// Reached, Beyond and Stateful give clean with no text, Empty and Blocked without conflict give
// useless, and a conflict gives conflict. One blocker reads "Rule at line", two are joined by
// "and", three take commas before the final "and". When otherAction equals blockers the text says
// "with another action"; otherwise it names the otherAction lines in a separate clause.
TEST(ExactFindingTextTest, NamesTheLinesAndTheKindOfFinding)
{
    struct Case {
        LineState state;
        bool conflict;
        std::vector<uint32_t> blockers, other;
        int result;
        const char* text;
    } cases[] = {
        {LineState::Reached, false, {}, {}, kAnalysisClean, ""},
        {LineState::Beyond, false, {}, {}, kAnalysisClean, ""},
        {LineState::Stateful, false, {}, {}, kAnalysisClean, ""},
        {LineState::Empty, false, {}, {}, kAnalysisUseless, "This rule matches no packet"},
        {LineState::Blocked, false, {4}, {}, kAnalysisUseless,
         "Rule at line 4 takes all packets of this rule, which makes this rule useless"},
        {LineState::Blocked, false, {2, 5}, {}, kAnalysisUseless,
         "Rules at lines 2 and 5 together take all packets of this rule, which makes this rule useless"},
        {LineState::Blocked, true, {2, 4, 5}, {2, 4, 5}, kAnalysisConflict,
         "Rules at lines 2, 4 and 5 together take all packets of this rule with another action: a conflict"},
        {LineState::Blocked, true, {2, 5}, {3}, kAnalysisConflict,
         "Rules at lines 2 and 5 together take all packets of this rule; line 3 gives some of them another action: "
         "a conflict"},
        {LineState::Blocked, true, {7}, {1, 7}, kAnalysisConflict,
         "Rule at line 7 takes all packets of this rule; lines 1 and 7 give some of them another action: a conflict"},
    };
    // The expected text is also streamed into the first check's failure message, so a failing case
    // can be identified.
    for (const Case& c : cases) {
        // Only state, conflict, blockers and otherAction are set; the rest of the LineResult keeps
        // its default values.
        LineResult r;
        r.state = c.state;
        r.conflict = c.conflict;
        r.blockers = c.blockers;
        r.otherAction = c.other;
        EXPECT_EQ(ExactFindingResult(r), c.result) << c.text;
        EXPECT_EQ(ExactFindingText(r), QString::fromLatin1(c.text));
    }
}

TEST(ExactFindingOfTest, ChecksTheRuleAtItsPlaceWithTheExceptsAroundIt)
{
    const Spec probe = {kActionPermit, 6, "any", "10.0.0.0/24"};
    const Spec lower = {kActionPermit, 6, "any", "10.0.0.0/25"};
    const Spec upper = {kActionPermit, 6, "any", "10.0.0.128/25"};
    const Spec exceptUpper = {kActionExcept, 6, "any", "10.0.0.128/25"};
    const Spec elsewhere = {kActionDeny, 17, "any", "10.9.0.0/16"};
    struct Case {
        const char* name;
        std::vector<Spec> list;
        // This comment is placed on the Case struct field list; the expected blockers are the line
        // numbers of the entries that cover the probe.
        int position;   // index of the entry the probe goes before, -1 at the end
        LineState state;
        std::vector<uint32_t> blockers;
    } cases[] = {
        {"two halves before it", {lower, elsewhere, upper}, -1, LineState::Blocked, {1, 3}},
        {"only what stands before it counts", {lower, elsewhere, upper}, 2, LineState::Reached, {}},
        {"an except after the position narrows the probe", {lower, exceptUpper}, 1, LineState::Blocked, {1}},
        {"an except narrows the earlier rule", {probe, exceptUpper}, -1, LineState::Reached, {}},
        {"an except with its rule", {probe, exceptUpper, upper, elsewhere}, -1, LineState::Blocked, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ACLList list;
        for (const Spec& s : c.list) list.Append(Make(s));
        // Renumber assigns the line numbers that blockers report, for example {1, 3} for the first
        // and third entries.
        list.Renumber();
        const std::unique_ptr<ACLEntry> rule = Make(probe);
        // A position of -1 maps to nullptr, so the probe is checked at the end of the list.
        const auto found = ExactFindingOf(list, *rule, c.position < 0 ? nullptr : list.EntryAt(size_t(c.position)));
        // Each case here expects a finding, so an empty optional fails the case outright.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->state, c.state);
        EXPECT_EQ(found->blockers, c.blockers);
    }
}

TEST_F(ExactEditorTest, RowsTakenByEarlierRowsTogetherAreColouredWithTheExactReason)
{
    OpenAndAnalyse(In(), Save("in.acl", kBlocked));
    const QString line3 = QStringLiteral("Rules at lines 1 and 2 together take all packets of this rule, which makes this rule useless");
    const QString line8 = QStringLiteral("Rules at lines 6 and 7 together take all packets of this rule; line 7 gives some "
                                         "of them another action: a conflict");
    for (int row = 0; row < In().Count(); ++row) {
        // The row's own tip is the trace, so a failure shows which finding was on screen.
        SCOPED_TRACE(Tip(In(), row).toStdString());
        const QColor want = row == 2 ? kUseless : row == 3 || row == 7 ? kConflict : QColor();
        EXPECT_EQ(Background(In(), row), want);
        const QString tip = row == 2 ? line3 : row == 7 ? line8
                            : row == 3 ? QStringLiteral("Rule at line 3 conflicts with this rule") : QString();
        EXPECT_EQ(Tip(In(), row), tip);
    }
    // The analysis ran on a copy: the operator's list is untouched and not dirty.
    EXPECT_FALSE(In().IsDirty());

    // The entry dialog says the same, live, and forgets it once the rule reaches new packets.
    QString opened, widened;
    mUi->QueueDialog(Answer<EntryDialog>([&](EntryDialog& d) {
        opened = d.AnalysisText();
        d.findChild<QLineEdit*>(QStringLiteral("targetAddress"))->setText(QStringLiteral("10.9.0.0"));
        widened = d.AnalysisText();
    }, QDialog::Rejected));
    In().DeselectAll();
    In().WListView::Select(2, true);
    In().EditItem();
    // opened stays null until the answer runs, so the wait confirms that the dialog appeared.
    ASSERT_TRUE(WaitFor([&] { return !opened.isNull(); }));
    EXPECT_EQ(opened, line3);
    EXPECT_EQ(widened, QString());

    // A change refreshes the exact findings: without line 1, line 3 (now 2) reaches packets.
    In().DeselectAll();
    In().WListView::Select(0, true);
    In().DeleteItems(false);
    // The deletion starts fresh analyses, which must finish before results and tips are read.
    ASSERT_TRUE(WaitFor([&] { return !In().AnalysisPending() && !In().ExactAnalysisPending(); }, 60000));
    EXPECT_EQ(In().Result(In().RowEntry(1)), kAnalysisClean);
    EXPECT_EQ(Tip(In(), 1), QString());
    EXPECT_EQ(Tip(In(), 6), QStringLiteral("Rules at lines 5 and 6 together take all packets of this rule; line 6 gives "
                                           "some of them another action: a conflict"));
}

TEST_F(ExactEditorTest, AddingARuleShowsTheExactReasonBeforeItIsInTheList)
{
    OpenAndAnalyse(In(), Save("in.acl", std::vector<Spec>(kBlocked.begin(), kBlocked.begin() + 2)));
    QString text;
    mUi->QueueDialog(Answer<EntryDialog>([&](EntryDialog& d) {
        d.findChild<QComboBox*>(QStringLiteral("protocol"))->setCurrentText(QStringLiteral("tcp"));
        d.findChild<QLineEdit*>(QStringLiteral("sourceAddress"))->setText(QStringLiteral("0.0.0.0"));
        auto* mask = d.findChild<QComboBox*>(QStringLiteral("sourceMask"));
        mask->setCurrentIndex(mask->findData(0));
        d.findChild<QLineEdit*>(QStringLiteral("targetAddress"))->setText(QStringLiteral("10.0.0.0"));
        auto* targetMask = d.findChild<QComboBox*>(QStringLiteral("targetMask"));
        targetMask->setCurrentIndex(targetMask->findData(24));
        text = d.AnalysisText();
    }, QDialog::Rejected));
    In().DeselectAll();
    // Append opens the entry dialog; the queued answer fills it and reads the text.
    In().Append(false);
    EXPECT_EQ(text, QStringLiteral("Rules at lines 1 and 2 together take all packets of this rule, which makes this rule "
                                   "useless"));
}

TEST_F(ExactEditorTest, TestPacketSelectsTheDecidingRow)
{
    ACLList list;
    list.Append(Make({kActionPermit, 6, "10.1.0.0/16", "192.0.2.10", 0, 65535, 443, 443}));   // 1
    list.Append(Make({kActionDeny, 6, "any", "192.0.2.10"}));                                  // 2
    list.Append(Make({kActionPermit, 1, "any", "any", 0, 65535, 0, 65535, 8, 0}));             // 3
    // Make gets only the action and protocol; the IPv6 addresses, prefix lengths and port are
    // written to the fields directly.
    auto v6 = Make({kActionRatelimit, 17});                                                     // 4
    const uint8_t net[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 1};
    const uint8_t dns[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53};
    std::memcpy(v6->mSourceAddress, net, 16);
    v6->mSourceCIDR = 48;
    std::memcpy(v6->mTargetAddress, dns, 16);
    v6->mTargetCIDR = 128;
    v6->mTargetPort1 = v6->mTargetPort2 = 53;
    list.Append(std::move(v6));
    list.Append(Make({kActionPermit, 6, "any", "any", 0, 65535, 0, 65535, kICMPSplat, kICMPSplat, true}));   // 5
    OpenAndAnalyse(In(), Save("in.acl", list));
    // Rows in reverse order: the dialog must find the row of a line, not the row of its number.
    In().SortBy(0);
    ASSERT_EQ(In().RowEntry(0)->mIndex, 4u);

    struct Case {
        const char* protocol;
        const char *source, *sourcePort, *target, *targetPort, *type, *code;
        bool established;
        int line;   // 0: the default
    } cases[] = {
        {"tcp", "10.1.2.3", "40000", "192.0.2.10", "443", "", "", false, 1},
        {"tcp", "10.2.2.3", "40000", "192.0.2.10", "443", "", "", true, 2},
        {"icmp", "10.0.0.1", "", "10.0.0.2", "", "8", "0", false, 3},
        {"icmp", "10.0.0.1", "", "10.0.0.2", "", "0", "0", false, 0},
        {"udp", "2001:db8:1::5", "5353", "2001:db8::53", "53", "", "", false, 4},
        {"udp", "2001:db8:2::5", "5353", "2001:db8::53", "53", "", "", false, 0},
        {"tcp", "10.9.9.9", "80", "10.8.8.8", "1234", "", "", true, 5},
        {"tcp", "10.9.9.9", "80", "10.8.8.8", "1234", "", "", false, 0},
        {"6", "10.9.9.9", "80", "10.8.8.8", "1234", "", "", true, 5},
    };
    // Each bad input names the refused field, and the expected message starts with that input
    // quoted.
    struct Bad {
        const char *protocol, *source, *sourcePort, *target, *targetPort, *type, *code, *says;
    } bad[] = {
        {"tcp", "10.0.0.300", "1", "10.0.0.1", "80", "", "", "\"10.0.0.300\" is not a source address"},
        {"tcp", "10.0.0.3", "1", "", "80", "", "", "\"\" is not a destination address"},
        {"udp", "2001:db8::zz", "1", "10.0.0.1", "80", "", "", "\"2001:db8::zz\" is not a source address"},
        {"tcp", "10.0.0.3", "1", "10.0.0.1", "70000", "", "", "\"70000\" is not a destination port"},
        {"tcp", "10.0.0.3", "", "10.0.0.1", "80", "", "", "\"\" is not a source port"},
        {"icmp", "10.0.0.3", "", "10.0.0.1", "", "256", "0", "\"256\" is not an ICMP type"},
        {"icmp", "10.0.0.3", "", "10.0.0.1", "", "3", "x", "\"x\" is not an ICMP code"},
        {"bogus", "10.0.0.3", "1", "10.0.0.1", "80", "", "", "\"bogus\" is not a protocol"},
    };
    // ran shows that the queued answer ran inside the dialog.
    bool ran = false;
    mUi->QueueDialog(Answer<TestPacketDialog>([&](TestPacketDialog& d) {
        ran = true;
        // The findChild result is used unchecked, so these names must match object names in the
        // dialog.
        auto set = [&d](const char* name, const char* text) {
            d.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
        };
        auto fill = [&](const char* protocol, const char* s, const char* sp, const char* t, const char* tp, const char* type,
                        const char* code) {
            d.findChild<QComboBox*>(QStringLiteral("packetProtocol"))->setCurrentText(QString::fromLatin1(protocol));
            set("packetSource", s);
            set("packetSourcePort", sp);
            set("packetTarget", t);
            set("packetTargetPort", tp);
            set("packetIcmpType", type);
            set("packetIcmpCode", code);
        };
        auto* test = d.findChild<QPushButton*>(QStringLiteral("test"));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.protocol) + " " + c.source + " > " + c.target);
            fill(c.protocol, c.source, c.sourcePort, c.target, c.targetPort, c.type, c.code);
            d.findChild<QCheckBox*>(QStringLiteral("packetEstablished"))->setChecked(c.established);
            // The message count before the click shows that a valid packet raises no message box.
            const size_t boxes = mUi->Messages().size();
            test->click();
            EXPECT_EQ(mUi->Messages().size(), boxes);
            if (c.line == 0) {
                EXPECT_EQ(In().SelectedCount(), 0);
                EXPECT_TRUE(d.ResultText().contains(QStringLiteral("No line matches: the default at the end of the list denies it.")))
                    << d.ResultText().toStdString();
            } else {
                ASSERT_EQ(In().SelectedCount(), 1);
                // The selected row is checked by its entry's line, not by its row number, because
                // rows are sorted in reverse.
                EXPECT_EQ(In().RowEntry(In().NextSelected(-1))->mIndex + 1, uint32_t(c.line));
                EXPECT_TRUE(d.ResultText().contains(QStringLiteral("Line %1 decides: ").arg(c.line))) << d.ResultText().toStdString();
            }
        }
        // Bad input is refused with a reason; the last decision and its row go, so that nothing
        // shown belongs to a packet other than the one typed.
        for (const Bad& b : bad) {
            // A good packet first yields a decision and one selected row, so the bad input can be
            // shown to clear both.
            fill("tcp", "10.1.2.3", "40000", "192.0.2.10", "443", "", "");
            test->click();
            ASSERT_EQ(In().SelectedCount(), 1);
            SCOPED_TRACE(b.says);
            fill(b.protocol, b.source, b.sourcePort, b.target, b.targetPort, b.type, b.code);
            // Test returns false for refused input and reports the reason both in a message box
            // and in the result text.
            EXPECT_FALSE(d.Test());
            ASSERT_FALSE(mUi->Messages().empty());
            EXPECT_EQ(mUi->Messages().back().mCaption, QStringLiteral("Test Packet"));
            EXPECT_TRUE(mUi->Messages().back().mText.startsWith(QString::fromLatin1(b.says)))
                << mUi->Messages().back().mText.toStdString();
            EXPECT_EQ(In().SelectedCount(), 0);
            EXPECT_FALSE(d.ResultText().contains(QStringLiteral("decides"))) << d.ResultText().toStdString();
            EXPECT_TRUE(d.ResultText().startsWith(QString::fromLatin1(b.says))) << d.ResultText().toStdString();
        }
    }, QDialog::Rejected));
    // Runs the command that opens the dialog; the queued answer runs inside it.
    Window().ExecuteCommand(Command::InboundTestPacket);
    EXPECT_TRUE(ran);
}

// Compare Meaning takes its two files from the queued file answers, in queue order. When the lists
// differ it writes the report, which must match ovexctl diff's output for the same pair byte for
// byte. The test expects exit code 1 from the tool for this differing pair. The environment
// variable is set only for this test's scope.
TEST_F(ExactEditorTest, CompareMeaningWritesTheReportOfOvexctlDiffOrSaysEquivalent)
{
    ScopedEnv noOpen("OVEX_NO_OPEN", "1");
    const QString a = Save("a.acl", kBlocked);
    std::vector<Spec> changed = kBlocked;
    changed[4].action = kActionPermit;   // udp to 10.0.0.0/24 now passes
    const QString b = Save("b.acl", changed);
    mUi->QueueFile(a);
    mUi->QueueFile(b);
    Main().findChild<QAction*>(QStringLiteral("action%1").arg(int(Command::CompareMeaning)))->trigger();
    // The report is read from the fixture's directory under kDifferenceReportName.
    const QByteArray report = ReadFile(kDifferenceReportName);
    ASSERT_FALSE(report.isEmpty());
    QProcess ovexctl;
    ovexctl.start(QStringLiteral(OVEX_OVEXCTL_PATH), {QStringLiteral("diff"), a, b, QStringLiteral("-o"), Path("expected.htm")});
    ASSERT_TRUE(ovexctl.waitForFinished(60000));
    EXPECT_EQ(ovexctl.exitCode(), 1);
    EXPECT_EQ(report, ReadFile("expected.htm"));
    // Writing a report raises no message box.
    EXPECT_TRUE(Boxes().empty());

    // An equivalent rewrite: the lines no packet reaches dropped.
    ASSERT_TRUE(QFile::remove(Path(kDifferenceReportName)));
    std::vector<Spec> same = kBlocked;
    same.erase(same.begin() + 7);   // line 8 decides nothing
    same.erase(same.begin() + 2);   // nor does line 3
    const QString c = Save("c.acl", same);
    mUi->QueueFile(a);
    mUi->QueueFile(c);
    Window().ExecuteCommand(Command::CompareMeaning);
    // Equivalent lists give exactly one box, whose caption and text are joined by "|", and write
    // no report.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes().back(), QStringLiteral("Lists Are Equivalent|The lists treat every packet the same way."));
    EXPECT_FALSE(QFile::exists(Path(kDifferenceReportName)));

    // A file that is not a list is an error, and no report.
    WriteFile("junk.acl", "not a list");
    // The junk file is the second file; the comparison ends with an error box, and no report is
    // written.
    mUi->QueueFile(a);
    mUi->QueueFile(Path("junk.acl"));
    Window().ExecuteCommand(Command::CompareMeaning);
    EXPECT_EQ(Boxes().back(), QStringLiteral("Error|Error #43: The file is corrupt or is the wrong format\nError comparing files"));
    EXPECT_FALSE(QFile::exists(Path(kDifferenceReportName)));
}
