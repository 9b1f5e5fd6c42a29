#pragma once
// The small dialogs of the Cisco configuration import and export: the list choice, the
// conversion errors and "Export To Cisco".

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Choose Name (or Number) of ACL to convert:" over the names followed by "Skip".
class ListChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ListChoiceDialog(const QString& title, const QStringList& names, QWidget* parent);
    // The chosen position; names.size() is "Skip" (chosen by position, so a list named "Skip"
    // can still be taken).
    int Chosen() const;
    QComboBox* Combo() const { return mCombo; }

private:
    QComboBox* mCombo = nullptr;
};

class ConversionErrorsDialog : public QDialog {
    Q_OBJECT
public:
    ConversionErrorsDialog(const QString& text, QWidget* parent);
    QString Text() const;

private:
    QPlainTextEdit* mText = nullptr;
};

class ExportCiscoDialog : public QDialog {
    Q_OBJECT
public:
    ExportCiscoDialog(bool inboundHasEntries, const QString& inboundName, bool outboundHasEntries,
                      const QString& outboundName, QWidget* parent);
    // The names of the checked lists; empty for the others.
    QString InboundName() const;
    QString OutboundName() const;

private:
    void UpdateStates();
    QCheckBox* mInbound = nullptr;
    QCheckBox* mOutbound = nullptr;
    QLineEdit* mInboundName = nullptr;
    QLineEdit* mOutboundName = nullptr;
    QPushButton* mOk = nullptr;
};
