// The text viewer: suggested names, saving, copying.
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QTextEdit>

#include "devices/deploylog.h"
#include "guifixture.h"
#include "textviewer.h"

namespace {

// Colons in the device part and in the date both become hyphens, so fe80::1 gives fe80--1. The
// name stops at the first line break and then has neither the rest nor the date: a\r\nb gives
// config-a.txt.
TEST(SuggestedNames, ColonsBecomeHyphensAndLineBreaksEndTheName)
{
    const std::time_t when = 1204812131;
    const QString date = QString::fromStdString(DeployLogTime(when)).replace(QLatin1Char(':'), QLatin1Char('-'));
    EXPECT_EQ(SuggestedName("config-", "10.0.0.1", when), QStringLiteral("config-10.0.0.1-") + date + QStringLiteral(".txt"));
    EXPECT_EQ(SuggestedName("config-", "fe80::1", when), QStringLiteral("config-fe80--1-") + date + QStringLiteral(".txt"));
    EXPECT_EQ(SuggestedName("config-", "a\r\nb", when), QStringLiteral("config-a.txt"));
    // The formatted date is 24 characters long.
    EXPECT_EQ(date.size(), 24);
}

TEST(LineEnds, EveryKindBecomesCrLf)
{
    // Each of \n, \r and \r\n becomes one \r\n, while \n\r counts as two breaks.
    EXPECT_EQ(WithCrLf(QStringLiteral("a\nb\rc\r\nd\n\re")), QStringLiteral("a\r\nb\r\nc\r\nd\r\n\r\ne"));
    EXPECT_EQ(WithCrLf(QString()), QString());
}

using ViewerTest = GuiFixture;

TEST_F(ViewerTest, SaveAsWritesCrLfAndReplacesAReadOnlyFile)
{
    Start();
    TextViewer* viewer = TextViewer::Open(*mApp, QStringLiteral("interface e0\n ip access-group 101 in\n"),
                                          QStringLiteral("Device Configuration Information"),
                                          QStringLiteral("config-r1.txt"));
    // The title gets the prefix Ovex - and the editor is read-only.
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Ovex - Device Configuration Information"));
    EXPECT_TRUE(viewer->Editor()->isReadOnly());
    WriteFile("old.txt", "old");
    // old.txt is made read-only for its owner, yet SaveAs must still replace it.
    QFile::setPermissions(Path("old.txt"), QFileDevice::ReadOwner);
    mUi->QueueFile(Path("old.txt"));
    EXPECT_TRUE(viewer->SaveAs());
    // The suggested name given to Open is offered in the file dialog.
    EXPECT_EQ(mUi->Last()->mText, QStringLiteral("config-r1.txt"));
    // The saved text has CRLF line ends.
    EXPECT_EQ(ReadFile("old.txt"), QByteArray("interface e0\r\n ip access-group 101 in\r\n"));
    // A name without a suffix gets ".TXT".
    mUi->QueueFile(Path("plain"));
    EXPECT_TRUE(viewer->SaveAs());
    EXPECT_TRUE(QFile::exists(Path("plain.TXT")));
    // An unwritable place says so and keeps the viewer.
    mUi->QueueFile(Path("no/such/folder/x.txt"));
    EXPECT_FALSE(viewer->SaveAs());
    EXPECT_EQ(Boxes().back(), QStringLiteral("Error|The file could not be saved."));
    viewer->close();
}

TEST_F(ViewerTest, SavedConfigurationsAreReadOnlyAndCanBeSavedOverAgain)
{
    Start();
    mUi->QueueFile(Path("conf.txt"));
    EXPECT_TRUE(SaveTextToFile(*mApp, QStringLiteral("hostname r1\n"), QStringLiteral("config-r1.txt")));
    // SaveTextToFile leaves the saved file without owner write permission, yet the second save
    // over it succeeds.
    EXPECT_FALSE(QFileInfo(Path("conf.txt")).permissions() & QFileDevice::WriteOwner);
    mUi->QueueFile(Path("conf.txt"));
    EXPECT_TRUE(SaveTextToFile(*mApp, QStringLiteral("hostname r2\n"), QStringLiteral("config-r1.txt")));
    EXPECT_EQ(ReadFile("conf.txt"), QByteArray("hostname r2\r\n"));
    // The file dialog offers an All files filter.
    EXPECT_TRUE(mUi->Records().back().mFilters.contains(QStringLiteral("All files (*)")));
    // A failed write asks again; Cancel then ends it.
    mUi->QueueFile(Path("no/such/folder/x.txt"));
    EXPECT_FALSE(SaveTextToFile(*mApp, QStringLiteral("x"), QStringLiteral("x.txt")));
    // The error box includes error number 9 and the I/O error text.
    EXPECT_EQ(Boxes().back(), QStringLiteral("Error|Error #9: I/O error\r\nCould not save file"));
}

TEST_F(ViewerTest, CopyUsesCrLfAndIsGreyedWithoutSelection)
{
    Start();
    TextViewer* viewer = TextViewer::Open(*mApp, QStringLiteral("one\ntwo\n"), QStringLiteral("Access List Information"),
                                          QStringLiteral("x.txt"));
    // Copy stays disabled until some text is selected.
    EXPECT_FALSE(viewer->CopyAction()->isEnabled());
    viewer->Editor()->selectAll();
    EXPECT_TRUE(viewer->CopyAction()->isEnabled());
    viewer->Copy();
    // The clipboard receives the text with CRLF line ends.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\r\ntwo\r\n"));
    viewer->close();
}

}  // namespace
