#include "wizardtexts.h"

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

QString WizardText(int page, const WizardState& state)
{
    switch (page) {
    case 1:
        return QStringLiteral("Thank you for choosing Ovex!\r\n\r\nThis wizard will help you get started by:\r\n\r\n"
                              "-- Setting up a device\r\n-- Creating an access list\r\n-- Deploying the access list\r\n"
                              "-- Saving the access list\r\n\r\nPress \"Next\" to get started...");
    case 2:
        return state.mHasDevice
                   ? QStringLiteral("You already have a device set up\r\n\r\nPless \"Play Tutorial\" if you want to see "
                                    "the tutorial.\r\n\r\nor press \"Next\" to continue...")
                   : QStringLiteral("You currently do not have any devices set up.\r\n\r\nPless \"Add Device Now\" if "
                                    "you want to add a device right now.\r\n\r\nor press \"Next\" to continue...");
    case 3:
        return state.mHasEntries
                   ? QStringLiteral("You have entries in your access list.\r\n\r\nPless \"Play Tutorial\" if you want "
                                    "to see the tutorial.\r\n\r\nPress \"Add ACL Entry Now\" if you want to add "
                                    "another\r\n\r\nor press \"Next\" to continue...")
                   : QStringLiteral("You do not have any access list entries\r\n\r\nPless \"Add ACL Entry Now\" if you "
                                    "want to add one now.\r\n\r\nor press \"Next\" to continue...");
    case 4:
        return QStringLiteral("You are now ready to deploy an access list.\r\n\r\nPless \"Play Tutorial\" if you want to "
                              "see the tutorial.\r\n\r\nPress \"Deploy Inbound List Now\" to send the access list to the "
                              "device\r\n\r\nor press \"Next\" to continue...");
    case 5:
        return state.mInboundDirty
                   ? QStringLiteral("Your access list has unsaved changes.\r\n\r\nPless \"Save \"Inbound\" List Now\" to "
                                    "save it.\r\n\r\nPless \"Play Tutorial\" if you want to see the tutorial.\r\n\r\nor "
                                    "press \"Finish\" to complete the wizard")
                   : QStringLiteral("There are no unsaved changes in your access list.\r\n\r\nPless \"Play Tutorial\" if "
                                    "you want to see the tutorial.\r\n\r\nor press \"Finish\" to complete the wizard");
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
    if (page == 5)
        return state.mInboundDirty;
    return page >= 2 && page <= 4;
}
