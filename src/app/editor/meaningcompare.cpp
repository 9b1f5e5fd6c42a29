/*
 * Asks for two list files one after the other, loads both, and compares what they do to packets
 * under the exact-analysis gate, with a wait cursor shown meanwhile. If either file fails to load,
 * one error box with the corrupt-file code appears. An engine error shows its own text instead.
 * Equivalent lists get an information box that adds any notes. Otherwise the HTML report replaces
 * the file in the data folder and opens in the program's viewer.
 */
#include "editor/meaningcompare.h"

#include <QApplication>
#include <QFile>
#include <fstream>
#include <mutex>

#include "analysis/exact.h"
#include "devices/programpath.h"
#include "editor/exactfindings.h"
#include "model/aclfile.h"
#include "ovexapp.h"
#include "support/cperror.h"
#include "textviewer.h"

void CompareMeaning(OvexApp& app)
{
    FileChoice choice;
    choice.mFilters = {QStringLiteral("Access List Files (*.ACL)")};
    choice.mTitle = QStringLiteral("Open first list");
    const auto first = app.OpenFile(choice);
    if (!first) return;
    choice.mTitle = QStringLiteral("Open second list");
    const auto second = app.OpenFile(choice);
    if (!second) return;
    // The paths are encoded once into local file-name bytes, so loading and DiffHtml see the same
    // names.
    const QByteArray name1 = QFile::encodeName(*first), name2 = QFile::encodeName(*second);
    ACLList one, two;
    auto error = [&app](int code) {
        app.ShowMessage(QStringLiteral("Error #%1: %2\n%3").arg(code).arg(QString::fromLatin1(ErrorText(code)),
                                                                         QStringLiteral("Error comparing files")),
                        QStringLiteral("Error"), MessageButtons::Ok, MessageIcon::Error);
    };
    // The || short-circuits: the second file is not read when the first fails, and either failure
    // shows the same message.
    if (!LoadList(one, name1.constData()) || !LoadList(two, name2.constData())) return error(kErrCorrupt);
    DiffResult d;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Waits for a row analysis that is using the engine.
        std::lock_guard gate(ExactGate());
        d = DiffLists(one, two);
        QApplication::restoreOverrideCursor();
    }
    if (!d.error.empty()) {
        app.ShowMessage(QStringLiteral("The lists could not be compared: ") + QString::fromStdString(d.error),
                        QStringLiteral("Error"), MessageButtons::Ok, MessageIcon::Error);
        return;
    }
    // Only reached when the engine reported no error.
    if (d.Equivalent()) {
        QString text = QStringLiteral("The lists treat every packet the same way.");
        for (const std::string& note : d.notes) text += QStringLiteral("\nNote: ") + QString::fromStdString(note);
        app.ShowMessage(text, QStringLiteral("Lists Are Equivalent"), MessageButtons::Ok, MessageIcon::Information);
        return;
    }
    const std::string path = ProgramPath(kDifferenceReportName);
    const std::string html = DiffHtml(d, name1.constData(), name2.constData());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The stream was opened with trunc, so an earlier report is overwritten; a failed write or
    // flush shows the I/O error and no viewer opens.
    if (!(file << html) || !file.flush()) return error(kErrIO);
    file.close();
    // The program's own viewer: a desktop without a browser still shows the report.
    TextViewer::OpenHtml(app, QString::fromStdString(html), QStringLiteral("Compare Meaning"),
                         QString::fromStdString(path));
}
