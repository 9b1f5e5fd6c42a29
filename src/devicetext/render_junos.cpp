// JUNOS firewall-filter terms.

#include <cstring>

#include "devicetext/render.h"
#include "devicetext/render_detail.h"

using namespace render_detail;

namespace {

// "set term acl_N " with the term number.
std::string TermLine(uint64_t term)
{
    std::string line;
    line.reserve(64);
    line += "set term acl_";
    AppendNumber(line, term);
    line += ' ';
    return line;
}

void AppendPorts(RenderLines& out, uint64_t term, const char* what, uint32_t low, uint32_t high)
{
    if (low == CP_MIN_PORT && high == CP_MAX_PORT) return;
    std::string line = TermLine(term);
    line += "from ";
    line += what;
    line += ' ';
    AppendNumber(line, low);
    if (low != high) {
        line += '-';
        AppendNumber(line, high);
    }
    out.push_back(std::move(line));
}

void AppendAddress(RenderLines& out, uint64_t term, const char* what, const uint8_t address[16], int32_t cidr)
{
    if (cidr <= 96) return;
    std::string line = TermLine(term);
    line += "from ";
    line += what;
    line += ' ';
    AppendIPv4(line, address);
    line += '/';
    AppendNumber(line, uint64_t(IPv4Prefix(cidr)));
    out.push_back(std::move(line));
}

// The note as a quoted JUNOS string: quotation marks and backslashes are escaped, and a line break
// or other control character (which would end the command and let the rest of the note run as
// commands of its own) becomes a blank.
void AppendQuotedNote(std::string& out, const char* note)
{
    out += '"';
    for (const char* p = note; p < note + kNoteSize && *p; ++p) {
        const char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += ' ';
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

bool RenderJuniperTerms(RenderLines& out, const ACLList* list, RenderLosses* losses)
{
    if (!list) return true;
    // A filter term has no form for objects or excepts: they are expanded first, as for the other
    // devices, rather than rendered from the unused address fields of a reference.
    ACLList storage;
    const ACLList* prepared = PrepareList(*list, storage, false);
    if (!prepared) return false;

    uint64_t term = 0;
    for (const ACLEntry* e = prepared->mHead; e; e = e->mNext, ++term) {
        if (!e->IsIPv4Only() || e->mAction == kActionExcept) continue;
        if (e->mEvaluate) {
            // Its fields stand for no packets of their own: as a term they would pass everything
            // they describe. A filter keeps no reflexive state, so the entry is left out.
            if (losses) {
                std::string loss = "Entry ";
                AppendNumber(loss, term + 1);
                loss += ": a reflexive evaluate has no filter form; permit left out";
                losses->push_back(std::move(loss));
            }
            continue;
        }

        if (e->mProtocol != kProtoAny) {
            std::string line = TermLine(term);
            line += "from protocol ";
            AppendNumber(line, e->mProtocol);
            out.push_back(std::move(line));
        }
        if (e->mProtocol == kProtoICMP) {
            // Both are match conditions, so they belong under "from" like every other one.
            if (e->mICMPType != kICMPSplat) {
                std::string line = TermLine(term);
                line += "from icmp-type ";
                AppendNumber(line, e->mICMPType);
                out.push_back(std::move(line));
            }
            // A code counts only under a type (a list reads a lone code as any ICMP message).
            if (e->mICMPType != kICMPSplat && e->mICMPCode != kICMPSplat) {
                std::string line = TermLine(term);
                line += "from icmp-code ";
                AppendNumber(line, e->mICMPCode);
                out.push_back(std::move(line));
            }
        }
        AppendAddress(out, term, "source-address", e->mSourceAddress, e->mSourceCIDR);
        AppendPorts(out, term, "source-port", e->mSourcePort1, e->mSourcePort2);
        AppendAddress(out, term, "destination-address", e->mTargetAddress, e->mTargetCIDR);
        AppendPorts(out, term, "destination-port", e->mTargetPort1, e->mTargetPort2);
        if (e->mProtocol == kProtoTCP && e->mTCPEstablished) out.push_back(TermLine(term) + "from tcp-established");

        std::string count = TermLine(term);
        count += "then count acl_";
        AppendNumber(count, term);
        out.push_back(std::move(count));
        out.push_back(TermLine(term) + (e->mAction == kActionPermit ? "then accept" : "then reject"));

        if (e->mNotes[0] != '\0') {
            std::string line = "annotate term acl_";
            AppendNumber(line, term);
            line += ' ';
            AppendQuotedNote(line, e->mNotes);
            out.push_back(std::move(line));
        }
    }
    return true;
}
