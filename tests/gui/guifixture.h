#pragma once
// A started OvexApp on the offscreen platform with its own data folder and settings files, and a
// ScriptedInteraction that records every question and answers from the test's queues.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "devicetree.h"
#include "logwindow.h"
#include "mainwindow.h"
#include "ovexapp.h"
#include "scriptedinteraction.h"
#include "showninteraction.h"

// Lets events run until the condition holds or about five seconds passed.
template <class Condition>
bool WaitFor(Condition condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : mName(name), mOld(qgetenv(name)), mHad(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (mHad)
            qputenv(mName, mOld);
        else
            qunsetenv(mName);
    }

private:
    const char* mName;
    QByteArray mOld;
    bool mHad;
};

class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mHome = std::make_unique<ScopedEnv>("OVEX_HOME", mDir.path().toLocal8Bit());
        mUser = std::make_unique<ScopedEnv>("OVEX_SETTINGS_USER", Path("user.conf").toLocal8Bit());
        mMachine = std::make_unique<ScopedEnv>("OVEX_SETTINGS_MACHINE", Path("machine.conf").toLocal8Bit());
    }

    void TearDown() override
    {
        Stop();
        mMachine.reset();
        mUser.reset();
        mHome.reset();
    }

    QString Path(const char* name) const { return mDir.filePath(QString::fromLatin1(name)); }

    void WriteFile(const char* name, const QByteArray& bytes)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray ReadFile(const char* name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Builds and starts the program, then runs the deferred start-up. `prepare` may queue
    // answers for start-up or change the options; `aclPath` is the program's argument.
    void Start(const std::function<void(ScriptedInteraction&, OvexApp::Options&)>& prepare = {},
               const QString& aclPath = {})
    {
        std::unique_ptr<ScriptedInteraction> scripted;
        if (mShowDialogs)
            scripted = std::make_unique<ShownInteraction>();
        else
            scripted = std::make_unique<ScriptedInteraction>();
        mUi = scripted.get();
        OvexApp::Options options;
        options.mSplash = false;
        options.mSingleInstance = false;
        options.mUpdateCheck = false;
        if (prepare)
            prepare(*scripted, options);
        options.mInteraction = std::move(scripted);
        mApp = std::make_unique<OvexApp>(std::move(options));
        ASSERT_TRUE(mApp->StartUp(aclPath));
        mApp->DeferredStartUp();
    }

    void Stop()
    {
        if (!mApp)
            return;
        // Let queued work (log appends, saves) run before the windows go.
        QApplication::processEvents();
        mApp.reset();
        mUi = nullptr;
    }

    MainWindow& Main() { return *mApp->Main(); }
    DeviceTree& Tree() { return *mApp->Tree(); }
    LogWindow& Log() { return *mApp->Log(); }

    // The texts of the message boxes shown so far, "caption|text".
    std::vector<QString> Boxes() const
    {
        std::vector<QString> out;
        for (const auto& record : mUi->Messages())
            out.push_back(record.mCaption + QLatin1Char('|') + record.mText);
        return out;
    }

    // Boxes and dialogs are shown for real and answered through ModalAnswers (shownfixture.h).
    bool mShowDialogs = false;
    QTemporaryDir mDir;
    std::unique_ptr<ScopedEnv> mHome, mUser, mMachine;
    std::unique_ptr<OvexApp> mApp;
    ScriptedInteraction* mUi = nullptr;
};

// A dialog handler that runs `fill` on the dialog cast to D, then returns `result`.
template <class D, class Fill>
ScriptedInteraction::DialogHandler Answer(Fill fill, int result = QDialog::Accepted)
{
    return [fill, result](QDialog& dialog, DialogKind) {
        auto* typed = dynamic_cast<D*>(&dialog);
        EXPECT_NE(typed, nullptr);
        if (typed)
            fill(*typed);
        return result;
    };
}
