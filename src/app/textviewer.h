#pragma once
// The text viewer: any number of read-only windows showing a device's configuration, its access
// lists or the deployment log, with Save As, Page Setup, Print and Copy.

#include <QMainWindow>
#include <QMarginsF>
#include <ctime>
#include <string_view>

class OvexApp;
class QAction;
class QTextEdit;

// "<prefix><name>-<date>.txt": the date as "Thu Mar 06 14-02-11 2008" (colons, here and in the
// name, become hyphens); the text ends at the first line break before ".txt" is added.
QString SuggestedName(std::string_view prefix, std::string_view name, std::time_t now = std::time(nullptr));
// Every CR LF, lone CR and lone LF becomes CR LF.
QString WithCrLf(const QString& text);
// Asks for a file (filter "Router config (TXT) files") and writes the text with CR LF line ends;
// the file is made read-only. Asks again after a failed write. True when saved.
bool SaveTextToFile(OvexApp& app, const QString& text, const QString& suggestedName);

class TextViewer : public QMainWindow {
    Q_OBJECT
public:
    // Opens a viewer titled "Ovex - <titleSuffix>".
    static TextViewer* Open(OvexApp& app, const QString& text, const QString& titleSuffix,
                            const QString& suggestedName);

    TextViewer(OvexApp& app, const QString& text, const QString& titleSuffix, const QString& suggestedName);
    ~TextViewer() override;

    QTextEdit* Editor() const { return mEdit; }
    const QString& Suggested() const { return mSuggested; }
    QAction* CopyAction() const { return mCopy; }

    bool SaveAs();
    void PageSetup();
    void Print();
    void Copy();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    OvexApp& mApp;
    QTextEdit* mEdit;
    QString mSuggested;
    QAction* mCopy = nullptr;
    QMarginsF mMarginsInches{1, 1, 1, 1};
};
