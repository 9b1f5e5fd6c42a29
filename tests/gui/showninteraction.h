#pragma once
// The interaction of tests that meet dialogs as a person does (shownfixture.h): boxes and dialogs
// are shown by the program's own Qt interaction; file choices stay scripted.

#include "scriptedinteraction.h"

// Shows boxes and dialogs for real; records message boxes as the scripted interaction does.
class ShownInteraction : public ScriptedInteraction {
public:
    MessageResult ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                              MessageButtons buttons, MessageIcon icon) override
    {
        Remember(Record{Kind::Message, text, caption, buttons, icon, DialogKind::Generic, {}, true});
        return mReal.ShowMessage(owner, text, caption, buttons, icon);
    }
    int RunDialog(QDialog& dialog, DialogKind kind) override
    {
        Remember(Record{Kind::Dialog, QString(), dialog.windowTitle(), MessageButtons::Ok, MessageIcon::None, kind,
                        {}, true});
        return mReal.RunDialog(dialog, kind);
    }

private:
    QtInteraction mReal;
};
