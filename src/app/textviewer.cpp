/*
 * Read-only text windows and the helpers for saving text. SuggestedName builds file names, and
 * WithCrLf turns every line end into CR LF for saving and copying. SaveTextToFile and
 * TextViewer::SaveAs write through WriteFile. A TextViewer is a separate top-level window that
 * deletes itself on close and keeps its position under kViewerPos. Its File and Edit menus, its
 * find bar and its Escape key all act on one QTextBrowser, which holds plain text, or HTML when
 * the window comes from OpenHtml. Print margins are kept per window between Page Setup and Print.
 */
#include "textviewer.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "devices/deploylog.h"
#include "ovexapp.h"
#include "placement.h"

namespace {

// Settings key under which every viewer restores and saves its window position, so all viewers
// share one stored place.
const QString kViewerPos = QStringLiteral("Text_Viewer_Dialog_Pos");

// Writes the bytes to the path; an earlier read-only copy is replaced (the operator confirmed the
// overwrite). Returns 0, or the message to show.
QString WriteFile(const QString& path, const QByteArray& bytes)
{
    // The owner write bit is added back when it is missing, so a file made read-only by
    // SaveTextToFile can be written again. On success the result is an empty string.
    QFile file(path);
    if (file.exists() && !(file.permissions() & QFileDevice::WriteOwner))
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("The file could not be saved.");
    const qint64 written = file.write(bytes);
    // A short write or a failed flush is reported as a partial save, so a nearly full disk is not
    // taken for success.
    if (!file.flush() || written != bytes.size())
        return QStringLiteral("The file could not be saved in its entirety.  Please check your disk space.");
    return {};
}

}  // namespace

QString SuggestedName(std::string_view prefix, std::string_view name, std::time_t now)
{
    // Example, with the date format given in the header: prefix "config-", name "core-1" and a
    // time of Thu Mar 06 14:02:11 2008 give "config-core-1-Thu Mar 06 14-02-11 2008.txt".
    QString text = QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())) +
                   QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QLatin1Char('-') +
                   QString::fromStdString(DeployLogTime(now));
    text.replace(QLatin1Char(':'), QLatin1Char('-'));
    // Anything from the first CR or LF onward is dropped, so a line break in the name or in the
    // date text can never reach the file name.
    const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineEnd >= 0)
        text.truncate(lineEnd);
    return text + QStringLiteral(".txt");
}

QString WithCrLf(const QString& text)
{
    QString out;
    // Room for about one added CR per 16 characters, so the common case does not reallocate.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\r\n");
            // A CR followed by LF is written once as CR LF and the LF is skipped. Example:
            // "a\rb\nc\r\n" becomes "a\r\nb\r\nc\r\n".
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

bool BrowserAvailable()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    // On other systems a browser is assumed when BROWSER is set or when any of the listed
    // launchers is on the PATH.
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    for (const char* launcher : {"xdg-open", "gio", "kde-open", "gnome-open", "sensible-browser", "x-www-browser"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(launcher)).isEmpty())
            return true;
    return false;
#endif
}

bool SaveTextToFile(OvexApp& app, const QString& text, const QString& suggestedName, const QString& filter)
{
    // The conversion is done once; each retry of the loop writes the same bytes.
    const QByteArray bytes = WithCrLf(text).toUtf8();
    FileChoice choice;
    choice.mFilters = {filter.isEmpty() ? QStringLiteral("Router config (TXT) files (*.TXT)") : filter,
                       QStringLiteral("All files (*)")};
    choice.mDefaultSuffix = QStringLiteral("TXT");
    choice.mInitialPath = suggestedName;
    choice.mMustExist = false;
    // The loop ends only when a write succeeds (true) or the chooser is cancelled (false). After
    // each failed write it shows an error and asks for a path again.
    for (;;) {
        const std::optional<QString> path = app.SaveFile(choice);
        if (!path)
            return false;
        if (WriteFile(*path, bytes).isEmpty()) {
            // Only read bits are left on the saved file, for owner, user, group and others.
            QFile::setPermissions(*path, QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup |
                                             QFileDevice::ReadOther);
            return true;
        }
        app.ShowMessage(QStringLiteral("Error #9: I/O error\r\nCould not save file"), QStringLiteral("Error"),
                        MessageButtons::Ok, MessageIcon::Error);
    }
}

TextViewer* TextViewer::Open(OvexApp& app, const QString& text, const QString& titleSuffix,
                             const QString& suggestedName)
{
    // The window deletes itself when closed (WA_DeleteOnClose), so the returned pointer is only
    // valid while the window is open.
    auto* viewer = new TextViewer(app, text, titleSuffix, suggestedName);
    viewer->BringToFront();
    return viewer;
}

