#pragma once
// What Import Cisco Configuration reads: every list a configuration file defines, in any dialect
// the core recognises, with the text the list choice shows for each.

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

#include "devicetext/importlists.h"

// The file's text, its lines (views into the text) and its lists. Filled in place and never
// copied, so the views stay valid.
struct ConfigurationFile {
    ConfigurationFile() = default;
    ConfigurationFile(const ConfigurationFile&) = delete;
    ConfigurationFile& operator=(const ConfigurationFile&) = delete;

    std::string mText;
    std::vector<std::string_view> mLines;
    std::vector<ConfigList> mLists;
};

// False when the file cannot be read.
bool ReadConfigurationFile(const QString& path, ConfigurationFile& out);
// Finds the lines and lists of the text already in `file`.
void ReadConfigurationText(ConfigurationFile& file);

// "NAME (kind)", and for a ScreenOS zone pair "NAME (kind, from ZONE to ZONE)".
QString ListChoiceLabel(const ConfigList& list);
QStringList ListChoiceLabels(const std::vector<ConfigList>& lists);
