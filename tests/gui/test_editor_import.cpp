// Import Cisco Configuration over today's dialects: the list choice offers what `ovexctl names`
// finds, with its kind (and zone pair), is read by position, and each side imports what
// `ovexctl import` writes, with "Conversion Errors" whenever ovexctl prints a conversion log.
#include <QApplication>
#include <QComboBox>

#include "editor/conversionerrorsdialog.h"
#include "editor/listchoicedialog.h"
#include "editorfixture.h"

namespace {

// Each case pairs one dialect's configuration text with the list each pane picks; both positions
// index the lines `ovexctl names` prints, in the order it prints them.
struct ImportCase {
    const char* name;
    const char* config;
    int inbound;    // position in the list choice; -1 chooses "Skip"
    // Follows the inbound rule: 0 picks the first name ovexctl prints, and -1 picks the trailing
    // "Skip" item.
    int outbound;
};

// Each text holds at least two lists, because the test asserts two names per file. The ios, asa
// and screenos texts contain "dscp", the undefined group "NOPE" and a "schedule", which the final
// check treats as content that must produce a conversion log. For "ios", inbound 1 takes the
// second printed name and outbound 0 takes the first.
const ImportCase kCases[] = {
    {"ios", R"(hostname edge1
object-group network DNS-SERVERS
 host 192.0.2.53
 192.0.2.128 255.255.255.192
ip access-list extended EDGE
 10 remark web servers
 20 permit tcp any host 192.0.2.10 eq www log
 30 deny   udp any object-group DNS-SERVERS eq 53
 40 deny ip any any dscp ef
ip access-list extended Skip
 10 permit tcp any any eq 22
ipv6 access-list V6-IN
 permit tcp 2001:DB8::/32 any eq 22 sequence 10
 deny ipv6 any host 2001:db8::1 sequence 30
)",
     1, 0},
    {"nx-os", R"(!Command: show running-config
feature interface-vlan
object-group ip address WEB
  10 host 10.1.1.1
  20 10.2.0.0/16
ip access-list EDGE-IN
  statistics per-entry
  10 remark ssh from the lab
  20 permit tcp 10.0.0.5/8 any eq 22
  30 permit tcp addrgroup WEB any eq 80
ipv6 access-list EDGE6
  10 permit ipv6 any any
)",
     0, 1},
    {"asa", R"(: Saved
ASA Version 9.8(1)
!
hostname fw1
name 10.9.9.9 jumphost
interface GigabitEthernet0/0
 nameif outside
 ip address 203.0.113.1 255.255.255.0
!
object network WEB1
 host 10.1.1.10
object-group network SERVERS
 network-object object WEB1
 network-object 10.4.0.0 255.255.255.0
access-list OUTSIDE-IN remark allow web
access-list OUTSIDE-IN extended permit tcp any4 object-group SERVERS eq www
access-list OUTSIDE-IN extended permit tcp host jumphost interface outside eq ssh
access-list OUTSIDE-IN extended permit tcp any object-group NOPE eq 80
access-list MGMT standard permit 10.1.1.0 255.255.255.0
)",
     0, -1},
    {"junos", R"(firewall {
    family inet {
        filter PROTECT-RE {
            term ssh {
                from {
                    source-address {
                        10.0.0.0/8;
                        10.66.0.0/16 except;
                    }
                    protocol tcp;
                    destination-port [ ssh 830 ];
                }
                then accept;
            }
            term rest {
                then {
                    log;
                    reject;
                }
            }
        }
    }
    family inet6 {
        filter V6 {
            term a {
                then accept;
            }
        }
    }
}
)",
     -1, 0},
    {"screenos", R"(set zone "Trust" vrouter "trust-vr"
set address "Trust" "web1" 10.1.1.10 255.255.255.255
set address "Trust" "lan" 10.1.0.0/16 "office"
set address "Untrust" "partner" 198.51.100.0 255.255.255.0
set policy id 1 from "Untrust" to "Trust"  "partner" "web1" "HTTP" permit log count
set policy id 2 name "block" from "Untrust" to "Trust"  "Any" "lan" "ANY" deny
set policy id 3 from "Trust" to "Untrust"  "lan" "Any" "ANY" permit
set policy id 4 from "Untrust" to "Trust" "Any" "Any" "PING" permit schedule "office"
)",
     1, 0},
};

