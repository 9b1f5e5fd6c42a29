/*
 * Builds the Merge Options dialog from proposed merge flags and remembered settings, and turns the
 * user's choice back into flags through ApplyMergeChoice. Run reads manual confirmation and
 * logging from the app's stored settings, using in-memory values from the last accepted dialog as
 * defaults, and writes them back only after OK. The default-permit option lives only in memory.
 * Three radio groups hold the top choice, the four specific sub-choices and the two mathematical
 * ones. UpdateStates disables the sub-choices while Automatic is checked, and disables the log
 * name while logging is off.
 */
#include "editor/dialogbuttons.h"
#include "editor/mergeoptionsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ovexapp.h"

namespace {

const QString kConfirmKey = QStringLiteral("Merge_With_Manual_Confirm");
const QString kLogKey = QStringLiteral("Merge_Save_Info_To_Log");
const QString kNameKey = QStringLiteral("Merge_Log_Filename");

// Values of the last accepted dialog in this process: defaults for missing stored keys, and the
// only record of defaultPermit.
struct Held {
    bool confirm = false;
    bool log = false;
    bool defaultPermit = false;
};
Held& HeldOptions()
{
    // A function-local static gives every call the same object, first built with all three options
    // off.
    static Held held;
    return held;
}

}  // namespace

MergeOptionsDialog::MergeOptionsDialog(OvexApp& app, const MergeFlags& proposed, bool confirm, bool log,
                                       const QString& name, QWidget* parent)
    : QDialog(parent), mApp(app), mProposed(proposed)
{
    setObjectName(QStringLiteral("mergeOptions"));
    setWindowTitle(QStringLiteral("Merge Options"));
    auto* layout = new QVBoxLayout(this);
    // Each button joins exactly one group, so a check in one group never clears another group's
    // check.
    const auto radio = [this](const QString& text, const char* name, QButtonGroup* group) {
        auto* b = new QRadioButton(text, this);
        b->setObjectName(QLatin1String(name));
        group->addButton(b);
        return b;
    };
    auto* groupA = new QButtonGroup(this);
    auto* groupB = new QButtonGroup(this);
    auto* groupC = new QButtonGroup(this);
    mAutomatic = radio(QStringLiteral("Automatically choose the best options (Recommended)"), "automatic", groupA);
    const auto [line1, line2] = ProposedChoiceText(proposed);
    auto* text1 = new QLabel(line1, this);
    text1->setObjectName(QStringLiteral("proposedLine1"));
    auto* text2 = new QLabel(line2, this);
    text2->setObjectName(QStringLiteral("proposedLine2"));
    mSpecific = radio(QStringLiteral("More specific rules have priority over less specific rules"), "specific", groupA);
    const char* subNames[4] = {"originalAction", "newAction", "specificMoreRestrictive", "specificLessRestrictive"};
    // Index i follows the SpecificChoice enumerators' order; both the initial check and accept
    // rely on that match.
    for (int i = 0; i < 4; ++i) mSub[i] = radio(SpecificChoiceText(SpecificChoice(i)), subNames[i], groupB);
    mMathematical = radio(QStringLiteral("Strictly mathematical merge"), "mathematical", groupA);
    mMoreRestrictive = radio(MathematicalChoiceText(true), "moreRestrictive", groupC);
    mLessRestrictive = radio(MathematicalChoiceText(false), "lessRestrictive", groupC);
    const auto indented = [layout](QWidget* w, int indent) {
        auto* row = new QHBoxLayout;
        row->addSpacing(indent);
        row->addWidget(w);
        layout->addLayout(row);
    };
    layout->addWidget(mAutomatic);
    indented(text1, 24);
    indented(text2, 24);
    layout->addWidget(mSpecific);
    for (QRadioButton* b : mSub) indented(b, 24);
    layout->addWidget(mMathematical);
    indented(mMoreRestrictive, 24);
    indented(mLessRestrictive, 24);
    mConfirm = new QCheckBox(QStringLiteral("Use manual confirmation to resolve conflicts"), this);
    mConfirm->setObjectName(QStringLiteral("manualConfirm"));
    // Devices end every list with an implicit deny; the earlier permit stays available.
    mDefaultPermit = new QCheckBox(QStringLiteral("Lists without a final rule end in permit (earlier behaviour)"), this);
    mDefaultPermit->setObjectName(QStringLiteral("defaultPermit"));
    mLog = new QCheckBox(QStringLiteral("Log actions to file"), this);
    mLog->setObjectName(QStringLiteral("logToFile"));
    mName = new QLineEdit(name, this);
    mName->setObjectName(QStringLiteral("logName"));
    mName->setMaxLength(259);
    mName->setAccessibleName(QStringLiteral("Log file name"));
    mBrowse = new QPushButton(QStringLiteral("Browse"), this);
    mBrowse->setObjectName(QStringLiteral("browse"));
    layout->addWidget(mConfirm);
    layout->addWidget(mDefaultPermit);
    layout->addWidget(mLog);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(mName);
    nameRow->addWidget(mBrowse);
    layout->addLayout(nameRow);
    auto* buttons = DialogButtons(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    // Mathematical is never checked on opening: proposed flags without specificPriority open with
    // Specific checked.
    mAutomatic->setChecked(proposed.specificPriority);
    if (!proposed.specificPriority) mSpecific->setChecked(true);
    mConfirm->setChecked(confirm);
    mLog->setChecked(log);
    (proposed.restrictive ? mMoreRestrictive : mLessRestrictive)->setChecked(true);
    // Both sub-groups always start with one button checked, so accept always finds a checked
    // sub-choice.
    mSub[int(InitialSpecificChoice(proposed))]->setChecked(true);
    // Only the three top buttons and the log box change enabled states; the final UpdateStates
    // call sets the states for the opening values.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(mAutomatic), static_cast<QAbstractButton*>(mSpecific),
                               static_cast<QAbstractButton*>(mMathematical), static_cast<QAbstractButton*>(mLog)})
        connect(b, &QAbstractButton::toggled, this, &MergeOptionsDialog::UpdateStates);
    connect(mBrowse, &QPushButton::clicked, this, &MergeOptionsDialog::Browse);
    UpdateStates();
}

