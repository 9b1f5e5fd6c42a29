#pragma once
// "Conversion Errors": the conversion log of an import.

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

class ConversionErrorsDialog : public QDialog {
    Q_OBJECT
public:
    ConversionErrorsDialog(const QString& text, QWidget* parent);
    QString Text() const;

private:
    QPlainTextEdit* mText = nullptr;
};