class ImportDialectsTest : public EditorFixture {};

// Every dialect runs through the same window. Before each import, both panes are discarded and the
// scripted interaction is cleared, so one case's queued answers or lists cannot reach the next.
TEST_F(ImportDialectsTest, EveryListOfEveryDialectIsOfferedAndImportedLikeOvexctl)
{
    // A first start without devices opens the Quick Start Wizard from the event loop: let it come
    // (and be cancelled) before the import's own questions are scripted.
    QApplication::processEvents();
    for (const ImportCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Yields, for example, Path("ios") + ".txt". The same stem later names the expected
        // "-in.acl" and "-out.acl" files.
        const QString config = Path(c.name) + QStringLiteral(".txt");
        {
            // The inner block closes the QFile when it ends, so the text is on disk before ovexctl
            // reads it.
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.config);
        }
        // What ovexctl finds: one "NAME\tKIND[\tfrom A to B]" line per list.
        QByteArray namesOut;
        // A non-zero exit stops this case; no names means no labels can be checked.
        ASSERT_EQ(RunOvexctl({QStringLiteral("names"), config}, &namesOut), 0);
        QStringList names, labels;
        // The label mirrors the dialog's format: "NAME\tKIND" becomes "NAME (KIND)", and a third
        // field gives "NAME (KIND, from A to B)".
        for (const QString& line : QString::fromUtf8(namesOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            ASSERT_GE(fields.size(), 2);
            names << fields[0];
            labels << fields[0] + QStringLiteral(" (") + fields[1] +
                          (fields.size() > 2 ? QStringLiteral(", ") + fields[2] : QString()) + QLatin1Char(')');
        }
        // With two or more names, positions 0 and 1 in kCases are always valid indexes into names.
        ASSERT_GE(names.size(), 2);

        // Each side: what ovexctl import writes, and whether it reports a conversion log.
        struct Side {
            // One record per pane. expected is the file ovexctl writes, log is what the import run
            // reports, logged says whether that included conversion lines, shownLog is the text
            // the GUI displayed, and offered is the combo's items.
            AccessListPane* pane;
            int position;
            QString expected;
            bool logged = false;
            QByteArray log;
            QString shownLog;
            QStringList offered;
        } sides[] = {{&In(), c.inbound, {}, false, {}, {}, {}}, {&Out(), c.outbound, {}, false, {}, {}, {}}};
        for (Side& side : sides) {
            // A skipped side gets no ovexctl run and no expected file; its pane must stay empty.
            if (side.position < 0) continue;
            side.expected = Path(c.name) + (side.pane == &In() ? QStringLiteral("-in.acl") : QStringLiteral("-out.acl"));
            const int code = RunOvexctl({QStringLiteral("import"), config, QStringLiteral("--list"), names[side.position],
                                         QStringLiteral("-o"), side.expected},
                                        nullptr, &side.log);
            // Exit code 1 is accepted as well as 0, because the later comparison still reads
            // side.expected; any other code stops the case and prints the output.
            ASSERT_TRUE(code == 0 || code == 1) << side.log.toStdString();
            // ovexctl prints the conversion log, then its own "ovexctl: " lines.
            for (const QByteArray& line : side.log.split('\n'))
                side.logged |= !line.isEmpty() && !line.startsWith("ovexctl: ");
        }

        // Both panes are emptied and earlier answers cleared, so the import starts from the same
        // state in every case.
        In().Discard();
        Out().Discard();
        mUi->Clear();
        // Answers the import's file question with the configuration just written.
        mUi->QueueFile(config);
        // The list choices come in order, each followed by its conversion log when there is one.
        Side* current = nullptr;
        // choices doubles as the index into sides, so the first list choice belongs to the inbound
        // pane and the second to the outbound pane; the import must ask in that order.
        int choices = 0;
        // Four handlers cover two list choices plus up to one conversion-log dialog per side.
        for (int i = 0; i < 4; ++i)
            mUi->QueueDialog([&](QDialog& d, DialogKind) {
                if (auto* choice = dynamic_cast<ListChoiceDialog*>(&d)) {
                    // current stays on this side, so a conversion-log dialog that follows is
                    // credited to the pane whose list was just chosen.
                    current = &sides[choices++];
                    for (int k = 0; k < choice->Combo()->count(); ++k) current->offered << choice->Combo()->itemText(k);
                    // -1 selects the last combo item, which the check below requires to be "Skip".
                    choice->Combo()->setCurrentIndex(current->position < 0 ? choice->Combo()->count() - 1
                                                                           : current->position);
                } else if (auto* errors = dynamic_cast<ConversionErrorsDialog*>(&d)) {
                    EXPECT_EQ(errors->windowTitle(), QStringLiteral("Conversion Errors"));
                    // A log dialog that appears before any list choice has no side and is only
                    // checked for its title.
                    if (current) current->shownLog = errors->Text();
                }
                // Every dialog, choice or log, is answered with Accepted.
                return int(QDialog::Accepted);
            });
        Window().ExecuteCommand(Command::ImportCiscoConfiguration);
        // A skipped side still sees its list choice, so there are always two.
        EXPECT_EQ(choices, 2);
        EXPECT_EQ(mUi->Unanswered(), 0);
        // Streaming back() only happens when the expectation fails, that is, when a box exists.
        EXPECT_TRUE(Boxes().empty()) << Boxes().front().toStdString();

        for (Side& side : sides) {
            // Both panes are offered the same items: every label in printed order, then "Skip".
            EXPECT_EQ(side.offered, labels + QStringList{QStringLiteral("Skip")});
            if (side.position < 0) {
                EXPECT_EQ(side.pane->Count(), 0);
                continue;
            }
            // A conversion log that ovexctl prints is shown too.
            if (side.logged) {
                // Only the presence of a shown log is checked; its text is not compared with
                // ovexctl's output.
                EXPECT_FALSE(side.shownLog.trimmed().isEmpty()) << side.log.toStdString();
            }
            // The queued file answers Save(true)'s name question. The saved file must match
            // ovexctl's output once creation times are removed.
            mUi->QueueFile(Path("gui.acl"));
            ASSERT_TRUE(side.pane->Save(true));
            EXPECT_GT(side.pane->Count(), 0);
            EXPECT_EQ(FileWithoutTimes(Path("gui.acl")), FileWithoutTimes(side.expected));
        }
        // At least one side of every file with a list the model cannot hold showed its log.
        if (QByteArray(c.config).contains("dscp") || QByteArray(c.config).contains("NOPE") ||
            QByteArray(c.config).contains("schedule")) {
            // Each of these three texts contains a construct that the check expects ovexctl to log
            // on at least one imported side.
            EXPECT_TRUE(sides[0].logged || sides[1].logged);
        }
    }
}

