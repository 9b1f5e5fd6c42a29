/*
 * Unit tests for the OvexRouter record. They check how its setters cut and trim texts, the device
 * kind table, and the credential override against operator credentials. They also cover the tree
 * links (insert, unlink, move, walk and destroy) and the bounded device log with its absolute
 * positions. The log view tests install a global view with SetLogView and must remove it before
 * the view is destroyed. They check that only the shown record echoes, including under concurrent
 * appends and with position-ordered delivery. ProgramPathTest saves and restores OVEX_HOME around
 * tests that resolve the data folder from SetProgramFolder, the environment and the executable's
 * folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/ovexrouter.h"
#include "devices/programpath.h"

namespace {

// Checks every link of a subtree against its neighbours; reports the first broken one.
::testing::AssertionResult LinksConsistent(const OvexRouter& record)
{
    // NextInSubtree walks from record through its whole subtree, and every record on the way has
    // its own children checked.
    for (const OvexRouter* r = &record; r; r = record.NextInSubtree(r)) {
        size_t count = 0;
        const OvexRouter* previous = nullptr;
        for (const OvexRouter* c = r->FirstChild(); c; c = c->NextSibling()) {
            if (c->Parent() != r)
                return ::testing::AssertionFailure() << "child with a wrong parent under " << r->Description();
            // Each child's back link must name the child visited just before it, or nullptr for
            // the first.
            if (c->PrevSibling() != previous)
                return ::testing::AssertionFailure() << "wrong previous sibling of " << c->Description();
            previous = c;
            ++count;
        }
        // After the loop, previous is the last child visited, or nullptr when there were none, so
        // LastChild must match it in both cases.
        if (previous != r->LastChild())
            return ::testing::AssertionFailure() << "wrong last child of " << r->Description();
        if (count != r->ChildCount())
            return ::testing::AssertionFailure() << "child count " << r->ChildCount() << " but " << count
                                                 << " children under " << r->Description();
    }
    return ::testing::AssertionSuccess();
}

// The descriptions of a record's children, joined with commas.
std::string ChildNames(const OvexRouter& record)
{
    std::string names;
    for (const OvexRouter* c = record.FirstChild(); c; c = c->NextSibling()) {
        // A comma goes only between names, so one child gives "a" and none gives "".
        if (!names.empty())
            names += ',';
        names += c->Description();
    }
    return names;
}

OvexRouter* AddNamed(OvexRouter& parent, const char* name)
{
    // AddNewChild appends at the end, which is why "a" and then "c" come out in that order.
    OvexRouter* child = parent.AddNewChild();
    child->SetDescription(name);
    return child;
}

TEST(OvexRouterRecord, NewRecordIsAnEmptyJunctionWithOverrideOnAndKindZero)
{
    OvexRouter record;
    EXPECT_EQ(record.Description(), "");
    EXPECT_TRUE(record.IsJunction());
    EXPECT_TRUE(record.OverrideLogin());
    EXPECT_EQ(record.Address(), "");
    EXPECT_EQ(record.Login(), "");
    EXPECT_EQ(record.Password(), "");
    EXPECT_EQ(record.EnablePassword(), "");
    EXPECT_EQ(record.Kind(), kDeviceCiscoIosTelnet);
    EXPECT_EQ(record.Interfaces(), "");
    // A new record starts with Reserved at 1000000, and Kind reads as kDeviceCiscoIosTelnet.
    EXPECT_EQ(record.Reserved(), 1000000u);
    EXPECT_EQ(record.Parent(), nullptr);
    EXPECT_EQ(record.ChildCount(), 0u);
    EXPECT_EQ(record.FirstChild(), nullptr);
    EXPECT_EQ(record.LogLength(), 0u);
    EXPECT_EQ(record.LogText(), "");
}

TEST(OvexRouterRecord, TextsAreCutAndTrimmedAsEachFieldRequires)
{
    const std::string long200(200, 'x');
    struct Case {
        const char* field;
        std::string input;
        std::string stored;
    };
    // Descriptions, addresses and logins are cut to 119 bytes. Descriptions keep their spaces,
    // turn line breaks into spaces and stop at a NUL. Addresses and interfaces are trimmed at both
    // ends: three spaces plus 200 x's give 119 x's. Passwords keep line breaks, and enable
    // passwords stop at a NUL.
    const std::vector<Case> cases = {
        {"description", long200, std::string(119, 'x')},
        {"description", "  core  ", "  core  "},
        {"description", "two\nlines\r", "two lines "},
        {"description", std::string("be\0fore", 7), "be"},
        {"address", " \t10.1.1.1 \r\n", "10.1.1.1"},
        {"address", "   " + long200, std::string(119, 'x')},
        {"address", std::string(118, 'y') + "  z", std::string(118, 'y')},
        {"interfaces", "  Ethernet0, Serial0/1 ,Vlan10\t", "Ethernet0, Serial0/1 ,Vlan10"},
        {"login", " admin ", " admin "},
        {"login", long200, std::string(119, 'x')},
        {"password", "pa\nss", "pa\nss"},
        {"enable", std::string("en\0able", 7), "en"},
    };
    for (const Case& c : cases) {
        OvexRouter r;
        std::string field = c.field;
        // The getters return references, so the address of the stored field can be taken and
        // compared after the setter.
        const std::string* stored = nullptr;
        if (field == "description") {
            r.SetDescription(c.input);
            stored = &r.Description();
        } else if (field == "address") {
            r.SetAddress(c.input);
            stored = &r.Address();
        } else if (field == "interfaces") {
            r.SetInterfaces(c.input);
            stored = &r.Interfaces();
        } else if (field == "login") {
            r.SetLogin(c.input);
            stored = &r.Login();
        } else if (field == "password") {
            r.SetPassword(c.input);
            stored = &r.Password();
        } else {
            r.SetEnablePassword(c.input);
            stored = &r.EnablePassword();
        }
        EXPECT_EQ(*stored, c.stored) << field << " from \"" << c.input << "\"";
    }
}

TEST(OvexRouterRecord, CutNeverSplitsAUtf8Character)
{
    // 118 ASCII bytes then a two-byte character: byte 119 would be its first half.
    OvexRouter r;
    // 118 plus 2 bytes is 120, over the 119-byte limit. The whole character is dropped rather than
    // leaving its first byte.
    r.SetDescription(std::string(118, 'a') + "\xc3\xa9" + "tail");
    EXPECT_EQ(r.Description(), std::string(118, 'a'));
    // Ending exactly on the boundary keeps the character.
    r.SetDescription(std::string(117, 'a') + "\xc3\xa9" + "tail");
    EXPECT_EQ(r.Description(), std::string(117, 'a') + "\xc3\xa9");
    // A three-byte character straddling the cut.
    r.SetDescription(std::string(117, 'a') + "\xe2\x82\xac");
    EXPECT_EQ(r.Description(), std::string(117, 'a'));
    // Bytes that are not UTF-8 are cut plainly.
    r.SetDescription(std::string(130, '\xa3'));
    EXPECT_EQ(r.Description(), std::string(119, '\xa3'));
}

TEST(OvexRouterRecord, KindOutsideTheTableLeavesTheKindUnchanged)
{
    OvexRouter r;
    r.SetKind(kDevicePixSsh);
    EXPECT_EQ(r.Kind(), kDevicePixSsh);
    // Kinds 0 to 6 are in the table, so 7 is the first value outside it. Each rejected value
    // leaves the PIX SSH kind in place.
    for (uint32_t bad : {7u, 9u, 1000000u, 0xFFFFFFFFu}) {
        r.SetKind(bad);
        EXPECT_EQ(r.Kind(), kDevicePixSsh) << bad;
    }
}

TEST(OvexRouterRecord, KindTableGivesLabelDriverTransportAndIcon)
{
    struct Row {
        uint32_t kind;
        const char* label;
        DeviceFamily family;
        bool ssh;
        int icon;
    };
    const Row rows[] = {
        {0, "Cisco IOS - telnet", DeviceFamily::CiscoIos, false, 1},
        {1, "Juniper - ssh", DeviceFamily::Juniper, true, 3},
        {2, "Cisco IOS - ssh", DeviceFamily::CiscoIos, true, 1},
        {3, "Cisco PIX - telnet", DeviceFamily::Pix, false, 2},
        {4, "Cisco PIX - ssh", DeviceFamily::Pix, true, 2},
        {5, "Netscreen - telnet", DeviceFamily::Netscreen, false, 4},
        {6, "Netscreen - ssh", DeviceFamily::Netscreen, true, 4},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(DeviceKindLabel(row.kind), row.label);
        OvexRouter r;
        r.SetJunction(false);
        r.SetKind(row.kind);
        EXPECT_EQ(r.Family(), row.family) << row.label;
        EXPECT_EQ(r.UsesSsh(), row.ssh) << row.label;
        EXPECT_EQ(r.IconIndex(), row.icon) << row.label;
        r.SetJunction(true);
        // A junction always gets icon 0, whatever its kind.
        EXPECT_EQ(r.IconIndex(), 0) << row.label;
    }
    EXPECT_EQ(DeviceKindLabel(7), nullptr);
    EXPECT_FALSE(IsValidDeviceKind(7));
}

TEST(OvexRouterRecord, OverrideOffEmptiesOwnCredentialsAndUsesTheOperators)
{
    OvexRouter r;
    r.SetJunction(false);
    r.SetLogin("own");
    r.SetPassword("ownpw");
    r.SetEnablePassword("ownen");

    OvexCredentials op;
    op.mLogin = "oper";
    op.mPassword = "operpw";   // no enable password: nobody gave one
    EXPECT_EQ(r.LoginFor(op), "own");
    EXPECT_EQ(r.PasswordFor(op), "ownpw");
    EXPECT_EQ(r.EnablePasswordFor(op), "ownen");

    // Turning override off empties the stored texts, and LoginFor and the others then fall back to
    // the operator's values. An operator password that was never set reads as "".
    r.SetOverrideLogin(false);
    EXPECT_EQ(r.Login(), "");
    EXPECT_EQ(r.Password(), "");
    EXPECT_EQ(r.EnablePassword(), "");
    EXPECT_EQ(r.LoginFor(op), "oper");
    EXPECT_EQ(r.PasswordFor(op), "operpw");
    EXPECT_EQ(r.EnablePasswordFor(op), "");

    // Turning it back on does not bring the old texts back.
    r.SetOverrideLogin(true);
    // With override on again, the record's own texts are used, and they are now empty.
    EXPECT_EQ(r.LoginFor(op), "");

    // Clear resets both optionals to empty rather than to empty strings.
    op.Clear();
    EXPECT_FALSE(op.mLogin.has_value());
    EXPECT_FALSE(op.mPassword.has_value());
}

TEST(OvexRouterRecord, TreeLabelShowsTheAddressOfDevicesOnly)
{
    OvexRouter r;
    r.SetDescription("Branch");
    r.SetAddress("192.0.2.1");
    // A junction shows only its description, while a device shows "description : address".
    EXPECT_EQ(r.TreeLabel(), "Branch");
    r.SetJunction(false);
    EXPECT_EQ(r.TreeLabel(), "Branch : 192.0.2.1");
}

// ---- tree links ----

TEST(OvexRouterTree, ChildrenKeepTheirOrderAndLinks)
{
    OvexRouter root;
    OvexRouter* a = AddNamed(root, "a");
    OvexRouter* c = AddNamed(root, "c");
    // InsertChild places the new child after the given sibling, so b goes between a and c.
    OvexRouter* b = root.InsertChild(std::make_unique<OvexRouter>(), a);
    b->SetDescription("b");
    // A null sibling inserts at the front.
    OvexRouter* first = root.InsertChild(std::make_unique<OvexRouter>(), nullptr);
    first->SetDescription("first");
    EXPECT_EQ(ChildNames(root), "first,a,b,c");
    EXPECT_TRUE(LinksConsistent(root));
    EXPECT_EQ(root.ChildAt(0), first);
    EXPECT_EQ(root.ChildAt(3), c);
    EXPECT_EQ(root.ChildAt(4), nullptr);
    EXPECT_EQ(root.LastChild(), c);

    // UnlinkChild hands ownership back to the caller and clears the child's parent link.
    std::unique_ptr<OvexRouter> taken = root.UnlinkChild(b);
    ASSERT_EQ(taken.get(), b);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(ChildNames(root), "first,a,c");
    EXPECT_TRUE(LinksConsistent(root));
    // Not a child (any more): nothing happens.
    EXPECT_EQ(root.UnlinkChild(b), nullptr);
    EXPECT_EQ(root.UnlinkChild(nullptr), nullptr);

    // Unlinking the first and the last child.
    root.UnlinkChild(first).reset();
    root.UnlinkChild(c).reset();
    EXPECT_EQ(ChildNames(root), "a");
    EXPECT_EQ(root.FirstChild(), a);
    EXPECT_EQ(root.LastChild(), a);
    EXPECT_TRUE(LinksConsistent(root));
}

TEST(OvexRouterTree, DestroyingARecordLeavesItsParentConsistent)
{
    OvexRouter root;
    AddNamed(root, "a");
    OvexRouter* b = AddNamed(root, "b");
    AddNamed(*AddNamed(*b, "b1"), "b1x");
    AddNamed(root, "c");
    // Deleting the unlinked b also destroys its descendants b1 and b1x.
    delete root.UnlinkChild(b).release();
    EXPECT_EQ(ChildNames(root), "a,c");
    EXPECT_TRUE(LinksConsistent(root));

    root.DestroyChildren();
    EXPECT_EQ(root.ChildCount(), 0u);
    EXPECT_EQ(root.FirstChild(), nullptr);
    EXPECT_EQ(root.LastChild(), nullptr);
}

TEST(OvexRouterTree, VeryDeepAndVeryWideTreesAreWalkedAndDestroyedWithoutRecursion)
{
    // A chain 200000 deep plus 1000 direct children of the root, so both depth and width are
    // large.
    constexpr size_t kDepth = 200000;
    auto root = std::make_unique<OvexRouter>();
    OvexRouter* r = root.get();
    for (size_t i = 0; i < kDepth; ++i)
        r = r->AddNewChild();
    for (size_t i = 0; i < 1000; ++i)
        root->AddNewChild();
    size_t visited = 0;
    root->ForEachDescendant([&](OvexRouter&) { ++visited; });
    // The walk excludes the root itself, so it counts exactly the records added.
    EXPECT_EQ(visited, kDepth + 1000);
    root.reset();   // would overflow the stack if destruction recursed
}

TEST(OvexRouterTree, ForEachDescendantWalksDepthFirstInOrder)
{
    OvexRouter root;
    OvexRouter* a = AddNamed(root, "a");
    AddNamed(*AddNamed(*a, "a1"), "a1x");
    AddNamed(*a, "a2");
    AddNamed(root, "b");
    std::string order;
    root.ForEachDescendant([&](OvexRouter& r) { order += r.Description() + " "; });
    // Pre-order: each record comes before its children, and children come in sibling order.
    EXPECT_EQ(order, "a a1 a1x a2 b ");
    // A subtree walk stays inside the subtree.
    order.clear();
    a->ForEachDescendant([&](OvexRouter& r) { order += r.Description() + " "; });
    EXPECT_EQ(order, "a1 a1x a2 ");
}

class OvexRouterMove : public ::testing::Test {
protected:
    // root: a(a1, a2(a2x)), b, c
    void SetUp() override
    {
        a = AddNamed(root, "a");
        a1 = AddNamed(*a, "a1");
        a2 = AddNamed(*a, "a2");
        a2x = AddNamed(*a2, "a2x");
        b = AddNamed(root, "b");
        c = AddNamed(root, "c");
    }
    std::string Shape() const
    {
        std::string shape;
        root.ForEachDescendant([&](OvexRouter& r) {
            // Every walked record has a parent, so the dereference is valid. The root's empty
            // description makes top-level records show as "/a".
            shape += r.Parent()->Description() + "/" + r.Description() + " ";
        });
        return shape;
    }

    OvexRouter root;
    OvexRouter *a, *a1, *a2, *a2x, *b, *c;
};

TEST_F(OvexRouterMove, MovesRecordsWithTheirSubtreeToTheChosenPlace)
{
    // Place::First moves c in front of its current first sibling under the same parent.
    EXPECT_TRUE(c->MoveTo(&root, OvexRouter::Place::First));
    EXPECT_EQ(ChildNames(root), "c,a,b");
    // a2 leaves a and takes its child a2x along, landing right after c.
    EXPECT_TRUE(a2->MoveTo(&root, OvexRouter::Place::After, c));
    EXPECT_EQ(ChildNames(root), "c,a2,a,b");
    EXPECT_EQ(ChildNames(*a), "a1");
    EXPECT_EQ(ChildNames(*a2), "a2x");
    // Place::Last makes c the last child of b.
    EXPECT_TRUE(c->MoveTo(b, OvexRouter::Place::Last));
    EXPECT_EQ(Shape(), "/a2 a2/a2x /a a/a1 /b b/c ");
    // Within the same parent, behind a later sibling.
    EXPECT_TRUE(a2->MoveTo(&root, OvexRouter::Place::After, b));
    EXPECT_EQ(ChildNames(root), "a,b,a2");
    // Behind itself: stays where it is.
    EXPECT_TRUE(a->MoveTo(&root, OvexRouter::Place::After, a));
    EXPECT_EQ(ChildNames(root), "a,b,a2");
    EXPECT_TRUE(LinksConsistent(root));
}

TEST_F(OvexRouterMove, RefusesMovesThatWouldBreakTheTree)
{
    // Every refused move must return false and leave the shape exactly as it was.
    const std::string before = Shape();
    EXPECT_FALSE(a->MoveTo(a, OvexRouter::Place::Last));           // onto itself
    EXPECT_FALSE(a->MoveTo(a2x, OvexRouter::Place::First));        // into its own subtree
    EXPECT_FALSE(root.MoveTo(b, OvexRouter::Place::Last));         // the root has no parent
    EXPECT_FALSE(b->MoveTo(&root, OvexRouter::Place::After, a1));  // a1 is not a child of root
    // Place::After with no sibling to follow is refused, as is a null parent on the next line.
    EXPECT_FALSE(b->MoveTo(&root, OvexRouter::Place::After, nullptr));
    EXPECT_FALSE(b->MoveTo(nullptr, OvexRouter::Place::Last));
    EXPECT_EQ(Shape(), before);
    EXPECT_TRUE(LinksConsistent(root));
}

// ---- device log ----

TEST(OvexRouterLog, KeepsTheNewestCharactersWithinTheLimit)
{
    OvexRouter r;
    std::string full(OvexRouter::kMaxLogLength, 'o');
    r.AppendLog(full);
    // kMaxLogLength is 65535, and a log filled exactly to it keeps everything.
    EXPECT_EQ(r.LogLength(), 65535u);
    r.AppendLog("0123456789");
    std::string log = r.LogText();
    EXPECT_EQ(log.size(), 65535u);
    EXPECT_EQ(log.substr(log.size() - 10), "0123456789");
    // The ten oldest 'o's were dropped, so the first other character sits at 65525.
    EXPECT_EQ(log.find_first_not_of('o'), 65535u - 10);

    // A text longer than the limit keeps only its own end.
    std::string huge;
    for (int i = 0; i < 70000; ++i)
        huge += static_cast<char>('a' + i % 26);
    r.AppendLog(huge);
    // Only the last 65535 characters of the 70000 remain, and nothing from the earlier 'o' log.
    EXPECT_EQ(r.LogText(), huge.substr(huge.size() - 65535));
    // A zero length, and a null pointer, append nothing.
    r.AppendLog(huge.data(), 0);
    r.AppendLog(nullptr, 5);
    EXPECT_EQ(r.LogLength(), 65535u);
}

TEST(OvexRouterLog, SmallAppendsAccumulateUntilTheLimit)
{
    OvexRouter r;
    r.AppendLog("abc");
    // With an explicit length the embedded NUL is kept, giving 6 characters.
    r.AppendLog(std::string("d\0e", 3));
    EXPECT_EQ(r.LogText(), std::string("abcd\0e", 6));
    EXPECT_EQ(r.LogLength(), 6u);
}

TEST(OvexRouterLog, LogMessagePrefixesErrorsAndWarnings)
{
    OvexRouter r;
    // LogMessage adds "Error: " or "Warning: ", formats like printf and appends a newline. A
    // message that already ends in one therefore ends with "\n\n".
    r.LogMessage(true, "No router interfaces listed for this device");
    r.LogMessage(false, "%d entries on %s", 12, "Ethernet0");
    r.LogMessage(true, "Network error = %d\n", 111);
    EXPECT_EQ(r.LogText(),
              "Error: No router interfaces listed for this device\n"
              "Warning: 12 entries on Ethernet0\n"
              "Error: Network error = 111\n\n");
}

// A reader that keeps the end of what it read sees every character once, also long after the
// log began to drop its oldest text (ovexctl prints device logs this way).
TEST(OvexRouterLog, PositionsKeepCountingPastTheLimit)
{
    OvexRouter r;
    std::string appended;
    std::string read;
    uint64_t position = 0;
    // Lines are appended until three times the limit has been written, and every seventh line the
    // reader takes what is new.
    for (int i = 0; appended.size() < 3 * OvexRouter::kMaxLogLength; ++i) {
        const std::string line = "line " + std::to_string(i) + "\r\n";
        r.AppendLog(line);
        appended += line;
        if (i % 7 == 0) {
            // LogSince returns the text after an absolute position, with absolute start and end.
            // While the reader keeps up, the start equals the position it asked for.
            const OvexRouterCache::LogSlice slice = r.LogSince(position);
            EXPECT_EQ(slice.mStart, position);
            read += slice.mText;
            position = slice.mEnd;
        }
    }
    read += r.LogSince(position).mText;
    EXPECT_EQ(read, appended);
    EXPECT_EQ(r.LogEnd(), appended.size());
    EXPECT_EQ(r.LogSince(r.LogEnd()).mText, "");

    // A reader that fell behind gets what is still kept and learns where it starts.
    const OvexRouterCache::LogSlice late = r.LogSince(10);
    // A position older than what is kept gets the oldest kept position, which is total written
    // minus the limit.
    EXPECT_EQ(late.mStart, appended.size() - OvexRouter::kMaxLogLength);
    EXPECT_EQ(late.mText, r.LogText());
    // A text longer than the limit counts every character it had.
    const uint64_t before = r.LogEnd();
    r.AppendLog(std::string(OvexRouter::kMaxLogLength + 100, 'x'));
    EXPECT_EQ(r.LogEnd(), before + OvexRouter::kMaxLogLength + 100);
    // The first 100 of those characters were never kept, so reading from before starts 100
    // characters later.
    EXPECT_EQ(r.LogSince(before).mStart, before + 100);
}

// Records every call, as the log window would.
class RecordingView : public OvexLogView {
public:
    // The shown pointer is atomic because records may ask from their own threads while the test
    // switches it.
    bool IsShowing(const OvexRouter* record) const override { return record == shown.load(); }
    void Append(std::string_view text) override
    {
        // Workers append concurrently in one test, so the window text is guarded.
        std::lock_guard lock(mutex);
        window += text;
    }
    void Replace(std::string_view text) override
    {
        std::lock_guard lock(mutex);
        window = text;
    }
    std::string Window()
    {
        std::lock_guard lock(mutex);
        return window;
    }

    std::atomic<const OvexRouter*> shown{nullptr};
    std::mutex mutex;
    std::string window;
};

class OvexRouterLogView : public ::testing::Test {
protected:
    // The view is process-wide, so it is removed in TearDown before this fixture's view is
    // destroyed.
    void SetUp() override { SetLogView(&view); }
    void TearDown() override { SetLogView(nullptr); }
    RecordingView view;
};

TEST_F(OvexRouterLogView, OnlyTheShownRecordEchoesToTheWindow)
{
    OvexRouter a, b;
    view.shown = &a;
    EXPECT_TRUE(a.IsShown());
    EXPECT_FALSE(b.IsShown());
    a.AppendLog("to a\n");
    b.AppendLog("to b\n");
    EXPECT_EQ(view.Window(), "to a\n");

    // Selecting b shows b's whole log, then b's new text follows it.
    view.shown = &b;
    // ShowLog replaces the window with b's whole log, and b's later appends then follow it.
    b.ShowLog();
    b.LogMessage(false, "more");
    a.AppendLog("hidden\n");
    // a's "hidden" is not echoed once b is shown, but it is still kept in a's own log.
    EXPECT_EQ(view.Window(), "to b\nWarning: more\n");
    EXPECT_EQ(a.LogText(), "to a\nhidden\n");
}

// True when every line after the first line break is a whole worker line.
bool WholeLines(const std::string& log)
{
    // 29 bytes: a single-digit worker and a five-digit line number always give lines of the same
    // length.
    static const size_t kLength = std::string("Warning: worker 0 line 00000\n").size();
    size_t first = log.find('\n');
    if (first == std::string::npos)
        return log.size() < kLength;
    // The text before the first break may be a line cut at its front by the limit, so it is
    // skipped.
    std::string_view rest = std::string_view(log).substr(first + 1);
    if (rest.size() % kLength != 0)
        return false;
    for (size_t pos = 0; pos < rest.size(); pos += kLength) {
        std::string_view line = rest.substr(pos, kLength);
        // Byte 16 is the worker digit, so the fixed parts are checked on either side of it.
        if (line.substr(0, 16) != "Warning: worker " || line.back() != '\n' ||
            line.substr(17, 6) != " line ")
            return false;
    }
    return true;
}

TEST_F(OvexRouterLogView, WorkersAppendWhileTheWindowReadsAndSwitches)
{
    // Several workers write whole lines while the window thread takes copies and re-selects the
    // record. Every copy must be made of whole lines (the oldest may be cut by the limit) and the
    // window must end up showing the log.
    OvexRouter r;
    view.shown = &r;
    // 4 workers times 100000 lines of 29 bytes is about 11.6 million bytes, far past the limit.
    constexpr int kWorkers = 4;
    constexpr int kLines = 100000;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&r, w] {
            char line[64];
            for (int i = 0; i < kLines; ++i) {
                int n = std::snprintf(line, sizeof line, "Warning: worker %d line %05d\n", w, i % 100000);
                r.AppendLog(line, static_cast<size_t>(n));
            }
        });
    }
    size_t copies = 0;
    size_t bad = 0;
    std::thread reader([&] {
        while (!stop) {
            std::string copy = r.LogText();
            ++copies;
            // A copy over the limit, or with a line torn in the middle, would show that an append
            // was seen half done.
            if (copy.size() > OvexRouter::kMaxLogLength || !WholeLines(copy))
                ++bad;
            // Every eighth copy re-selects the record, so replaces race with the workers' appends.
            if (copies % 8 == 0)
                r.ShowLog();
        }
    });
    for (auto& t : workers)
        t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0u) << "of " << copies << " copies";
    std::string log = r.LogText();
    // After that much text the log is exactly full.
    EXPECT_EQ(log.size(), OvexRouter::kMaxLogLength);
    EXPECT_TRUE(WholeLines(log));
    // The window ends with the log (it has no limit of its own here).
    std::string window = view.Window();
    ASSERT_GE(window.size(), log.size());
    // Replaces and appends must not reorder the tail: the window's end must equal the log.
    EXPECT_EQ(window.substr(window.size() - log.size()), log);
}

// A window that gets appends posted from workers and a whole log from its own thread, and applies
// them by their positions as the view's comment describes.
class PositionedWindow {
public:
    void Replace(std::string_view text, uint64_t end)
    {
        // The window remembers the absolute log position its text ends at.
        mText = text;
        mEnd = end;
    }
    // False when text went missing (the window would ask for ShowLog).
    bool Append(std::string_view text, uint64_t after)
    {
        // The text starts after what the window holds, so something between them was missed.
        if (after > mEnd)
            return false;
        // Counts the characters of this text the window already shows. For example, with mEnd 10,
        // after 6 and text "abcdef", shown is 4, so "ef" is added and mEnd becomes 12. When shown
        // covers the whole text, nothing is added.
        const uint64_t shown = mEnd - after;
        if (shown < text.size()) {
            mText += text.substr(size_t(shown));
            mEnd = after + text.size();
        }
        return true;
    }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
    uint64_t mEnd = 0;
};

// Records the ordered calls as a window thread would receive them: appends posted (delivered
// later), replaces from ShowLog on the window thread itself (at once).
class PostingView : public OvexLogView {
public:
    bool IsShowing(const OvexRouter*) const override { return true; }
    // These fail the test if the record calls the unordered forms on this view.
    void Append(std::string_view) override { ADD_FAILURE() << "the ordered form is called"; }
    void Replace(std::string_view) override { ADD_FAILURE() << "the ordered form is called"; }
    void AppendAt(const OvexRouter* record, std::string_view text, uint64_t after) override
    {
        EXPECT_EQ(record, mRecord);
        // Appends are only queued here, as posting to another thread would do.
        mPosted.emplace_back(std::string(text), after);
    }
    void ReplaceAt(const OvexRouter* record, std::string_view text, uint64_t end) override
    {
        EXPECT_EQ(record, mRecord);
        // Replaces are applied at once, since they arrive on the window's own thread.
        mWindow.Replace(text, end);
    }
    // The window thread gets round to its posted appends.
    bool Deliver()
    {
        bool whole = true;
        for (const auto& [text, after] : mPosted)
            whole = mWindow.Append(text, after) && whole;
        mPosted.clear();
        return whole;
    }

    const OvexRouter* mRecord = nullptr;
    std::vector<std::pair<std::string, uint64_t>> mPosted;
    PositionedWindow mWindow;
};

TEST(OvexRouterLogOrder, AppendsPostedBeforeAReplaceAreNotShownTwice)
{
    PostingView view;
    OvexRouter r;
    view.mRecord = &r;
    SetLogView(&view);
    r.AppendLog("one\n");
    r.AppendLog("two\n");
    // The operator selects the record before the posted appends arrived.
    r.ShowLog();
    r.AppendLog("three\n");
    EXPECT_TRUE(view.Deliver());
    EXPECT_EQ(view.mWindow.Text(), "one\ntwo\nthree\n");
    EXPECT_EQ(view.mWindow.Text(), r.LogText());

    // Past the limit the window follows the log's own end.
    for (int i = 0; i < 20000; ++i)
        r.AppendLog("line " + std::to_string(i) + "\n");
    EXPECT_TRUE(view.Deliver());
    r.ShowLog();
    EXPECT_EQ(view.mWindow.Text(), r.LogText());
    // The view is a local, so it is removed before it goes out of scope.
    SetLogView(nullptr);
}

// ---- program folder ----

class ProgramPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("OVEX_HOME");
        // OVEX_HOME is remembered, including whether it was set at all, so that TearDown can
        // restore it exactly.
        saved = home ? std::optional<std::string>(home) : std::nullopt;
    }
    void TearDown() override
    {
        if (saved)
            ::setenv("OVEX_HOME", saved->c_str(), 1);
        else
            ::unsetenv("OVEX_HOME");
    }
    std::optional<std::string> saved;
};

TEST_F(ProgramPathTest, NamesFilesInTheDataFolder)
{
    namespace fs = std::filesystem;
    // Uses the OVEX_HOME the test started with when it is non-empty, and otherwise a folder in the
    // build tree.
    fs::path base = saved && !saved->empty() ? fs::path(*saved) : fs::path(OVEX_BINARY_DIR) / "tests" / "home_devices";
    std::filesystem::path folder = base / "programpath";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::setenv("OVEX_HOME", (folder.string() + "/").c_str(), 1);
    EXPECT_EQ(ProgramFolder(), folder.string());
    EXPECT_EQ(ProgramPath("router.ini"), folder.string() + "/router.ini");
    // With true, the path is given only when a file of that name exists there, so nothing comes
    // back before the file is created.
    EXPECT_EQ(ProgramPath("termbridge", true), std::nullopt);
    std::FILE* f = std::fopen((folder / "termbridge").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(ProgramPath("termbridge", true), folder.string() + "/termbridge");
    std::filesystem::create_directories(folder / "adir");
    EXPECT_EQ(ProgramPath("adir", true), std::nullopt);   // a folder is not a file
    std::filesystem::remove_all(folder);

    // Unset or empty: the folder of this executable.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    ::setenv("OVEX_HOME", "", 1);
    EXPECT_EQ(ProgramFolder(), exe);
    ::unsetenv("OVEX_HOME");
    EXPECT_EQ(ProgramPath("deploy_log.txt"), exe + "/deploy_log.txt");
}

TEST_F(ProgramPathTest, TheFolderSetAtStartUpComesBeforeTheEnvironment)
{
    ::setenv("OVEX_HOME", "/from/the/environment", 1);
    // A folder set at start-up wins over OVEX_HOME and loses its trailing slash. Setting ""
    // removes it again, and the environment applies.
    SetProgramFolder("/set/at/start-up/");
    EXPECT_EQ(ProgramFolder(), "/set/at/start-up");
    EXPECT_EQ(ProgramPath("history0"), "/set/at/start-up/history0");
    SetProgramFolder("");
    EXPECT_EQ(ProgramFolder(), "/from/the/environment");
}

}