TextViewer* TextViewer::OpenHtml(OvexApp& app, const QString& html, const QString& titleSuffix, const QString& source)
{
    // The base window is built for plain text, with empty text, and its settings are then switched
    // to HTML: wrapping at the window width, the default proportional font and links that open
    // outside.
    auto* viewer = new TextViewer(app, QString(), titleSuffix, QFileInfo(source).fileName());
    viewer->mHtml = true;
    viewer->mHtmlText = html;
    viewer->mSource = source;
    viewer->mEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    viewer->mEdit->setFont(QFont());
    viewer->mEdit->setOpenExternalLinks(true);
    viewer->mEdit->setHtml(html);
    // "Open in Browser" is offered only when there is a source file and a program to open it.
    viewer->mBrowser->setVisible(!source.isEmpty() && BrowserAvailable());
    viewer->resize(720, 560);
    viewer->BringToFront();
    return viewer;
}

void TextViewer::BringToFront()
{
    show();
    raise();
    activateWindow();
}

// The parent is the main widget, but the Qt::Window flag makes this a separate top-level window
// rather than a child drawn inside the main window.
TextViewer::TextViewer(OvexApp& app, const QString& text, const QString& titleSuffix, const QString& suggestedName)
    : QMainWindow(app.MainWidget(), Qt::Window), mApp(app), mSuggested(suggestedName)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("textViewer"));
    setWindowTitle(app.ProductName() + QStringLiteral(" - ") + titleSuffix);
    mEdit = new QTextBrowser(this);
    mEdit->setObjectName(QStringLiteral("viewerText"));
    mEdit->setAccessibleName(titleSuffix);
    mEdit->setReadOnly(true);
    mEdit->setLineWrapMode(QTextEdit::NoWrap);
    mEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // CRs are removed so that CR LF text shows one line break per line; Save As and Copy put CR LF
    // back with WithCrLf.
    mEdit->setPlainText(QString(text).remove(QLatin1Char('\r')));

    // The find bar under the text: Ctrl+F opens it, Enter finds the next, Escape closes it.
    mFindBar = new QWidget(this);
    mFindBar->setObjectName(QStringLiteral("viewerFindBar"));
    auto* findLayout = new QHBoxLayout(mFindBar);
    findLayout->setContentsMargins(4, 2, 4, 2);
    auto* findLabel = new QLabel(QStringLiteral("F&ind:"), mFindBar);
    mFindText = new QLineEdit(mFindBar);
    mFindText->setObjectName(QStringLiteral("viewerFindText"));
    mFindText->setAccessibleName(QStringLiteral("Find"));
    findLabel->setBuddy(mFindText);
    auto* next = new QPushButton(QStringLiteral("Find &Next"), mFindBar);
    next->setObjectName(QStringLiteral("viewerFindNext"));
    // The button does not become the default, so Enter in the find field goes only through
    // returnPressed and runs FindNext once.
    next->setAutoDefault(false);
    findLayout->addWidget(findLabel);
    findLayout->addWidget(mFindText, 1);
    findLayout->addWidget(next);
    connect(mFindText, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
    mFindBar->hide();
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(mEdit, 1);
    column->addWidget(mFindBar);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* saveAs = file->addAction(QStringLiteral("Save &As..."), this, [this] { SaveAs(); });
    saveAs->setObjectName(QStringLiteral("viewerSaveAs"));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mBrowser = file->addAction(QStringLiteral("Open in &Browser"), this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(mSource));
    });
    mBrowser->setObjectName(QStringLiteral("viewerOpenInBrowser"));
    // Hidden here; only OpenHtml makes it visible.
    mBrowser->setVisible(false);
    file->addSeparator();
    file->addAction(QStringLiteral("Page Set&up..."), this, [this] { PageSetup(); })
        ->setObjectName(QStringLiteral("viewerPageSetup"));
    QAction* print = file->addAction(QStringLiteral("&Print..."), this, [this] { Print(); });
    print->setObjectName(QStringLiteral("viewerPrint"));
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addSeparator();
    QAction* close = file->addAction(QStringLiteral("&Close"), this, &QWidget::close);
    close->setObjectName(QStringLiteral("viewerClose"));
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Cut, Paste, Undo and Delete exist for their shortcuts and menu entries but stay disabled,
    // because the text is read-only.
    auto greyed = [&](const QString& title, QKeySequence key, const char* name) {
        QAction* action = edit->addAction(title);
        action->setShortcut(key);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(false);
        return action;
    };
    greyed(QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), "viewerUndo");
    edit->addSeparator();
    greyed(QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X), "viewerCut");
    mCopy = edit->addAction(QStringLiteral("&Copy"), this, [this] { Copy(); });
    mCopy->setObjectName(QStringLiteral("viewerCopy"));
    mCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mCopy->setEnabled(false);
    greyed(QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), "viewerPaste");
    greyed(QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete), "viewerDelete");
    // Copy is enabled only while the browser reports a selection, and disabled again when the
    // selection goes away.
    connect(mEdit, &QTextEdit::copyAvailable, mCopy, &QAction::setEnabled);
    edit->addSeparator();
    QAction* find = edit->addAction(QStringLiteral("&Find..."), this, [this] { ShowFind(); });
    find->setObjectName(QStringLiteral("viewerFind"));
    find->setShortcut(QKeySequence::Find);
    QAction* findNext = edit->addAction(QStringLiteral("Find &Next"), this, [this] { FindNext(); });
    findNext->setObjectName(QStringLiteral("viewerFindNextItem"));
    findNext->setShortcut(QKeySequence::FindNext);

    resize(640, 480);
    // When no stored position is restored, the window is placed with PlaceCascaded relative to the
    // main window.
    if (!app.RestoreWindowPos(kViewerPos, this, true) && app.MainWidget())
        PlaceCascaded(*this, *app.MainWidget(), 3);
}

