/*
 * Builds a dry-run description of what a deployment would send to each device record, then formats
 * it as text. PreviewDeployment rejects invalid kinds, outbound lists on a PIX and records without
 * interfaces. It then hands off to one per-family helper, which runs that driver's command builder
 * into DeploySession command lists and adds notes for what only the live device decides. Each
 * helper either fills mNotes and mSessions or sets only mError. DeployPreviewText turns one
 * preview into a heading, notes wrapped by NoteLines and the sessions' commands; the span overload
 * joins the texts of all device records.
 */
#include "devices/deploypreview.h"

#include "devices/ciscosupport.h"
#include "devices/devicekind.h"
#include "devices/junipersupport.h"
#include "devices/netscreensupport.h"
#include "devices/ovexrouter.h"
#include "devices/pixsupport.h"
#include "model/acllist.h"

namespace {

// These become mError, which DeployPreviewText prints after "Nothing is sent to this device: ".
constexpr const char* kNoInterfaces = "No router interfaces listed for this device";
constexpr const char* kUnprepared = "Unable to prepare the access lists for this device";

// Comma-separated names: {"Fa0/0", "Fa0/1"} gives "Fa0/0, Fa0/1", and an empty vector gives "".
std::string JoinNames(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? ", " : "") + names[i];
    return text;
}

