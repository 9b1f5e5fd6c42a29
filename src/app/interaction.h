#pragma once
// Every message box, file chooser and modal question of the program goes through one Interaction,
// owned by the application. The Qt implementation shows real dialogs; tests install
// ScriptedInteraction (scriptedinteraction.h), which records each text and caption and returns the
// answers queued by the test.

#include <QString>
#include <QStringList>
#include <optional>

class QDialog;
class QWidget;

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
// The answers keep the historic result numbers, which some callers compare with.
enum class MessageResult : int { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

// One file chooser. Filters are Qt filter lines ("Access List Files (*.ACL)"); the suffixes match
// in any case.
struct FileChoice {
    QString mTitle;
    QStringList mFilters;
    QString mDefaultSuffix;   // added when the chosen name has no suffix ("ACL", "TXT")
    QString mInitialPath;     // folder or suggested file
    bool mMustExist = true;        // open choosers
    bool mConfirmOverwrite = true; // save choosers
};

// What a dialog run through RunDialog is; the scripted implementation hands it to the test's
// handler, which can check the kind before it casts.
enum class DialogKind {
    Generic,
    DeviceEdit,             // "Editing Network Item"
    OperatorLogin,          // "Provide Operator Authentication"
    Preferences,
    About,
    InterfaceNotFound,      // "Interface Not Found in Router"
    InterfaceSubstitution,
    RollBack,               // "Roll back to a previous ACL"
    PageSetup,
    Print,
    EntryEditor,            // the editor's entry dialog
    FindEntry,
    TextSearch,
    MergeOptions,
    MergeConflict,
    ListChoice,             // "Choose INCOMING Access List"
    ConversionErrors,
    ExportCisco,
    Wizard,
};

class Interaction {
public:
    virtual ~Interaction() = default;

    // A message box owned by `owner` (the main window when null).
    virtual MessageResult ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                                      MessageButtons buttons = MessageButtons::Ok,
                                      MessageIcon icon = MessageIcon::None) = 0;
    // The chosen path, or nothing on Cancel.
    virtual std::optional<QString> OpenFile(QWidget* owner, const FileChoice& choice) = 0;
    virtual std::optional<QString> SaveFile(QWidget* owner, const FileChoice& choice) = 0;
    // Runs a modal dialog built by the caller and returns its result (QDialog::Accepted or
    // Rejected, or a custom code given to done()). The dialog's fields hold the answers afterwards.
    virtual int RunDialog(QDialog& dialog, DialogKind kind) = 0;
};

// The real dialogs.
class QtInteraction : public Interaction {
public:
    MessageResult ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                              MessageButtons buttons, MessageIcon icon) override;
    std::optional<QString> OpenFile(QWidget* owner, const FileChoice& choice) override;
    std::optional<QString> SaveFile(QWidget* owner, const FileChoice& choice) override;
    int RunDialog(QDialog& dialog, DialogKind kind) override;
};

// Adds the default suffix to a chosen save name that has none (any case counts as one).
QString WithDefaultSuffix(const QString& path, const QString& suffix);
// "Cisco Configuration Files (TXT Files) (*.TXT)" also matches *.txt: every pattern of a filter
// line is offered in upper and lower case.
QStringList CaseInsensitiveFilters(const QStringList& filters);

// The chooser for a device configuration file (import): "Cisco Configuration Files (TXT Files)"
// and "All files", the file must exist.
FileChoice ConfigurationFileChoice(const QString& title);