// A readable file with no access lists, then a path that does not exist. Each raises one box, and
// neither loads anything.
TEST_F(ImportDialectsTest, AFileWithoutListsOrUnreadableSaysSo)
{
    WriteFile("plain.txt", "hostname r1\ninterface Gi0/0\n ip address 10.0.0.1 255.255.255.0\n");
    mUi->QueueFile(Path("plain.txt"));
    Window().ExecuteCommand(Command::ImportCiscoConfiguration);
    ASSERT_EQ(Boxes().size(), 1u);
    // Boxes are recorded as "caption|text".
    EXPECT_EQ(Boxes().back(), QStringLiteral("Import Cisco Configuration|Unable to find access list in CISCO config file"));

    mUi->QueueFile(Path("missing.txt"));
    Window().ExecuteCommand(Command::ImportCiscoConfiguration);
    ASSERT_EQ(Boxes().size(), 2u);
    // Only the start of the I/O error text is fixed; anything after it may vary.
    EXPECT_TRUE(Boxes().back().startsWith(QStringLiteral("Import Cisco Configuration|Error #9: I/O error"))) << Boxes().back().toStdString();
    // Neither failed import leaves entries in either pane.
    EXPECT_EQ(In().Count(), 0);
    EXPECT_EQ(Out().Count(), 0);
}

}  // namespace