// "Note: " and the text, wrapped at blanks to lines of about 100 characters for the viewer.
std::string NoteLines(const std::string& note)
{
    constexpr size_t kWidth = 100;
    const std::string indent = "      ";
    std::string text = "Note:";
    size_t column = text.size();
    size_t start = 0;
    // Each blank ends a word, so two blanks in a row yield an empty word and an extra space; a
    // note of "" gives just "Note:\n".
    while (start < note.size()) {
        size_t end = note.find(' ', start);
        if (end == std::string::npos) end = note.size();
        const std::string_view word = std::string_view(note).substr(start, end - start);
        // The first word always stays on the "Note:" line, because column 5 is not above the
        // 6-character indent, and a word longer than the width is never split. Example: at column
        // 95 a 5-letter word needs 95+1+5 = 101 > 100, so it starts a new line after the indent
        // and column becomes 11.
        if (column > indent.size() && column + 1 + word.size() > kWidth) {
            text += "\n" + indent;
            column = indent.size();
        } else {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        // After the last word, end is note.size(), so start passes the end of the note and the
        // loop stops.
        start = end + 1;
    }
    return text + "\n";
}

// For example, SessionTitle(2, 3, "saving") gives "Session 2 of 3: saving".
std::string SessionTitle(size_t number, size_t count, const std::string& what)
{
    return "Session " + std::to_string(number) + " of " + std::to_string(count) + ": " + what;
}

// Cisco IOS takes two sessions. The renderer's last argument picks the first (true) or second
// (false) half of the swap through temporary lists, with the placeholder names in place of the
// names the driver reads from the device.
void PreviewCisco(DeployPreview& preview, const std::vector<std::string>& interfaces, const ACLList* inbound,
                  const ACLList* outbound)
{
    CiscoListNames names;
    names.mInbound = kPreviewInboundList;
    names.mOutbound = kPreviewOutboundList;
    names.mTempInbound = kPreviewTempInboundList;
    names.mTempOutbound = kPreviewTempOutboundList;
    DeploySession first{SessionTitle(1, 2, "the lists under temporary names, the interfaces bound to them"), {}};
    DeploySession second{SessionTitle(2, 2, "the lists rebuilt under the interfaces' names, the temporary lists removed"),
                         {}};
    // If either half cannot be rendered, only the error is added, so a partial command listing is
    // never shown.
    if (!CiscoSupport::RenderDeployCommands(first.mCommands, interfaces, names, inbound, outbound, true) ||
        !CiscoSupport::RenderDeployCommands(second.mCommands, interfaces, names, inbound, outbound, false)) {
        preview.mError = kUnprepared;
        return;
    }
    preview.mNotes.push_back("Each session first reads the running configuration (show running-config); the "
                             "log-in, enable and paging commands around each session are not shown.");
    std::string namesNote = "List names are picked from that configuration at deploy time:";
    // interfaces.front() exists here because PreviewDeployment rejects non-NetScreen records
    // without interfaces; only the lists actually passed get a clause.
    if (inbound)
        namesNote += std::string(" ") + kPreviewInboundList + " is the list bound inbound to " + interfaces.front() +
                      " now, " + kPreviewTempInboundList + " a free number;";
    if (outbound)
        namesNote += std::string(" ") + kPreviewOutboundList + " is the list bound outbound to " +
                      interfaces.front() + " now, " + kPreviewTempOutboundList + " a free number;";
    namesNote += " a free number stands in for a list the interface does not have (or a standard list).";
    preview.mNotes.push_back(namesNote);
    preview.mNotes.push_back("An interface the device does not have is asked for at deploy time (\"Interface Not "
                             "Found in Router\"); the commands then name the interface chosen.");
    preview.mSessions.push_back(std::move(first));
    preview.mSessions.push_back(std::move(second));
}

// Only the inbound list reaches the PIX renderer. PreviewDeployment has already refused a
// non-empty outbound list, so outbound is null or empty here and only changes the notes.
void PreviewPix(DeployPreview& preview, const std::vector<std::string>& interfaces, const ACLList* inbound,
                const ACLList* outbound)
{
    DeploySession first{SessionTitle(1, 3, "the list under a temporary name, the interfaces bound to it"), {}};
    DeploySession second{SessionTitle(2, 3, "the list rebuilt under the interface's name, the temporary list removed"),
                         {}};
    if (!PixSupport::RenderDeployCommands(first.mCommands, interfaces, kPreviewInboundList, kPreviewTempInboundList,
                                          inbound, true) ||
        !PixSupport::RenderDeployCommands(second.mCommands, interfaces, kPreviewInboundList, kPreviewTempInboundList,
                                          inbound, false)) {
        preview.mError = kUnprepared;
        return;
    }
    preview.mNotes.push_back("Sessions 1 and 2 first read the running configuration (show running-config); the "
                             "log-in, enable, configure terminal and paging commands around each session are not "
                             "shown.");
    if (inbound)
        preview.mNotes.push_back(std::string("List names are picked from that configuration at deploy time: ") +
                                 kPreviewInboundList + " is the list bound inbound to " + interfaces.front() +
                                 " now (a free number when it has none), " + kPreviewTempInboundList +
                                 " a free number.");
    else
        preview.mNotes.push_back("No inbound list is deployed: a PIX binds lists inbound only, so sessions 1 and 2 "
                                 "change nothing.");
    if (outbound)
        preview.mNotes.push_back("The outbound list is empty and is not sent: a PIX binds lists inbound only.");
    preview.mSessions.push_back(std::move(first));
    preview.mSessions.push_back(std::move(second));
    // The save session is a fixed "write mem" line rather than builder output, appended only after
    // both rendered sessions.
    preview.mSessions.push_back({SessionTitle(3, 3, "saving the configuration"), {"write mem"}});
}

// What the device's form cannot hold was left out (a permit) or widened (a deny): the operator
// should read that before saying Yes.
void NoteLosses(DeployPreview& preview, const std::vector<std::string>& losses)
{
    for (const std::string& loss : losses) preview.mNotes.push_back("Not sent exactly: " + loss);
}

// Juniper needs no answers from the device, so the builder's output is the whole single session;
// rendered reports failure and losses collects what the filter form could not express.
void PreviewJuniper(DeployPreview& preview, const std::vector<std::string>& interfaces, const ACLList* inbound,
                    const ACLList* outbound)
{
    bool rendered = true;
    std::vector<std::string> losses;
    std::vector<std::string> commands =
        JuniperSupport::BuildDeployCommands(interfaces, inbound, outbound, &rendered, &losses);
    if (!rendered) {
        preview.mError = kUnprepared;
        return;
    }
    // Loss notes come first so the operator reads them before the transport notes.
    NoteLosses(preview, losses);
    preview.mNotes.push_back("Nothing is read from the device first: these are the lines sent after the log-in "
                             "(the session then ends with \"exit\").");
    preview.mSessions.push_back({SessionTitle(1, 1, "the filters, their bindings and the commit"), std::move(commands)});
}

void PreviewNetscreen(DeployPreview& preview, const ACLList* inbound, const ACLList* outbound)
{
    // Without the device's configuration the builder removes nothing: the removals are described.
    DeploySession change{SessionTitle(1, 2, "the policies, addresses and services"), {}};
    std::vector<std::string> losses;
    // The empty second argument stands for the device's current objects, which the preview never
    // reads; that is why the removals appear only as a note.
    if (!NetscreenSupport::BuildDeployCommands(change.mCommands, {}, inbound, outbound, &losses)) {
        preview.mError = kUnprepared;
        return;
    }
    NoteLosses(preview, losses);
    preview.mNotes.push_back("First the driver reads the device's services, addresses and policies (get service "
                             "user, get address, get policy all).");
    preview.mNotes.push_back("Right after \"set console page 0\" it then sends \"unset policy id N\" for every "
                             "policy the device has (not only the program's own), and \"unset service\" and "
                             "\"unset address\" for every ovex_ object it finds: those lines depend on the device "
                             "and are not shown.");
    preview.mNotes.push_back("The record's interfaces play no part: policies are zone-based. The save runs only "
                             "when the device took every line.");
    preview.mSessions.push_back(std::move(change));
    // The save session is listed whenever the change session rendered; the notes say the driver
    // runs it only if the device took every line.
    preview.mSessions.push_back({SessionTitle(2, 2, "saving the configuration"), {"save"}});
}

}  // namespace

