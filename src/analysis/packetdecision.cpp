/*
 * Turns a tracer's result into the reported decision. DecidePacket copies the line, action class
 * and traffic flag, then looks the line up in the list for its text and whether it is itself a
 * reflect or evaluate entry. DecisionLine and DecisionSentence word the result for the command
 * line and for a person.
 */
#include "analysis/packetdecision.h"

#include "model/acltext.h"

PacketDecision DecidePacket(const ACLList& list, const PacketTracer& tracer, const Packet& packet)
{
    const TraceResult r = tracer.Trace(packet);
    PacketDecision d;
    d.line = r.line;
    d.action = r.action;
    d.dependsOnTraffic = r.beyondExact;
    if (r.line != 0) {
        // Tracer lines are 1-based while EntryAt takes an index; when no entry is found, the text
        // stays empty.
        if (const ACLEntry* e = list.EntryAt(r.line - 1)) {
            d.lineText = list.DescribeEntry(*e);
            d.statefulLine = e->mReflect || e->mEvaluate;
        }
    }
    return d;
}

std::string DecisionLine(const PacketDecision& d)
{
    if (d.line == 0)
        return std::string("default: Deny (no line matches") +
               (d.dependsOnTraffic ? "; it passes a reflect or evaluate entry first: the decision depends on traffic" : "") +
               ")";
    std::string text = std::to_string(d.line) + ": " + d.lineText;
    if (d.dependsOnTraffic)
        text += d.statefulLine ? " (a reflect or evaluate entry: the decision depends on traffic)"
                               : " (after a reflect or evaluate entry: the decision depends on traffic)";
    return text;
}

std::string DecisionSentence(const PacketDecision& d)
{
    const std::string line = "Line " + std::to_string(d.line);
    if (d.line == 0)
        return d.dependsOnTraffic ? "No line matches, but the packet passes a reflect or evaluate entry first: the "
                                    "decision depends on traffic."
                                  : "No line matches: the default at the end of the list denies it.";
    // A stateful deciding line is checked before the general traffic note, so it gets its own
    // wording.
    if (d.statefulLine) return line + " is a reflect or evaluate entry: the decision depends on traffic.";
    if (d.dependsOnTraffic)
        return line + " matches after a reflect or evaluate entry: the decision depends on traffic.";
    return line + " decides: " + ActionText(d.action);
}
