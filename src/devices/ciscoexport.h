#pragma once
// Export Cisco Configuration: the inbound and outbound lists written as IOS access-list commands to
// a text file, each under the name the operator gave it. The dialogs belong to the windows; these
// are the names they propose and the writing itself.

#include <string>
#include <string_view>

class ACLList;

// The name proposed for a list: its file's name without folder and last extension; empty for a
// list that has no file.
std::string CiscoExportDefaultName(std::string_view listFilePath);

// The file name proposed for the export: "IN and OUT.txt" with both names, else "NAME.txt" with the
// one that is given.
std::string CiscoExportFileName(std::string_view inboundName, std::string_view outboundName);

// The chosen path with ".txt" added when its file name has no extension.
std::string CiscoExportPath(std::string_view chosenPath);

// Renders each list that has a name (inbound first) into one set of lines and writes them, each
// ended with CR LF, to the file; the previous file survives a failed write. False when no list was named,
// a list could not be rendered or the file could not be written.
bool ExportCiscoConfiguration(const ACLList* inbound, std::string_view inboundName, const ACLList* outbound,
                              std::string_view outboundName, const std::string& path);
