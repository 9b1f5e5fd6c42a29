#pragma once
// The Quick Start wizard's pages as plain rules: titles, texts by the state of the program, which
// page starts its tutorial by itself, which shows its action button.

#include <QString>

struct WizardState {
    bool mHasDevice = false;
    bool mHasEntries = false;    // either list holds an entry
    bool mInboundDirty = false;
    bool mTutorial = false;      // the page's tutorial is installed
};

inline constexpr int kWizardPages = 5;  // pages are numbered 1..5

QString WizardTitle(int page);
// The page text with "\r\n" line breaks; it names the tutorial button only when it is shown.
QString WizardText(int page, const WizardState& state);
QString WizardActionLabel(int page);     // empty on page 1
QString WizardTutorialLabel(int page);   // empty on page 1
QString WizardTutorialProgram(int page); // file name in the data folder, empty on page 1
// Opening the page (not refreshing it after an action) starts the tutorial.
bool WizardStartsTutorial(int page, const WizardState& state);
bool WizardShowsAction(int page, const WizardState& state);
bool WizardShowsTutorial(int page, const WizardState& state);
