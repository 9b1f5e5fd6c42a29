/*
 * Builds the About box from the running app's product title, build code, company name and web
 * address, set beside the program icon. A horizontal row holds the 64-pixel logo on the left and a
 * vertical column of labels on the right. Both link labels open their targets through the system's
 * handlers, and the single OK button accepts the dialog.
 */
#include "aboutdialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "icons.h"
#include "ovexapp.h"

namespace {
const QString kTelephone = QStringLiteral("+1 555 0100");
const QString kSalesMail = QStringLiteral("sales@quillon.example");
}

// Both values are filled in by one arg call, so a percent sign inside the title is not read as a
// placeholder.
QString AboutBuildLine(const QString& productTitle, const QString& buildCode)
{
    return QStringLiteral("%1  - Build code: %2").arg(productTitle, buildCode);
}

AboutDialog::AboutDialog(const OvexApp& app, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("%1 - %2").arg(app.ProductTitle(), app.WebAddress()));
    auto* top = new QHBoxLayout(this);
    auto* logo = new QLabel(this);
    logo->setPixmap(ProgramIcon().pixmap(64, 64));
    logo->setAlignment(Qt::AlignTop);
    top->addWidget(logo);
    auto* layout = new QVBoxLayout();
    auto* build = new QLabel(AboutBuildLine(app.ProductTitle(), app.BuildCode()), this);
    build->setObjectName(QStringLiteral("aboutBuild"));
    QFont bold = build->font();
    bold.setBold(true);
    build->setFont(bold);
    layout->addWidget(build);
    layout->addWidget(new QLabel(app.CompanyName(), this));
    layout->addWidget(new QLabel(QStringLiteral("Telephone: ") + kTelephone, this));
    // The same address fills both the mailto target and the visible text, with a fixed subject
    // line.
    auto* mail = new QLabel(QStringLiteral("<a href=\"mailto:%1?subject=I have a sales inquiry...\">%1</a>").arg(kSalesMail), this);
    mail->setObjectName(QStringLiteral("aboutMail"));
    mail->setOpenExternalLinks(true);
    layout->addWidget(mail);
    auto* web = new QLabel(QStringLiteral("<a href=\"%1\" style=\"font-weight:bold\">%1</a>").arg(app.WebAddress()), this);
    web->setObjectName(QStringLiteral("aboutWeb"));
    web->setOpenExternalLinks(true);
    layout->addWidget(web);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The stretch goes in before the buttons, so OK sits at the bottom of the column however short
    // the labels are.
    layout->addStretch(1);
    layout->addWidget(buttons);
    top->addLayout(layout);
}
