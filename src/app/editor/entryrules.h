#pragma once
// Pure reading rules of the entry dialog: the mask list, the port modes and port fields.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

enum class PortMode : int { Any = 0, Equals = 1, Greater = 2, Less = 3, Range = 4 };

QStringList PortModeNames();

struct MaskItem {
    QString text;
    int prefix;  // IPv4 prefix length
};
// The 38 items: "Any Address", "Single IP", "0 (0.0.0.0)" .. "32 (255.255.255.255)", the classes.
const std::vector<MaskItem>& MaskItems();
// The first item with that prefix.
int MaskIndexFor(int prefix);

// How a port range opens: the mode and the texts of the two fields.
struct PortFields {
    PortMode mode;
    QString first;
    QString second;
};
PortFields PortFieldsFor(uint32_t low, uint32_t high);

// One port field: empty is 0; digits (with blanks and "=") or a service name. False when the text
// is neither or the number is above 65535.
bool ReadPortText(const QString& text, uint32_t& port);

// The range the fields stand for. False with `badText` the refused field's text and `message`
// the box text (naming the field by `side`, "Source" or "Target", and what it takes) when a field
// cannot be read or the mode cannot express the range.
struct PortReading {
    bool ok = false;
    uint32_t low = 0, high = 65535;
    QString badText;
    QString message;
};
PortReading ReadPorts(PortMode mode, const QString& first, const QString& second, const QString& side);
