#pragma once
// The text viewer: any number of read-only windows showing a device's configuration, its access
// lists, the deployment log, or an HTML page (a report, the manual), with Save As, Page Setup, Print,
// Copy and Find.

#include <QMainWindow>
#include <QMarginsF>
#include <QTextBrowser>
#include <ctime>
#include <string_view>

class OvexApp;
class QAction;
class QLineEdit;

// "<prefix><name>-<date>.txt": the date as "Thu Mar 06 14-02-11 2008" (colons, here and in the
// name, become hyphens); the text ends at the first line break before ".txt" is added.
QString SuggestedName(std::string_view prefix, std::string_view name, std::time_t now = std::time(nullptr));
// Every CR LF, lone CR and lone LF becomes CR LF.
QString WithCrLf(const QString& text);
// Asks for a file (filter "Router config (TXT) files", or `filter` when given) and writes the text
// with CR LF line ends; the file is made read-only. Asks again after a failed write. True when saved.
bool SaveTextToFile(OvexApp& app, const QString& text, const QString& suggestedName, const QString& filter = {});
// True when the desktop has a program that opens a web page (a browser or a launcher).
bool BrowserAvailable();

class TextViewer : public QMainWindow {
    Q_OBJECT
public:
    // Opens a viewer titled "Ovex - <titleSuffix>".
    static TextViewer* Open(OvexApp& app, const QString& text, const QString& titleSuffix,
                            const QString& suggestedName);
    // Opens a viewer of an HTML page (a report, the manual); `source` is the file it came from,
    // offered to the browser by "Open in Browser" when there is one.
    static TextViewer* OpenHtml(OvexApp& app, const QString& html, const QString& titleSuffix, const QString& source);

    TextViewer(OvexApp& app, const QString& text, const QString& titleSuffix, const QString& suggestedName);
    ~TextViewer() override;

    QTextEdit* Editor() const { return mEdit; }
    const QString& Suggested() const { return mSuggested; }
    QAction* CopyAction() const { return mCopy; }
    QAction* BrowserAction() const { return mBrowser; }
    QLineEdit* FindText() const { return mFindText; }

    bool SaveAs();
    // Shows the find bar; FindNext looks for its text after the cursor, wrapping once.
    void ShowFind();
    bool FindNext();
    void PageSetup();
    void Print();
    void Copy();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(class QKeyEvent* event) override;

private:
    void BringToFront();

    OvexApp& mApp;
    QTextBrowser* mEdit;
    QWidget* mFindBar = nullptr;
    QLineEdit* mFindText = nullptr;
    QAction* mBrowser = nullptr;
    QString mSource;
    QString mHtmlText;
    bool mHtml = false;
    QString mSuggested;
    QAction* mCopy = nullptr;
    QMarginsF mMarginsInches{1, 1, 1, 1};
};
