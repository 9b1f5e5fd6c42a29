#pragma once
// The started program with its access-list window at hand, list files and ovexctl runs for
// comparisons.
#include <QProcess>
#include <string>

#include "common/entries.h"
#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editorhost.h"
#include "guifixture.h"
#include "model/aclfile.h"
#include "model/acllist.h"

class EditorFixture : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        Start();
    }
    AccessWindow& Window() { return *static_cast<AccessWindow*>(mApp->Editor()->Window()); }
    AccessListPane& In() { return Window().PaneOf(Pane::Inbound); }
    AccessListPane& Out() { return Window().PaneOf(Pane::Outbound); }

    QString SaveListFile(const char* name, ACLList& list)
    {
        EXPECT_TRUE(SaveList(list, Path(name).toLocal8Bit().constData(), 710));
        return Path(name);
    }
    // Runs ovexctl; its exit code (-1 when it did not finish), standard output and error.
    int RunOvexctl(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral(OVEX_OVEXCTL_PATH), args);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return -1;
        if (out) *out = process.readAllStandardOutput();
        if (err) *err = process.readAllStandardError();
        return process.exitCode();
    }
    // The file image of a list with every creation time cleared (entries made by an import,
    // simplification or merge carry the second they were made).
    static std::string ImageWithoutTimes(ACLList list)
    {
        for (ACLEntry* e = list.mHead; e; e = e->mNext) e->mCreated = 0;
        std::string image;
        EXPECT_TRUE(BuildListImage(list, 710, image));
        return image;
    }
    std::string FileWithoutTimes(const QString& path)
    {
        ACLList list;
        EXPECT_TRUE(LoadList(list, QFile::encodeName(path).constData()));
        return ImageWithoutTimes(std::move(list));
    }
};
