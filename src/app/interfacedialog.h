#pragma once
// "Interface Not Found in Router": a deployment asks for an interface the device does not have;
// the operator picks one of the device's interfaces instead, or cancels the deployment.

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;

class InterfaceDialog : public QDialog {
    Q_OBJECT
public:
    InterfaceDialog(const QString& missing, const std::vector<std::string>& deviceInterfaces, QWidget* parent);
    // The index of the chosen interface; -1 when none.
    int Chosen() const;
    QComboBox* Choices() const { return mChoices; }

private:
    QComboBox* mChoices;
};
