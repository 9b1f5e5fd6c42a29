#pragma once
// "Export To Cisco": which lists to export and under which names.

#include <QDialog>
#include <QStringList>

// The name as IOS takes it for a list: characters it refuses in a name (blanks, quotes, "?",
// anything outside printable ASCII) become "_", and a name that is not a list number but starts
// with something other than a letter gets "ACL_" in front.
QString IosListName(const QString& name);

class QCheckBox;
class QLineEdit;
class QPushButton;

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