DeployPreview PreviewDeployment(const OvexRouter& record, const ACLList* inbound, const ACLList* outbound)
{
    DeployPreview preview;
    // DeviceKindFamily falls back to Cisco IOS for an invalid kind, but the validity check returns
    // before family is used.
    const DeviceFamily family = DeviceKindFamily(record.Kind());
    if (!IsValidDeviceKind(record.Kind())) {
        preview.mError = RouterSupport::kUnknownKindMessage;
        return preview;
    }
    const std::vector<std::string> interfaces = SessionDriver::SplitInterfaceNames(record.Interfaces());
    // Checked before the interface test, so a PIX record with a non-empty outbound list reports
    // this even when it also lacks interfaces; an outbound list that is present but empty is
    // allowed.
    if (family == DeviceFamily::Pix && outbound && !outbound->Empty()) {
        preview.mError = "A PIX binds access lists inbound only: the outbound list cannot be deployed to this device";
        return preview;
    }
    // Only NetScreen records may have no interfaces, since their policies are zone-based.
    if (family != DeviceFamily::Netscreen && interfaces.empty()) {
        preview.mError = kNoInterfaces;
        return preview;
    }
    // All four families have a case, so every valid kind reaches a helper.
    switch (family) {
    case DeviceFamily::CiscoIos: PreviewCisco(preview, interfaces, inbound, outbound); break;
    case DeviceFamily::Pix: PreviewPix(preview, interfaces, inbound, outbound); break;
    case DeviceFamily::Juniper: PreviewJuniper(preview, interfaces, inbound, outbound); break;
    case DeviceFamily::Netscreen: PreviewNetscreen(preview, inbound, outbound); break;
    }
    return preview;
}

std::string DeployPreviewText(const OvexRouter& record, const DeployPreview& preview)
{
    const char* kind = DeviceKindLabel(record.Kind());
    // kind is null only for an invalid kind, and the heading then says "unknown kind".
    std::string heading = record.TreeLabel() + " (" + (kind ? kind : "unknown kind") + ")";
    // The underline has one '=' per character of the heading.
    std::string text = heading + "\n" + std::string(heading.size(), '=') + "\n";
    if (!record.Interfaces().empty())
        text += "Interfaces: " + JoinNames(SessionDriver::SplitInterfaceNames(record.Interfaces())) + "\n";
    // An error replaces the notes and sessions; a helper that failed has left those empty anyway.
    if (!preview.mError.empty()) {
        text += "Nothing is sent to this device: " + preview.mError + "\n";
        return text;
    }
    for (const std::string& note : preview.mNotes)
        text += NoteLines(note);
    for (const DeploySession& session : preview.mSessions) {
        text += "\n--- " + session.mTitle + " ---\n";
        // A session without commands still gets a marker line under its header.
        if (session.mCommands.empty())
            text += "(no commands)\n";
        for (const std::string& command : session.mCommands)
            text += command + "\n";
    }
    return text;
}

// Null entries and non-device records are skipped, and two line feeds separate consecutive
// previews; with no devices the result is "".
std::string DeployPreviewText(std::span<const OvexRouter* const> devices, const ACLList* inbound,
                              const ACLList* outbound)
{
    std::string text;
    for (const OvexRouter* record : devices) {
        if (!record || !record->IsDevice())
            continue;
        if (!text.empty())
            text += "\n\n";
        text += DeployPreviewText(*record, PreviewDeployment(*record, inbound, outbound));
    }
    return text;
}
