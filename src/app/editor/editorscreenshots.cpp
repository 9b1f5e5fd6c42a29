/*
 * Drives the access-list window and its dialogs through a fixed scene and saves each one as a PNG
 * in the given folder. It loads a sample inbound list, waits for the pane's analysis, and opens
 * the entry, merge-options and conflict dialogs on its rules. It then loads a second list, waits
 * for both analyses, and shows the entry dialog and Test Packet on it. Every picture is attempted,
 * and the result is true only if all of them were saved.
 */
#include "editor/editorscreenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editor/conflictdialog.h"
#include "editor/entrydialog.h"
#include "editor/mergeoptionsdialog.h"
#include "editor/testpacketdialog.h"
#include "editorhost.h"
#include "model/aclentry.h"
#include "ovexapp.h"

namespace {

bool Save(QWidget& widget, const QString& folder, const char* name)
{
    widget.show();
    widget.raise();
    // Several event passes let layout and painting settle before the widget is grabbed.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Builds one IPv4 rule with a target port range and a note; the source ports stay as a new entry
// has them.
std::unique_ptr<ACLEntry> Rule(uint32_t action, uint8_t protocol, uint32_t source, int sourceBits, uint32_t target,
                               int targetBits, uint32_t low, uint32_t high, const char* note)
{
    auto e = std::make_unique<ACLEntry>();
    e->mAction = action;
    e->mProtocol = protocol;
    e->SetSourceIPv4(source, sourceBits);
    e->SetTargetIPv4(target, targetBits);
    e->mTargetPort1 = low;
    e->mTargetPort2 = high;
    e->SetNotes(note);
    return e;
}

}  // namespace

bool WriteEditorScreenshots(OvexApp& app, const QString& folder)
{
    auto* window = static_cast<AccessWindow*>(app.Editor()->Window());
    AccessListPane& in = window->PaneOf(Pane::Inbound);
    ACLList list;
    list.Append(Rule(kActionPermit, 6, 0, 0, 0xC000020A, 32, 80, 80, "web server"));
    list.Append(Rule(kActionPermit, 6, 0, 0, 0xC000020B, 32, 25, 25, "mail relay"));
    list.Append(Rule(kActionRatelimit, 17, 0x0A000000, 8, 0, 0, 53, 53, "DNS from the LAN"));
    list.Append(Rule(kActionDeny, 6, 0x0A010000, 16, 0xC0000200, 24, 0, 65535, "branch office to the DMZ"));
    list.Append(Rule(kActionPermit, 6, 0, 0, 0xC0000A0A, 32, 80, 80, "same as line 1 target"));
    list.Append(Rule(kActionDeny, 6, 0, 0, 0xC0000200, 24, 80, 80, "web to the DMZ"));
    list.Append(Rule(kActionPermit, 6, 0, 0, 0xC0000200, 24, 80, 80, "shadowed by line 6"));
    list.Append(Rule(kActionPermit, 6, 0, 0, 0xC000020A, 32, 80, 80, "repeats line 1"));
    list.Append(Rule(kActionDeny, 0, 0, 0, 0, 0, 0, 65535, "everything else"));
    in.LoadEntries(list, QStringLiteral("Loading access list"), false);
    window->SetDeployChecks(true, false);
    window->resize(1000, 620);
    window->move(60, 60);
    QElapsedTimer timer;
    timer.start();
    // The wait is capped at five seconds; if analysis is still pending then, the picture is taken
    // anyway.
    while (in.AnalysisPending() && timer.elapsed() < 5000) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    // Each later save is called before the && with ok, so one failed picture does not skip the
    // ones after it.
    bool ok = Save(*window, folder, "editor-window");

    // The entries are renumbered before they are taken by position for the dialogs.
    in.List().Renumber();
    // The entry dialog takes its starting values from DialogEntry, so it is set before the dialog
    // is built.
    EntryDialog::DialogEntry() = *in.List().EntryAt(5);
    EntryDialog entry(app, EntryDialog::Mode::Edit, &in.List(), in.List().EntryAt(5), window);
    ok = Save(entry, folder, "entry-dialog") && ok;
    entry.hide();

    MergeOptionsDialog options(app, MergeFlags{}, true, false, {}, window);
    ok = Save(options, folder, "merge-options") && ok;
    options.hide();

    // The proposal is a copy, since the conflict dialog edits it in place.
    ACLEntry proposed(*in.List().EntryAt(6));
    ConflictDialog conflict(app, *in.List().EntryAt(5), *in.List().EntryAt(6), proposed, window);
    ok = Save(conflict, folder, "merge-conflict") && ok;
    conflict.hide();

    // The exact findings: rows only several earlier rows together take, and Test Packet.
    in.Discard();
    ACLList exact;
    exact.Append(Rule(kActionPermit, 6, 0, 0, 0xC0000200, 25, 0, 65535, "DMZ lower half"));
    exact.Append(Rule(kActionPermit, 6, 0, 0, 0xC0000280, 25, 0, 65535, "DMZ upper half"));
    exact.Append(Rule(kActionPermit, 6, 0x0A000000, 8, 0xC0000200, 24, 443, 443, "LAN to the DMZ web servers"));
    exact.Append(Rule(kActionDeny, 17, 0, 0, 0xC0000200, 25, 0, 65535, "no UDP to the lower half"));
    exact.Append(Rule(kActionPermit, 17, 0, 0, 0xC0000280, 25, 53, 53, "DNS in the upper half"));
    exact.Append(Rule(kActionPermit, 17, 0, 0, 0xC0000200, 24, 53, 53, "DNS to the DMZ"));
    exact.Append(Rule(kActionDeny, 0, 0, 0, 0, 0, 0, 65535, "everything else"));
    in.LoadEntries(exact, QStringLiteral("Loading access list"), false);
    timer.restart();
    // The exact analysis can take longer, so this wait allows up to thirty seconds for both
    // analyses to finish.
    while ((in.AnalysisPending() || in.ExactAnalysisPending()) && timer.elapsed() < 30000) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    ok = Save(*window, folder, "editor-exact-findings") && ok;
    in.List().Renumber();
    EntryDialog::DialogEntry() = *in.List().EntryAt(5);
    EntryDialog blocked(app, EntryDialog::Mode::Edit, &in.List(), in.List().EntryAt(5), window);
    ok = Save(blocked, folder, "entry-dialog-exact") && ok;
    blocked.hide();

    TestPacketDialog test(app, in, window);
    test.findChild<QComboBox*>(QStringLiteral("packetProtocol"))->setCurrentText(QStringLiteral("udp"));
    test.findChild<QLineEdit*>(QStringLiteral("packetSource"))->setText(QStringLiteral("203.0.113.7"));
    test.findChild<QLineEdit*>(QStringLiteral("packetSourcePort"))->setText(QStringLiteral("40000"));
    test.findChild<QLineEdit*>(QStringLiteral("packetTarget"))->setText(QStringLiteral("192.0.2.130"));
    test.findChild<QLineEdit*>(QStringLiteral("packetTargetPort"))->setText(QStringLiteral("53"));
    // Test runs before the pictures, so the dialog shows its result and the window, saved after
    // the dialog is hidden, shows what Test left selected.
    test.Test();
    ok = Save(test, folder, "test-packet") && ok;
    test.hide();
    ok = Save(*window, folder, "test-packet-selection") && ok;
    window->hide();
    return ok;
}
