#pragma once
// The About box: product title and build code, the maker, a clickable web address and a mail link.

#include <QDialog>

class OvexApp;

// "Ovex 5.6  - Build code: 5481" (two blanks before the dash).
QString AboutBuildLine(const QString& productTitle, const QString& buildCode);

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const OvexApp& app, QWidget* parent);
};
