#pragma once
// The entry dialog: adds or edits one access-list entry, or describes a rule to search for.

#include <QDialog>
#include <memory>

#include "model/aclentry.h"
#include "model/acllist.h"

class OvexApp;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class EntryDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Edit, Find };

    // The process-wide entry the dialog edits and the relation mode of the find mode.
    static ACLEntry& DialogEntry();
    static int& RelationMode();

    // `list` is the pane's list, for the analysis text (add and edit); `position` the entry at the
    // insertion position (add, null at the end) or the edited entry (edit, which must be in `list`).
    EntryDialog(OvexApp& app, Mode mode, const ACLList* list, const ACLEntry* position, QWidget* parent);
    ~EntryDialog() override;

    // Runs the dialog through the application. Add: the new values are in DialogEntry(). Edit:
    // `entry` receives them. Find: DialogEntry() is the rule, RelationMode() the relation.
    static bool Add(OvexApp& app, const ACLList& list, const ACLEntry* position, QWidget* parent);
    static bool Edit(OvexApp& app, const ACLList& list, ACLEntry& entry, QWidget* parent);
    static bool Find(OvexApp& app, QWidget* parent);

    // Reads the controls into `out`; false (and a box when `loud`) when a port field is refused.
    bool ReadInto(ACLEntry& out, bool loud);
    QString AnalysisText() const;

    void accept() override;

private:
    struct Side {
        QLineEdit* address = nullptr;
        QComboBox* mask = nullptr;
        QComboBox* portMode = nullptr;
        QLineEdit* port1 = nullptr;
        QLineEdit* port2 = nullptr;
        QLabel* through = nullptr;
    };
    void Build();
    void BuildSide(Side& side, const QString& name, const QString& label, class QGridLayout* grid, int row);
    void Fill();
    void UpdateStates();
    void OnMessageChosen();
    void OnTypeOrCodeChosen();
    void FillCodes(uint16_t type);
    void Refresh();
    void ShowAnalysis(const QString& text);

    OvexApp& mApp;
    Mode mMode;
    ACLEntry mOriginal;             // the entry as it opened
    std::unique_ptr<ACLList> mCopy; // analysed in place of the pane's list
    const ACLEntry* mCopyPosition = nullptr;
    bool mKeepAddresses = false;    // IPv6 entries keep what the dialog cannot show
    bool mTracking = false;
    bool mRetryPending = false;     // a refresh waits for the engine

    QRadioButton* mPermit = nullptr;
    QRadioButton* mDeny = nullptr;
    QComboBox* mRelation = nullptr;
    QComboBox* mProtocol = nullptr;
    Side mSource, mTarget;
    QComboBox* mMessage = nullptr;
    QComboBox* mType = nullptr;
    QComboBox* mCode = nullptr;
    QCheckBox* mEstablished = nullptr;
    QCheckBox* mLog = nullptr;
    QLineEdit* mNotes = nullptr;
    QLabel* mAnalysis = nullptr;
    QLabel* mIpv6Note = nullptr;
};
