/*
 * Searches a pane's rows for text in the chosen columns, either stepping to the next match after
 * the selection or selecting every match. Search runs on the window thread from the button clicks
 * and pumps events every 16 rows. mSearching and mCancel carry the state that lets Cancel stop a
 * running search instead of closing the dialog. The values the constructor reads from the settings
 * are written back at the start of each search.
 */
#include "editor/textsearchdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "editor/accesslistpane.h"
#include "editor/listrules.h"
#include "ovexapp.h"
#include "support/cpstringfind.h"

namespace {

const QString kTextKey = QStringLiteral("Last_Search_String");
const QString kCaseKey = QStringLiteral("Last_Search_MatchCase");
const QString kColumnsKey = QStringLiteral("Last_Searched_Columns");

}  // namespace

TextSearchDialog::TextSearchDialog(OvexApp& app, AccessListPane& pane, QWidget* parent)
    : QDialog(parent), mApp(app), mPane(pane)
{
    setObjectName(QStringLiteral("textSearch"));
    setWindowTitle(QStringLiteral("Find ACL Entry"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    mText = new QLineEdit(app.ReadText(kTextKey, {}, 255), this);
    mText->setObjectName(QStringLiteral("findWhat"));
    mText->setMaxLength(255);
    auto* label = new QLabel(QStringLiteral("Find What:"), this);
    label->setBuddy(mText);
    row->addWidget(label);
    row->addWidget(mText);
    layout->addLayout(row);
    mMatchCase = new QCheckBox(QStringLiteral("Match Case"), this);
    mMatchCase->setObjectName(QStringLiteral("matchCase"));
    mMatchCase->setChecked(app.ReadInt(kCaseKey, 0) != 0);
    layout->addWidget(mMatchCase);
    auto* group = new QGroupBox(QStringLiteral("Search These Fields"), this);
    auto* grid = new QGridLayout(group);
    const char* names[9] = {"Item #", "Access", "Protocol", "Source IP/Mask", "Source Port", "Destination IP",
                            "Destination Port", "Extra Options", "Notes"};
    // One bit per column, in the order of names. The default -2 has every bit set except bit 0, so
    // on a first run every column except Item # is checked.
    const int mask = app.ReadInt(kColumnsKey, -2);
    for (int i = 0; i < 9; ++i) {
        mColumns[i] = new QCheckBox(QString::fromLatin1(names[i]), group);
        mColumns[i]->setObjectName(QStringLiteral("column%1").arg(i));
        mColumns[i]->setChecked(mask & (1 << i));
        grid->addWidget(mColumns[i], i / 3, i % 3);
    }
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    auto* next = new QPushButton(QStringLiteral("Find Next"), this);
    next->setObjectName(QStringLiteral("findNext"));
    next->setDefault(true);
    auto* all = new QPushButton(QStringLiteral("Mark All"), this);
    all->setObjectName(QStringLiteral("markAll"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addStretch();
    for (QPushButton* b : {next, all, cancel}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(next, &QPushButton::clicked, this, [this] { Search(false); });
    connect(all, &QPushButton::clicked, this, [this] {
        Search(true);
        // If Cancel stopped the search, Search has already rejected the dialog, so accept is
        // skipped.
        if (!mCancel) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &TextSearchDialog::reject);
}

void TextSearchDialog::reject()
{
    // While a search runs, Cancel only stops it.
    if (mSearching) mCancel = true;
    else QDialog::reject();
}

bool TextSearchDialog::Search(bool markAll)
{
    // processEvents inside the loop can deliver a second click while a search runs; that nested
    // call returns at once.
    if (mSearching) return false;
    mCancel = false;
    mSearching = true;
    const QString text = mText->text();
    const bool matchCase = mMatchCase->isChecked();
    int mask = 0;
    for (int i = 0; i < 9; ++i)
        if (mColumns[i]->isChecked()) mask |= 1 << i;
    mApp.WriteText(kTextKey, text);
    mApp.WriteInt(kCaseKey, matchCase ? 1 : 0);
    mApp.WriteInt(kColumnsKey, mask);

    const int count = mPane.Count();
    const int selected = mPane.NextSelected(-1);
    // Find Next starts after the first selected row and wraps: with 10 rows and row 9 selected, it
    // starts at row 0. std::max keeps the modulo defined for an empty pane, where the loop then
    // never runs.
    const int start = markAll || selected < 0 ? 0 : (selected + 1) % std::max(count, 1);
    mPane.DeselectAll();
    // Only the last argument depends on the dialog: it is true when Match Case is off.
    const cpSearchFilter filter = BuildFilter(text.toStdString(), false, false, !matchCase);
    QTreeWidget* view = mPane.ListView();
    int first = -1;
    std::vector<std::string> texts;
    // With no column checked the mask is 0 and the loop is skipped, which ends in "String Not
    // Found".
    for (int n = 0; n < count && mask; ++n) {
        const int row = (start + n) % count;
        const ACLEntry& entry = *mPane.RowEntry(row);
        texts.clear();
        for (int c = 0; c < 9; ++c)
            if (mask & (1 << c)) texts.push_back(CellText(entry, c).left(259).toStdString());
        if (MatchFilter(filter, texts)) {
            mPane.WListView::Select(row, true);
            if (first < 0) first = row;
            if (!markAll) {
                view->scrollToItem(view->topLevelItem(row));
                break;
            }
        }
        // Every 16 rows the event queue is pumped, so a Cancel click reaches reject, which then
        // only sets mCancel.
        if ((n & 15) == 15) {
            QApplication::processEvents();
            if (mCancel) break;
        }
    }
    // Mark All scrolls to the first match in search order. A cancelled search skips the message
    // and closes the dialog below.
    if (first >= 0) view->scrollToItem(view->topLevelItem(first));
    else if (!mCancel)
        mApp.ShowMessage(QStringLiteral("Finish Searching Entire Document"), QStringLiteral("String Not Found"),
                         MessageButtons::Ok, MessageIcon::Warning);
    mSearching = false;
    if (mCancel) QDialog::reject();
    return first >= 0;
}

void TextSearchDialog::Run(OvexApp& app, AccessListPane& pane)
{
    TextSearchDialog dialog(app, pane, nullptr);
    app.RunDialog(dialog, DialogKind::TextSearch);
}
