/*
 * Shows an import's conversion log read-only in a scrolling text box with a single OK button; Text
 * returns what the box holds.
 */
#include "editor/conversionerrorsdialog.h"

#include "editor/dialogbuttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ConversionErrorsDialog::ConversionErrorsDialog(const QString& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("conversionErrors"));
    setWindowTitle(QStringLiteral("Conversion Errors"));
    auto* layout = new QVBoxLayout(this);
    mText = new QPlainTextEdit(this);
    mText->setObjectName(QStringLiteral("conversionLog"));
    mText->setReadOnly(true);
    mText->setPlainText(text);
    mText->setAccessibleName(QStringLiteral("Conversion log"));
    mText->setMinimumSize(560, 260);
    layout->addWidget(mText);
    // DialogButtons connects OK to accept, so the dialog simply closes when it is pressed.
    layout->addWidget(DialogButtons(this, QDialogButtonBox::Ok));
}

QString ConversionErrorsDialog::Text() const { return mText->toPlainText(); }
