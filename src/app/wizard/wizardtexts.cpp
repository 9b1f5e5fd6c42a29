/*
 * Pure functions mapping a page number 1..5 and a WizardState to the wizard's titles, body texts,
 * button labels, tutorial program names and visibility rules. Pages outside that range get empty
 * strings or false. WizardText builds each page from a statement, optional offers and a closing
 * line, joined into CRLF-separated paragraphs. The tutorial offer is included only when mTutorial
 * is set.
 */
#include "wizardtexts.h"

#include <QStringList>

QString WizardTitle(int page)
{
    switch (page) {
    case 1: return QStringLiteral("Welcome to the Quick Start Wizard");
    case 2: return QStringLiteral("Quick Start Wizard - Adding A Device");
    case 3: return QStringLiteral("Quick Start Wizard - Add Entries to an Access List");
    case 4: return QStringLiteral("Quick Start Wizard - Deploy an Access List");
    case 5: return QStringLiteral("Quick Start Wizard - Save the Access List");
    default: return {};
    }
}

namespace {

// Paragraphs joined by blank lines; the closing "or press" reads "Press" when nothing offers a
// choice before it.
QString Paragraphs(const QString& statement, const QStringList& offers, const QString& close)
{
    // The statement comes first and the closing line last, with the offers in between in the order
    // given.
    QStringList parts{statement};
    parts << offers;
    // close.mid(4) drops the leading "or p", e.g. "or press \"Next\" to continue..." becomes
    // "Press \"Next\" to continue...".
    parts << (offers.isEmpty() ? QStringLiteral("P") + close.mid(4) : close);
    return parts.join(QStringLiteral("\r\n\r\n"));
}

QString TutorialOffer(int page)
{
    // Names the button by its own label, e.g. "Play Tutorial" on pages 2 and 3.
    return QStringLiteral("Press \"%1\" if you want to see the tutorial.").arg(WizardTutorialLabel(page));
}

}  // namespace

QString WizardText(int page, const WizardState& state)
{
    // Both closings begin with "or press" so Paragraphs can capitalise them; e.g. page 2 with a
    // device and no tutorial ends with "Press \"Next\" to continue...".
    const QString next = QStringLiteral("or press \"Next\" to continue...");
    const QString finish = QStringLiteral("or press \"Finish\" to complete the wizard");
    QStringList tutorial;
    // The offer appears under the same condition WizardShowsTutorial uses for the button.
    if (state.mTutorial)
        tutorial << TutorialOffer(page);
    switch (page) {
    case 1:
        return QStringLiteral("Thank you for choosing Ovex!\r\n\r\nThis wizard will help you get started by:\r\n\r\n"
                              "-- Setting up a device\r\n-- Creating an access list\r\n-- Deploying the access list\r\n"
                              "-- Saving the access list\r\n\r\nPress \"Next\" to get started...");
    case 2:
        // Without a device only "Add Device Now" is offered, not the tutorial;
        // WizardStartsTutorial starts it at once in that case.
        return state.mHasDevice
                   ? Paragraphs(QStringLiteral("You already have a device set up"), tutorial, next)
                   : Paragraphs(QStringLiteral("You currently do not have any devices set up."),
                                {QStringLiteral("Press \"Add Device Now\" if you want to add a device right now.")}, next);
    case 3:
        // With entries the tutorial offer comes before the add prompt; without entries only the
        // add prompt appears.
        return state.mHasEntries
                   ? Paragraphs(QStringLiteral("You have entries in your access list."),
                                tutorial + QStringList{QStringLiteral("Press \"Add ACL Entry Now\" if you want to add another")},
                                next)
                   : Paragraphs(QStringLiteral("You do not have any access list entries"),
                                {QStringLiteral("Press \"Add ACL Entry Now\" if you want to add one now.")}, next);
    case 4:
        return Paragraphs(QStringLiteral("You are now ready to deploy an access list."),
                          tutorial + QStringList{QStringLiteral("Press \"%1\" to send the access list to the checked devices")
                                                     .arg(WizardActionLabel(4))},
                          next);
    case 5:
        // The save prompt comes before the tutorial offer, and only when there are unsaved
        // changes, matching WizardShowsAction.
        return state.mInboundDirty
                   ? Paragraphs(QStringLiteral("Your access list has unsaved changes."),
                                QStringList{QStringLiteral("Press \"%1\" to save it.").arg(WizardActionLabel(5))} + tutorial,
                                finish)
                   : Paragraphs(QStringLiteral("There are no unsaved changes in your access list."), tutorial, finish);
    default:
        return {};
    }
}

QString WizardActionLabel(int page)
{
    switch (page) {
    case 2: return QStringLiteral("Add Device Now");
    case 3: return QStringLiteral("Add ACL Entry Now");
    case 4: return QStringLiteral("Deploy \"Inbound\" List Now");
    case 5: return QStringLiteral("Save \"Inbound\" List Now");
    default: return {};
    }
}

QString WizardTutorialLabel(int page)
{
    // Pages 2 and 3 offer a first viewing, pages 4 and 5 a replay.
    if (page == 2 || page == 3)
        return QStringLiteral("Play Tutorial");
    if (page == 4 || page == 5)
        return QStringLiteral("Replay Tutorial");
    return {};
}

QString WizardTutorialProgram(int page)
{
    switch (page) {
    case 2: return QStringLiteral("adding a device.exe");
    case 3: return QStringLiteral("creating a list.exe");
    case 4: return QStringLiteral("deploying a list.exe");
    case 5: return QStringLiteral("saving an access list.exe");
    default: return {};
    }
}

// Page 4 always starts its tutorial; the others only while the step is undone (no device, no
// entries) or, on page 5, while changes are unsaved. StartTutorial still needs the program
// present.
bool WizardStartsTutorial(int page, const WizardState& state)
{
    switch (page) {
    case 2: return !state.mHasDevice;
    case 3: return !state.mHasEntries;
    case 4: return true;
    case 5: return state.mInboundDirty;
    default: return false;
    }
}

bool WizardShowsAction(int page, const WizardState& state)
{
    // Save shows only when there is something to save; pages 2 to 4 always show their action and
    // page 1 never does.
    if (page == 5)
        return state.mInboundDirty;
    return page >= 2 && page <= 4;
}

bool WizardShowsTutorial(int page, const WizardState& state)
{
    // Depends only on the program being installed, not on whether the page starts it
    // automatically.
    return page >= 2 && page <= kWizardPages && state.mTutorial;
}
