/*
 * Reads a configuration file into a ConfigurationFile and builds the labels the list choice shows.
 * ReadConfigurationFile clears the lines and lists, loads the raw text, then has
 * ReadConfigurationText split it into lines and find the lists in them, so the lines and lists
 * must be rebuilt after any change to the text.
 */
#include "editor/configimport.h"

#include <QFile>

#include "devicetext/convert.h"
#include "support/cpfile.h"

bool ReadConfigurationFile(const QString& path, ConfigurationFile& out)
{
    // Both are cleared before the read, so a failed read leaves no lines or lists from an earlier
    // file.
    out.mLines.clear();
    out.mLists.clear();
    if (!cpReadFile(QFile::encodeName(path).constData(), out.mText))
        return false;
    ReadConfigurationText(out);
    return true;
}

void ReadConfigurationText(ConfigurationFile& file)
{
    file.mLines = SplitConfigurationText(file.mText);
    file.mLists = FindConfigLists(file.mLines);
}

QString ListChoiceLabel(const ConfigList& list)
{
    QString label = QString::fromStdString(list.name) + QStringLiteral(" (") + QString::fromStdString(list.kind);
    if (!list.fromZone.empty() || !list.toZone.empty())
        label += QStringLiteral(", from ") + QString::fromStdString(list.fromZone) + QStringLiteral(" to ") +
                 QString::fromStdString(list.toZone);
    return label + QLatin1Char(')');
}

QStringList ListChoiceLabels(const std::vector<ConfigList>& lists)
{
    QStringList labels;
    for (const ConfigList& list : lists)
        labels << ListChoiceLabel(list);
    return labels;
}
