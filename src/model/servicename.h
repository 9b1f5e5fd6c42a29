#pragma once
// The service table: (port, name) rows ascending by port, one row per name.

#include <cstddef>
#include <cstdint>

struct ServiceRow {
    uint16_t port;
    const char* name;
};

extern const ServiceRow kServiceTable[];
extern const size_t kServiceTableSize;

// Name of the first row for the port, or null.
const char* ServiceName(uint32_t port);
// First row whose name equals the text, ignoring case; false when none.
bool ServicePort(const char* name, uint32_t* outPort);
