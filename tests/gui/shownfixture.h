#pragma once
// Dialogs as a person meets them. The program's own Qt interaction shows every message box and
// dialog modally; the test answers whatever becomes the active modal widget, from the event loop
// the dialog itself runs, after checking that a person could use it. File choosers stay scripted:
// the chooser a person sees is the platform's, not the program's.
//
//   Modal().Then("entry dialog", [&](QWidget& w) { ... Click(w, "entryOk"); });
//   QTest::mouseClick(button, Qt::LeftButton);        // opens it; returns once it closed
//   EXPECT_TRUE(Modal().Done()) << Modal().Report();

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <vector>

#include "guifixture.h"

// Answers modal widgets in the order they appear. A modal widget nobody expected is a failure and
// is closed, so a test never hangs on it; an expected one that never came is reported by Done().
class ModalAnswers {
public:
    using Answer = std::function<void(QWidget&)>;

    ModalAnswers()
    {
        mPoll.setInterval(10);
        QObject::connect(&mPoll, &QTimer::timeout, [this] { Poll(); });
        mPoll.start();
    }

    void Then(const QString& what, Answer answer) { mPending.push_back({what, std::move(answer)}); }

    bool Done() const { return mPending.empty() && mFailures.isEmpty(); }
    QString Report() const
    {
        QStringList lines = mFailures;
        for (const auto& pending : mPending)
            lines << QStringLiteral("never shown: ") + pending.first;
        return lines.join(QLatin1Char('\n'));
    }
    // Titles (or texts for boxes) of the modal widgets seen so far.
    const QStringList& Seen() const { return mSeen; }
    void Fail(const QString& why) { mFailures << why; }

    // Waits until every expected modal widget was answered (or a failure was recorded).
    bool WaitDone(int timeoutMs = 10000)
    {
        return WaitFor([this] { return mPending.empty() || !mFailures.isEmpty(); }, timeoutMs) && Done();
    }

private:
    static QString Describe(QWidget& w)
    {
        if (auto* box = qobject_cast<QMessageBox*>(&w))
            return box->windowTitle() + QLatin1Char('|') + box->text();
        return w.windowTitle();
    }

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            mLast = nullptr;
            return;
        }
        // Progress dialogs are modal too, but they are no question: the operation closes them.
        if (modal == mLast || modal->property("ovexProgress").toBool())
            return;
        mLast = modal;
        // A dialog whose answer is still running is active again once a box it opened has closed.
        for (const QPointer<QWidget>& answering : mAnswering) {
            if (answering == modal)
                return;
        }
        const QString description = Describe(*modal);
        mSeen << description;
        // A disabled dialog is one a person cannot answer.
        if (!modal->isEnabled()) {
            mFailures << QStringLiteral("shown disabled: ") + description;
            Close(modal);
            return;
        }
        if (mPending.empty()) {
            mFailures << QStringLiteral("not expected: ") + description;
            Close(modal);
            return;
        }
        Answer answer = std::move(mPending.front().second);
        mPending.pop_front();
        // Answered from a timer of its own: an answer that opens a further modal box blocks in
        // that box's event loop, where this poll must keep running.
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, &mPoll, [this, target, answer = std::move(answer)] {
            if (!target)
                return;
            mAnswering.push_back(target);
            answer(*target);
            mAnswering.pop_back();
        });
    }

    static void Close(QWidget* modal)
    {
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, [target] {
            if (auto* dialog = qobject_cast<QDialog*>(target.data()))
                dialog->reject();
            else if (target)
                target->close();
        });
    }

    QTimer mPoll;
    QPointer<QWidget> mLast;
    std::vector<QPointer<QWidget>> mAnswering;
    std::deque<std::pair<QString, Answer>> mPending;
    QStringList mFailures;
    QStringList mSeen;
};

// The child named `name`, or a failed expectation.
template <class W = QWidget>
W* Child(QWidget& parent, const char* name)
{
    W* child = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << "no " << name << " in " << parent.windowTitle().toStdString();
    return child;
}

// True when a person could use the widget: shown and enabled, its window included.
inline bool Usable(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && w->window()->isEnabled();
}

// Clicks a button of a message box by its role.
inline void Press(QWidget& w, QMessageBox::StandardButton which)
{
    auto* box = qobject_cast<QMessageBox*>(&w);
    EXPECT_NE(box, nullptr) << "not a message box: " << w.windowTitle().toStdString();
    if (!box)
        return;
    QAbstractButton* button = box->button(which);
    EXPECT_TRUE(Usable(button)) << box->text().toStdString();
    if (button)
        button->click();
}

// Clicks a dialog's button box button by its standard role (Ok, Cancel, ...).
inline void Press(QWidget& w, QDialogButtonBox::StandardButton which)
{
    for (QDialogButtonBox* buttons : w.findChildren<QDialogButtonBox*>()) {
        if (QPushButton* button = buttons->button(which)) {
            EXPECT_TRUE(Usable(button)) << w.windowTitle().toStdString();
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no such button in " << w.windowTitle().toStdString();
}

// Clicks the named button after checking a person could.
inline void Click(QWidget& w, const char* name)
{
    if (auto* button = Child<QAbstractButton>(w, name)) {
        EXPECT_TRUE(Usable(button)) << name;
        button->click();
    }
}

// Types into the named line edit as a person would (select all, then keys).
inline void Type(QWidget& w, const char* name, const QString& text)
{
    if (auto* edit = Child<QLineEdit>(w, name)) {
        EXPECT_TRUE(Usable(edit)) << name;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
}

// Chooses the named combo box's item of that text as a person would (the list's item, activated).
inline void Choose(QWidget& w, const char* name, const QString& text)
{
    if (auto* box = Child<QComboBox>(w, name)) {
        EXPECT_TRUE(Usable(box)) << name;
        const int index = box->findText(text);
        EXPECT_GE(index, 0) << name << ": no " << text.toStdString();
        box->setFocus();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
}

// GuiFixture with shown dialogs. Set mShowDialogs before Start in fixtures that derive from one
// that starts the program itself.
class ShownFixture : public GuiFixture {
protected:
    ShownFixture() { mShowDialogs = true; }
    ModalAnswers& Modal() { return mModal; }

    // A first start without devices offers the Quick Start Wizard: close it as a person would.
    void DismissWizard()
    {
        mModal.Then(QStringLiteral("Quick Start Wizard"), [](QWidget& w) {
            if (auto* dialog = qobject_cast<QDialog*>(&w))
                dialog->reject();
        });
        EXPECT_TRUE(mModal.WaitDone()) << mModal.Report().toStdString();
    }

    ModalAnswers mModal;
};
