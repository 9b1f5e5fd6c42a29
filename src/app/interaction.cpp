/*
 * Implements the Qt version of Interaction. Each call builds a local QMessageBox or QFileDialog,
 * runs it modally and turns the Qt result back into the program's own types. Private helpers map
 * MessageButtons and MessageIcon to Qt flags, and map the clicked button back to a MessageResult.
 * Both choosers pass their filter lines through CaseInsensitiveFilters, and the save chooser then
 * runs the chosen name through WithDefaultSuffix. ConfigurationFileChoice only fills in a
 * FileChoice for callers; it shows nothing itself.
 */
#include "interaction.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

// Each button set maps to the Qt flags of one box. The trailing return is reached only for a value
// outside the enum.
QMessageBox::StandardButtons ToQt(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok: return QMessageBox::Ok;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToQt(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Turns the value returned by exec() into a MessageResult. Any button not listed, such as Cancel
// or closing the box without a button, falls into the default branch.
MessageResult FromQt(int button, MessageButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok: return MessageResult::Ok;
    case QMessageBox::Yes: return MessageResult::Yes;
    case QMessageBox::No: return MessageResult::No;
    case QMessageBox::Retry: return MessageResult::Retry;
    default:
        // Escape on a box without Cancel closes it as its only answer.
        return buttons == MessageButtons::Ok ? MessageResult::Ok : MessageResult::Cancel;
    }
}

}  // namespace

// The suffix is added only when the path and the suffix are both non-empty and QFileInfo finds no
// suffix on the file name. For example, "/tmp/list" with "ACL" becomes "/tmp/list.ACL", while
// "/tmp/list.acl" comes back unchanged.
QString WithDefaultSuffix(const QString& path, const QString& suffix)
{
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffix;
}

QStringList CaseInsensitiveFilters(const QStringList& filters)
{
    // Captures the contents of the last parenthesised group at the end of a filter line. It is
    // static, so it is compiled only once.
    static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    QStringList out;
    for (const QString& filter : filters) {
        const QRegularExpressionMatch match = patterns.match(filter);
        // A line with no trailing pattern group is passed on as it stands.
        if (!match.hasMatch()) {
            out << filter;
            continue;
        }
        QStringList both;
        // Each space-separated pattern is added in upper case, then in lower case, and repeats are
        // skipped. So "(*.TXT)" becomes "(*.TXT *.txt)" and "(*)" stays "(*)".
        for (const QString& pattern : match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            for (const QString& variant : {pattern.toUpper(), pattern.toLower()}) {
                if (!both.contains(variant))
                    both << variant;
            }
        }
        // Only the final group matches the expression, so an earlier parenthesised part of the
        // description, such as "(TXT Files)", is kept as text in front of the rebuilt group.
        out << filter.left(match.capturedStart(0)) + QLatin1Char('(') + both.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
    }
    return out;
}

MessageResult QtInteraction::ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                                         MessageButtons buttons, MessageIcon icon)
{
    // The program's texts use CR LF inside messages.
    QString shown = text;
    // QMessageBox breaks lines on LF alone, so each CR LF pair is reduced to a single LF before
    // the text is shown.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(ToQt(icon), caption, shown, ToQt(buttons), owner);
    // A question with a warning (deleting) defaults to the safe answer.
    if (buttons == MessageButtons::YesNo && icon == MessageIcon::Warning)
        box.setDefaultButton(QMessageBox::No);
    box.setObjectName(QStringLiteral("messageBox"));
    return FromQt(box.exec(), buttons);
}

std::optional<QString> QtInteraction::OpenFile(QWidget* owner, const FileChoice& choice)
{
    QFileDialog dialog(owner, choice.mTitle, choice.mInitialPath);
    dialog.setNameFilters(CaseInsensitiveFilters(choice.mFilters));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // mMustExist selects ExistingFile, so the dialog accepts only a file that is already there.
    // Otherwise any name may be typed.
    dialog.setFileMode(choice.mMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Cancel or an empty selection gives nullopt. Only the first selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> QtInteraction::SaveFile(QWidget* owner, const FileChoice& choice)
{
    QFileDialog dialog(owner, choice.mTitle, choice.mInitialPath);
    dialog.setNameFilters(CaseInsensitiveFilters(choice.mFilters));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The default suffix is set on the dialog and applied again to the returned path at the end.
    // WithDefaultSuffix leaves a name that already has a suffix alone, so a name the dialog has
    // already completed is not extended twice.
    dialog.setDefaultSuffix(choice.mDefaultSuffix);
    // QFileDialog asks before overwriting unless DontConfirmOverwrite is set, so the option is set
    // only when mConfirmOverwrite is false.
    if (!choice.mConfirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return WithDefaultSuffix(dialog.selectedFiles().front(), choice.mDefaultSuffix);
}

// The kind is ignored here. The result is whatever exec() returns: Accepted, Rejected, or a code
// the dialog passed to done().
int QtInteraction::RunDialog(QDialog& dialog, DialogKind)
{
    return dialog.exec();
}

FileChoice ConfigurationFileChoice(const QString& title)
{
    FileChoice choice;
    choice.mTitle = title;
    // The patterns are in upper case only; CaseInsensitiveFilters adds the lower-case forms when a
    // chooser shows them. The default suffix and the initial path stay empty.
    choice.mFilters = {QStringLiteral("Cisco Configuration Files (TXT Files) (*.TXT)"), QStringLiteral("All files (*)")};
    choice.mMustExist = true;
    return choice;
}
