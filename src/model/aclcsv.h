#pragma once
// CSV export of an access list for spreadsheets: a header line and one line per rule, with object
// references expanded first so that every row is a literal rule. The file is the lines joined with
// CR LF and no line end after the last line.

#include <iosfwd>
#include <string>
#include <vector>

#include "model/aclentry.h"
#include "model/acllist.h"

// The header line of the fifteen columns.
extern const char* const kCsvHeader;

// The fifteen fields of one entry joined with ",".
std::string CsvLine(const ACLEntry& entry);

// Appends the header and one line per rule of an expanded copy of `list` (the list itself is not
// changed). False when the copy or its expansion failed; nothing is appended then.
bool ExportCsv(std::vector<std::string>& lines, const ACLList& list);

// The lines joined with CR LF, without a line end after the last one.
std::string JoinCsvLines(const std::vector<std::string>& lines);
// Writes the joined lines; false when the stream failed.
bool WriteCsv(std::ostream& out, const std::vector<std::string>& lines);
// Exports the list to a file through the safe write (a ".tmp" file moved over the target).
bool ExportCsvFile(const char* path, const ACLList& list);