TextViewer::~TextViewer() = default;

void TextViewer::closeEvent(QCloseEvent* event)
{
    // The position is stored on each close, so the next viewer opens where the last one was
    // closed.
    mApp.SaveWindowPos(kViewerPos, this, true);
    event->accept();
    if (QWidget* main = mApp.MainWidget())
        main->activateWindow();
}

bool TextViewer::SaveAs()
{
    FileChoice choice;
    // HTML is saved as the stored page source; plain text is taken from the editor and saved with
    // CR LF. Unlike SaveTextToFile, this does not retry after a failed write and does not make the
    // file read-only.
    choice.mFilters = {mHtml ? QStringLiteral("Web pages (*.htm *.html)") : QStringLiteral("Text files (*.TXT)"),
                       QStringLiteral("All files (*)")};
    choice.mDefaultSuffix = mHtml ? QStringLiteral("htm") : QStringLiteral("TXT");
    choice.mInitialPath = mSuggested;
    choice.mMustExist = false;
    const std::optional<QString> path = mApp.SaveFile(choice);
    // The chooser took the focus; the viewer stays where the person is working.
    BringToFront();
    if (!path)
        return false;
    const QString failure = WriteFile(*path, mHtml ? mHtmlText.toUtf8() : WithCrLf(mEdit->toPlainText()).toUtf8());
    if (failure.isEmpty())
        return true;
    mApp.ShowMessage(failure, QStringLiteral("Error"), MessageButtons::Ok, MessageIcon::Warning);
    return false;
}

void TextViewer::ShowFind()
{
    mFindBar->show();
    mFindText->setFocus(Qt::ShortcutFocusReason);
    mFindText->selectAll();
    // Once more after the menu or key that asked for it is done with the focus.
    QTimer::singleShot(0, mFindText, [this] {
        mFindText->setFocus(Qt::ShortcutFocusReason);
        mFindText->selectAll();
    });
}

bool TextViewer::FindNext()
{
    const QString text = mFindText->text();
    // With nothing to look for, the call opens the find bar instead and reports not found.
    if (text.isEmpty()) {
        ShowFind();
        return false;
    }
    if (mEdit->find(text))
        return true;
    // From the top once more.
    QTextCursor cursor = mEdit->textCursor();
    cursor.movePosition(QTextCursor::Start);
    mEdit->setTextCursor(cursor);
    const bool found = mEdit->find(text);
    // The field turns red only when the wrapped search also fails; a later wrapped search that
    // succeeds clears the colour.
    mFindText->setStyleSheet(found ? QString() : QStringLiteral("QLineEdit { background: #ffd0d0; }"));
    return found;
}

void TextViewer::keyPressEvent(QKeyEvent* event)
{
    // Plain Escape closes the find bar first and returns the focus to the text; only when the bar
    // is already hidden does it close the window. Other keys go to QMainWindow.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (mFindBar->isVisible()) {
            mFindBar->hide();
            mEdit->setFocus();
        } else {
            close();
        }
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TextViewer::PageSetup()
{
    QPrinter printer;
    // The margins start at one inch on each side (mMarginsInches) and are applied to a fresh
    // printer in both Page Setup and Print.
    printer.setPageMargins(mMarginsInches, QPageLayout::Inch);
    QPageSetupDialog dialog(&printer, this);
    // The chosen margins are kept only when the dialog is accepted.
    if (mApp.RunDialog(dialog, DialogKind::PageSetup) == QDialog::Accepted)
        mMarginsInches = printer.pageLayout().margins(QPageLayout::Inch);
}

void TextViewer::Print()
{
    QPrinter printer;
    printer.setPageMargins(mMarginsInches, QPageLayout::Inch);
    QPrintDialog dialog(&printer, this);
    // Page ranges and printing the selection are turned off, so the whole document is always
    // printed.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (mApp.RunDialog(dialog, DialogKind::Print) != QDialog::Accepted)
        return;
    printer.setDocName(QString());
    mEdit->document()->print(&printer);
}

void TextViewer::Copy()
{
    // A selection of nothing copies nothing and leaves the clipboard as it was.
    const QString selected = mEdit->textCursor().selectedText();
    if (selected.isEmpty())
        return;
    // The selection separates paragraphs with U+2029.
    QString text = selected;
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    QApplication::clipboard()->setText(WithCrLf(text));
}
