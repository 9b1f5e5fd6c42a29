#pragma once
// The tables a ScreenOS device prints for "get service user", "get address" and "get policy all",
// which is what reading a NetScreen's configuration brings back. They are read into the objects
// and policies the "set" reader works with.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicetext/import_detail.h"

namespace import_detail {

struct ScreenOsTables {
    struct ServiceRow {
        std::string name;
        Service service;
        std::string unheld;   // what the row cannot show of the service; empty when it shows all
    };
    struct AddressRow {
        std::string zone, name;
        std::vector<Block> blocks;   // empty: not a network the model can hold (a domain name)
    };
    struct PolicyRow {
        uint32_t line = 0;   // 0-based index of its first row
        std::string id, from, to;
        std::vector<std::string> sources, targets, services;
        std::string action;   // "permit", "deny", "reject", "tunnel", ... in lower case
        bool disabled = false;
        bool log = false;
        std::vector<std::string> unheld;
        std::string error;   // the row could not be read
    };
    std::vector<ServiceRow> services;
    std::vector<AddressRow> addresses;
    std::vector<PolicyRow> policies;
};

// Whether a trimmed line is the title or header of one of the tables.
bool IsScreenOsTableLine(std::string_view trimmed);

ScreenOsTables ReadScreenOsTables(std::span<const std::string_view> lines);

}  // namespace import_detail
