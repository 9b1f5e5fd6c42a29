#pragma once
// The interaction of the tests: records every question and answers from queues the test fills.
// An empty queue answers Cancel (or nothing) and counts as unanswered, which a test can assert on.
// A box with only an OK button is answered OK without taking from the queue.

#include <deque>
#include <functional>
#include <vector>

#include "interaction.h"

class ScriptedInteraction : public Interaction {
public:
    enum class Kind { Message, OpenFile, SaveFile, Dialog };
    struct Record {
        Kind mKind;
        QString mText;        // message text, or the chooser's initial path
        QString mCaption;     // message caption, or the chooser's title
        MessageButtons mButtons = MessageButtons::Ok;
        MessageIcon mIcon = MessageIcon::None;
        DialogKind mDialog = DialogKind::Generic;
        QStringList mFilters;
        bool mAnswered = true;
    };
    // Receives the dialog while it is set up but not shown; returns its result.
    using DialogHandler = std::function<int(QDialog&, DialogKind)>;

    void QueueMessage(MessageResult answer) { mMessages.push_back(answer); }
    void QueueFile(std::optional<QString> path) { mFiles.push_back(std::move(path)); }
    void QueueDialog(DialogHandler handler) { mDialogs.push_back(std::move(handler)); }

    const std::vector<Record>& Records() const { return mRecords; }
    // Records of message boxes only.
    std::vector<Record> Messages() const;
    const Record* Last() const { return mRecords.empty() ? nullptr : &mRecords.back(); }
    int Unanswered() const;
    bool AllQueuesEmpty() const { return mMessages.empty() && mFiles.empty() && mDialogs.empty(); }
    void Clear();

    MessageResult ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                              MessageButtons buttons, MessageIcon icon) override;
    std::optional<QString> OpenFile(QWidget* owner, const FileChoice& choice) override;
    std::optional<QString> SaveFile(QWidget* owner, const FileChoice& choice) override;
    int RunDialog(QDialog& dialog, DialogKind kind) override;

    // Called for every question before it is answered (a test may look at the windows then).
    std::function<void(const Record&)> mObserver;

protected:
    void Remember(const Record& record)
    {
        if (mObserver)
            mObserver(record);
        mRecords.push_back(record);
    }

private:
    std::optional<QString> NextFile(Kind kind, const FileChoice& choice);

    std::deque<MessageResult> mMessages;
    std::deque<std::optional<QString>> mFiles;
    std::deque<DialogHandler> mDialogs;
    std::vector<Record> mRecords;
};
