/*
 * Builds the modal "Automatic Updates" choice: a text, three radio buttons (once, automatically,
 * never) and OK/Cancel wired to accept and reject. The index of a button in mChoices is the stored
 * option number, and Choice and SetChoice convert between that integer and the checked button. The
 * buttons share one parent, so Qt's default auto-exclusivity keeps exactly one checked once any is
 * set.
 */
#include "updatedialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

UpdateDialog::UpdateDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(QStringLiteral("Automatic Updates"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("This Quillon product can notify you when software\n"
                                           "updates are available, keeping you up to date with the latest\n"
                                           "functionality.  Please choose an option:"),
                            this);
    text->setObjectName(QStringLiteral("updateText"));
    layout->addWidget(text);
    // names[i] and labels[i] belong to mChoices[i]; the object names let each button be found by
    // name.
    const char* names[3] = {"updateOnce", "updateAutomatic", "updateNever"};
    const QString labels[3] = {QStringLiteral("Check for software updates just &once, right now"),
                               QStringLiteral("Notify me &automatically only when a new update is available"),
                               QStringLiteral("Do &not check for updates (not recommended)")};
    for (int i = 0; i < 3; ++i) {
        mChoices[i] = new QRadioButton(labels[i], this);
        mChoices[i]->setObjectName(QLatin1String(names[i]));
        layout->addWidget(mChoices[i]);
    }
    // Preselecting option 0 means Choice has a checked button to report even if SetChoice is never
    // called.
    mChoices[0]->setChecked(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("updateButtons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("updateOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("updateCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Returns the index of the first checked button; with none checked it falls back to 0, the same
// value NormalisedUpdateOption gives out-of-range input.
int UpdateDialog::Choice() const
{
    for (int i = 0; i < 3; ++i)
        if (mChoices[i]->isChecked())
            return i;
    return 0;
}

// Values outside 0..2 are ignored, so the selection stays as it was, which is option 0 straight
// after construction.
void UpdateDialog::SetChoice(int choice)
{
    if (choice >= 0 && choice < 3)
        mChoices[choice]->setChecked(true);
}
