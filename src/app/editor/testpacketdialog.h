#pragma once
// "Test Packet": the operator describes one packet and sees which line of the pane's list decides
// it (or the default at the end); the deciding row is selected in the pane.

#include <QDialog>
#include <QString>
#include <optional>

#include "analysis/exact.h"
#include "analysis/packet.h"

class AccessListPane;
class OvexApp;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// What the operator typed, field by field.
struct PacketFields {
    QString protocol, source, sourcePort, target, targetPort, icmpType, icmpCode;
    bool established = false;
};

// The packet the fields describe, or nothing with the reason in `error`. Fields that mean nothing
// for the protocol are ignored.
std::optional<Packet> ReadPacketFields(const PacketFields& fields, QString* error);

// Which fields a protocol uses: ports (TCP, UDP), ICMP type and code (ICMP, ICMPv6), established
// (TCP).
struct PacketFieldUse {
    bool ports = false, icmp = false, established = false;
};
PacketFieldUse FieldsFor(const QString& protocol);

class TestPacketDialog : public QDialog {
    Q_OBJECT
public:
    TestPacketDialog(OvexApp& app, AccessListPane& pane, QWidget* parent);
    ~TestPacketDialog() override;
    static void Run(OvexApp& app, AccessListPane& pane);

    // Reads the fields and shows the decision; false (and a message box) on invalid input.
    bool Test();
    // What the result box says, as plain text.
    QString ResultText() const;

private:
    void UpdateFields();
    // Shows `html` as the result, readable as plain text over the accessibility bus too.
    void ShowResult(const QString& html);

    OvexApp& mApp;
    AccessListPane& mPane;
    PacketTracer mTracer;
    QString mFlattenError;
    QComboBox* mProtocol = nullptr;
    QLineEdit* mSource = nullptr;
    QLineEdit* mSourcePort = nullptr;
    QLineEdit* mTarget = nullptr;
    QLineEdit* mTargetPort = nullptr;
    QLineEdit* mType = nullptr;
    QLineEdit* mCode = nullptr;
    QCheckBox* mEstablished = nullptr;
    QLabel* mResult = nullptr;
};
