#pragma once
// WApp: the toolkit's application object. It is the settings store (WReg) and carries the product
// identity that titles, message captions and the settings key are built from.

#include <QString>

#include "toolkit/wreg.h"

class WApp : public WReg {
public:
    WApp();
    ~WApp() override;

    // The process-wide WApp; null before construction and after destruction.
    static WApp* Get();

    virtual QString CompanyName() const { return QStringLiteral("Quillon, Inc."); }
    virtual QString CompanyKey() const { return QStringLiteral("quillon"); }
    virtual QString WebAddress() const { return QStringLiteral("https://www.quillon.example/"); }
    virtual QString ProductName() const = 0;
    virtual QString RegistryProductName() const { return ProductName(); }
    virtual QString VersionString() const = 0;
    virtual QString MajorVersion() const = 0;
    virtual QString ProductTitle() const = 0;
    virtual QString BuildCode() const { return QStringLiteral("5481"); }

    // Builds the settings key from the identity; call once the derived object is complete.
    void InitSettingsKey();
};
