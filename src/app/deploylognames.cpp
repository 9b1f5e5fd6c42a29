/*
 * Adds device names to each deployment-log line in two passes. The first maps every device address
 * under the root to its descriptions. The second rewrites each line whose second " - "-separated
 * field is one of those addresses.
 */
#include "deploylognames.h"

#include <QHash>
#include <QStringList>

#include "devices/ovexrouter.h"

QString DeployLogWithNames(const QString& log, const OvexRouter& root)
{
    QHash<QString, QStringList> names;
    root.ForEachDescendant([&names](OvexRouter& record) {
        // Junctions are skipped. Several devices can share an address, and all their descriptions
        // are kept in visiting order.
        if (record.IsDevice())
            names[QString::fromStdString(record.Address())] << QString::fromStdString(record.Description());
    });
    const QString separator = QStringLiteral(" - ");
    QStringList lines = log.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // The time has no " - " in it; the address is the field after it.
        const qsizetype first = line.indexOf(separator);
        const qsizetype second = first < 0 ? -1 : line.indexOf(separator, first + separator.size());
        if (second < 0)
            continue;
        const qsizetype start = first + separator.size();
        const auto found = names.constFind(line.mid(start, second - start));
        if (found == names.constEnd())
            continue;
        // The names go in just before the second separator, so the result field after it is left
        // as it was.
        line.insert(second, QStringLiteral(" (%1)").arg(found->join(QStringLiteral(", "))));
    }
    return lines.join(QLatin1Char('\n'));
}
