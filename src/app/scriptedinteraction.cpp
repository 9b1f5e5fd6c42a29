/*
 * Scripted answers for tests. Each question (a message box, a file chooser or a dialog) becomes a
 * Record. The observer sees the Record first, then it is kept in mRecords, then it is answered
 * from the front of the queue for its kind. Open and save choosers share one file queue, in call
 * order. Messages, Unanswered and Last read the history, and Clear resets the history and all
 * three queues.
 */
#include "scriptedinteraction.h"

#include <QDialog>

std::vector<ScriptedInteraction::Record> ScriptedInteraction::Messages() const
{
    // Returns copies in the order the questions were asked.
    std::vector<Record> out;
    for (const Record& record : mRecords) {
        if (record.mKind == Kind::Message)
            out.push_back(record);
    }
    return out;
}

// Counts the questions that found their queue empty.
int ScriptedInteraction::Unanswered() const
{
    int count = 0;
    for (const Record& record : mRecords)
        count += record.mAnswered ? 0 : 1;
    return count;
}

// The observer is kept; only the history and the queued answers are dropped.
void ScriptedInteraction::Clear()
{
    mRecords.clear();
    mMessages.clear();
    mFiles.clear();
    mDialogs.clear();
}

MessageResult ScriptedInteraction::ShowMessage(QWidget*, const QString& text, const QString& caption,
                                               MessageButtons buttons, MessageIcon icon)
{
    Record record{Kind::Message, text, caption, buttons, icon, DialogKind::Generic, {}, true};
    // A box with only OK has one answer and takes nothing from the queue.
    const bool onlyOk = buttons == MessageButtons::Ok;
    // Example: Yes/No buttons with an empty queue are recorded as unanswered and return Cancel.
    // With No queued, the call returns No and the Record is answered.
    record.mAnswered = onlyOk || !mMessages.empty();
    // The observer runs before the Record is stored, so during the callback Last() still returns
    // the previous question.
    if (mObserver)
        mObserver(record);
    mRecords.push_back(record);
    if (onlyOk)
        return MessageResult::Ok;
    if (mMessages.empty())
        return MessageResult::Cancel;
    const MessageResult answer = mMessages.front();
    mMessages.pop_front();
    return answer;
}

// Records the chooser's initial path as the text and its title as the caption. A queued
// std::nullopt counts as answered but still returns no path, which is how a test can script a
// cancelled chooser.
std::optional<QString> ScriptedInteraction::NextFile(Kind kind, const FileChoice& choice)
{
    Record record{kind, choice.mInitialPath, choice.mTitle, MessageButtons::Ok, MessageIcon::None,
                  DialogKind::Generic, choice.mFilters, true};
    record.mAnswered = !mFiles.empty();
    if (mObserver)
        mObserver(record);
    mRecords.push_back(record);
    if (mFiles.empty())
        return std::nullopt;
    std::optional<QString> answer = mFiles.front();
    mFiles.pop_front();
    return answer;
}

std::optional<QString> ScriptedInteraction::OpenFile(QWidget*, const FileChoice& choice)
{
    return NextFile(Kind::OpenFile, choice);
}

std::optional<QString> ScriptedInteraction::SaveFile(QWidget*, const FileChoice& choice)
{
    std::optional<QString> path = NextFile(Kind::SaveFile, choice);
    // The default suffix is only applied to a path that was given; a cancelled chooser stays
    // std::nullopt.
    if (path)
        return WithDefaultSuffix(*path, choice.mDefaultSuffix);
    return path;
}

// The dialog is passed to the handler without being shown. With no handler queued, the call
// returns Rejected.
int ScriptedInteraction::RunDialog(QDialog& dialog, DialogKind kind)
{
    Record record{Kind::Dialog, QString(), dialog.windowTitle(), MessageButtons::Ok, MessageIcon::None, kind, {},
                  true};
    record.mAnswered = !mDialogs.empty();
    if (mObserver)
        mObserver(record);
    mRecords.push_back(record);
    if (mDialogs.empty())
        return QDialog::Rejected;
    // The handler is moved out and popped before it runs, so a handler that asks another question
    // takes the next queued answer, not itself.
    DialogHandler handler = std::move(mDialogs.front());
    mDialogs.pop_front();
    return handler(dialog, kind);
}
