#pragma once
// Rendering access lists as device commands: Cisco IOS and PIX access-list lines, NetScreen
// ScreenOS service, address and policy commands, and JUNOS firewall-filter term lines. Each
// renderer appends one command per line (without line ends) and never changes the list: lists
// that need preparing are expanded on a private copy. No state is kept between calls, so device
// workers may render at the same time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/aclentry.h"
#include "model/acllist.h"
#include "model/acltext.h"   // IsStandardListNumber

using RenderLines = std::vector<std::string>;

// Port range in device operator notation: "" for any, "eq 80", "lt 1024", "range 10 20", "gt 1023".
std::string PortRangeText(uint32_t low, uint32_t high);

// Whether an IOS renderer writes the entry at all (IPv4 entries only).
bool CiscoRenders(const ACLEntry& entry);
// The IOS lines of one prepared entry: remark lines from the note, then the rule line. The export
// and the IOS driver both write entries with it. Notes never leave their command line. `prefix` is
// "access-list NAME" for a numbered standard list and empty for a named extended list; `standard`
// selects the standard form (source only).
void RenderCiscoEntry(RenderLines& out, const ACLEntry& entry, std::string_view prefix, bool standard);
// The IOS lines of a list under `name`: a header line for a named extended list, then every rule.
// A null list gives no lines. False when preparing the copy failed (nothing is appended then).
bool RenderCiscoAccessList(RenderLines& out, const ACLList* list, std::string_view name);

// The PIX line of one prepared entry in list `name`, if it has one.
void RenderPixEntry(RenderLines& out, const ACLEntry& entry, std::string_view name);
// "no access-list NAME" and the lines of the entries. A null list gives no lines.
bool RenderPixAccessList(RenderLines& out, const ACLList* list, std::string_view name);

// What a renderer could not write exactly, one text per entry ("Entry N: ...; permit left out" or
// "...; deny kept wider"). It always errs on the safe side: a permit it cannot hold is left out,
// a deny it cannot hold is written wider.
using RenderLosses = std::vector<std::string>;

// Services, addresses and policies of one direction: from "untrust" to "trust" when inbound,
// from "trust" to "untrust" otherwise, with the default name prefix. A null list gives no lines.
// ICMP types and codes become "protocol icmp type T [code C]" services. A policy firewall keeps
// state, so "established" and reflexive "evaluate" entries have no policy of their own: such a
// permit is left out (the firewall lets replies back by itself), such a deny loses "established"
// and so is wider. An ICMP type without a code is written for a permit only; a deny of it is
// written for every ICMP message. Each of these is added to `losses` when given.
bool RenderNetscreenAccessList(RenderLines& out, const ACLList* list, bool inbound, RenderLosses* losses = nullptr);
// The same between any two zones; a null or empty prefix means "ovex_".
bool RenderNetscreenPolicies(RenderLines& out, const ACLList* list, std::string_view fromZone,
                             std::string_view toZone, const char* prefix = nullptr, RenderLosses* losses = nullptr);

// The "set term acl_N ..." lines of a JUNOS firewall filter (to be sent inside "edit firewall
// filter ..."). Terms are numbered by entry position, skipped entries included. A null list gives
// no lines. A reflexive "evaluate" has no filter form and is left out (added to `losses`).
bool RenderJuniperTerms(RenderLines& out, const ACLList* list, RenderLosses* losses = nullptr);
