/*
 * Keeps the latest constructed WApp as the process-wide instance and builds its settings key.
 */
#include "wapp.h"

namespace {
WApp* gApp = nullptr;
}

WApp::WApp()
{
    gApp = this;
}

WApp::~WApp()
{
    if (gApp == this)
        gApp = nullptr;
}

WApp* WApp::Get()
{
    return gApp;
}

void WApp::InitSettingsKey()
{
    SetKeyPath(CompanyKey(), RegistryProductName(), MajorVersion());
}
