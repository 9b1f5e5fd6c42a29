#pragma once
// Pure rules of the access-list panes: cell texts, the row order of each column, row colours and
// the suggested export name. The widgets only apply them.

#include <QColor>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class ACLEntry;
class ACLList;

// The nine columns of a pane, in order.
enum ListColumn : int {
    kColItem, kColAction, kColProtocol, kColSource, kColSourcePort, kColTarget, kColTargetPort,
    kColExtra, kColNotes, kColumnCount
};

QString CellText(const ACLEntry& entry, int column);

// Strict ordering of two rows for a column and direction: the column's comparison (reversed when
// descending), ties and columns without an order by position number ascending.
bool RowLess(const ACLEntry& a, const ACLEntry& b, int column, bool ascending);

// Background and text colours of a row from its analysis result and action; an invalid colour
// means the default.
QColor RowBackground(int analysisResult);
QColor RowForeground(unsigned action);

// The name offered for a CSV export of the list at `listPath`: "export.csv" without a path, else
// the path with the extension of its file name replaced by ".csv" (never the list file itself).
QString SuggestedCsvName(const QString& listPath);

// The file-name label: the base name without its extension, or "(no filename specified)".
QString FileLabel(const QString& path);
QString MergedLabel(const QString& currentPath, const QString& mergedPath);

// Line numbers (1-based, in `before`) of the entries with log that have no entry of the same
// action, match and log in `after`: what a simplification removed that was logged.
std::vector<uint32_t> RemovedLoggedLines(const ACLList& before, const ACLList& after);
// What Simplify says when it is done: the reduction, and the removed entries that had log.
QString SimplifyResultText(size_t before, size_t after, const std::vector<uint32_t>& removedLogged);

// The question before entries are deleted: which entry, or how many.
QString DeleteQuestion(const ACLList& list, const std::vector<ACLEntry*>& entries);
