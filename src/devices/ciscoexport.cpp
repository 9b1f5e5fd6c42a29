/*
 * Builds the names the export dialogs propose and writes the rendered lists to a text file. The
 * proposals come from plain string work on a list's file path and the operator's list names.
 * Writing renders each named list into one RenderLines set, moves the lines into a cpStringArray
 * and saves that in one call. Nothing is written unless every step before it succeeded.
 */
#include "devices/ciscoexport.h"

#include "devicetext/render.h"
#include "support/cpfile.h"
#include "support/cpstringarray.h"

std::string CiscoExportDefaultName(std::string_view listFilePath)
{
    const std::string path(listFilePath);
    std::string name = cpFileNamePart(path.c_str());
    // Both pointers point into the same path, so their distance is the length of the file name
    // without its extension, and resizing to it cuts the extension off.
    const size_t extension = cpExtensionPart(path.c_str()) - cpFileNamePart(path.c_str());
    name.resize(extension);
    return name;
}

std::string CiscoExportFileName(std::string_view inboundName, std::string_view outboundName)
{
    std::string name;
    // With no inbound name the outbound name is used alone, so two empty names give just ".txt".
    if (inboundName.empty()) {
        name = outboundName;
    } else {
        name = inboundName;
        if (!outboundName.empty()) {
            name += " and ";
            name += outboundName;
        }
    }
    return name + ".txt";
}

std::string CiscoExportPath(std::string_view chosenPath)
{
    std::string path(chosenPath);
    // An empty extension part means the file name has none: "rules" becomes "rules.txt" and
    // "rules.acl" stays as it is.
    if (*cpExtensionPart(path.c_str()) == '\0')
        path += ".txt";
    return path;
}

bool ExportCiscoConfiguration(const ACLList* inbound, std::string_view inboundName, const ACLList* outbound,
                              std::string_view outboundName, const std::string& path)
{
    // A direction counts only with both a list and a name, so one list can be exported without the
    // other.
    const bool withInbound = inbound && !inboundName.empty();
    const bool withOutbound = outbound && !outboundName.empty();
    if (!withInbound && !withOutbound)
        return false;
    RenderLines lines;
    // Inbound lines come first, and a failed render of either list ends the export before any file
    // is touched.
    if (withInbound && !RenderCiscoAccessList(lines, inbound, inboundName))
        return false;
    if (withOutbound && !RenderCiscoAccessList(lines, outbound, outboundName))
        return false;
    cpStringArray array;
    for (std::string& line : lines)
        if (!array.Add(std::move(line)))
            return false;
    // An empty last item gives the file its final line end, as every text file has.
    if (!array.Add(std::string()))
        return false;
    return array.SaveToFile(path.c_str(), true);
}
