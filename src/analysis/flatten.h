#pragma once
// A list as the plain rules a device evaluates: sublists, network and service objects expanded and
// excepts applied (the list's own expansions), each rule remembering the line it came from.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/packet.h"
#include "model/aclentry.h"
#include "model/acllist.h"

struct PlainRule {
    ACLEntry entry;       // no references; never an except
    uint32_t line = 0;    // 1-based line of the original list
};

struct PlainList {
    std::vector<PlainRule> rules;
    size_t lineCount = 0;        // lines of the original list
    // Rules from this index on lie beyond the exact part: the first reflect or evaluate entry and
    // everything after it. rules.size() when the list has none.
    size_t statefulRule = 0;
    uint32_t statefulLine = 0;   // its line, 0 when none
};

// False with a reason when the expansion failed (out of memory, an absurd object).
bool FlattenList(const ACLList& list, PlainList& out, std::string* error);

// The action class a packet is given: permit, rate-limit, or deny (every other code, and the
// default at the end of a list).
uint32_t ActionClass(uint32_t action);