void MergeOptionsDialog::SetDefaultPermit(bool on)
{
    mDefaultPermit->setChecked(on);
}

void MergeOptionsDialog::UpdateStates()
{
    mName->setEnabled(mLog->isChecked());
    mBrowse->setEnabled(mLog->isChecked());
    // Specific's and Mathematical's sub-choices are all enabled whenever Automatic is off,
    // whichever of the two is checked.
    const bool subs = !mAutomatic->isChecked();
    for (QRadioButton* b : mSub) b->setEnabled(subs);
    mMoreRestrictive->setEnabled(subs);
    mLessRestrictive->setEnabled(subs);
}

void MergeOptionsDialog::Browse()
{
    FileChoice choice;
    choice.mTitle = QStringLiteral("Log file");
    choice.mFilters = {QStringLiteral("Log files (TXT Format) (*.TXT)")};
    choice.mDefaultSuffix = QStringLiteral("TXT");
    // The chooser starts at whatever the field holds, even an empty or partial name.
    choice.mInitialPath = mName->text();
    choice.mMustExist = false;
    choice.mConfirmOverwrite = false;
    // A cancelled chooser keeps the name that was there.
    if (const auto path = mApp.SaveFile(choice)) mName->setText(*path);
}

void MergeOptionsDialog::accept()
{
    Result r;
    r.confirm = mConfirm->isChecked();
    r.defaultPermit = mDefaultPermit->isChecked();
    const bool log = mLog->isChecked();
    // Trimming makes a name of only spaces count as empty.
    r.logName = log ? mName->text().trimmed() : QString();
    // Returning before QDialog::accept keeps the dialog open and leaves mResult unchanged.
    if (log && r.logName.isEmpty()) {
        mApp.ShowMessage(QStringLiteral("Please choose a filename for logging"), QStringLiteral("MISSING PARAMETER"),
                         MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    const MergeChoice choice = mAutomatic->isChecked() ? MergeChoice::Automatic
                               : mSpecific->isChecked() ? MergeChoice::Specific : MergeChoice::Mathematical;
    SpecificChoice specific = SpecificChoice::OriginalAction;
    // The last checked button wins; OriginalAction stays only if none is checked.
    for (int i = 0; i < 4; ++i)
        if (mSub[i]->isChecked()) specific = SpecificChoice(i);
    // With Automatic, ApplyMergeChoice returns mProposed unchanged, whatever the sub-buttons show.
    r.flags = ApplyMergeChoice(mProposed, choice, specific, mMoreRestrictive->isChecked());
    mResult = r;
    QDialog::accept();
}

bool MergeOptionsDialog::Run(OvexApp& app, const MergeFlags& proposed, Result& result)
{
    Held& held = HeldOptions();
    const bool confirm = app.ReadBool(kConfirmKey, held.confirm);
    const bool log = app.ReadBool(kLogKey, held.log);
    // The name is read only when logging was on; otherwise the field opens empty.
    const QString name = log ? app.ReadText(kNameKey) : QString();
    MergeOptionsDialog dialog(app, proposed, confirm, log, name, nullptr);
    dialog.SetDefaultPermit(held.defaultPermit);
    // Cancel returns before anything is held or written.
    if (app.RunDialog(dialog, DialogKind::MergeOptions) != QDialog::Accepted) return false;
    result = dialog.Chosen();
    held.confirm = result.confirm;
    // accept makes logName non-empty exactly when logging was checked, so this records the
    // checkbox.
    held.log = !result.logName.isEmpty();
    held.defaultPermit = result.defaultPermit;
    app.WriteBool(kConfirmKey, held.confirm);
    app.WriteBool(kLogKey, held.log);
    // With logging off the stored name is not written, so the earlier name stays stored.
    if (held.log) app.WriteText(kNameKey, result.logName);
    return true;
}
