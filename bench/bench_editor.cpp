// The access-list window with a 100,000-entry list: loading it into a pane, the first paint of the
// window, and a header-click sort. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "editor/accesslistpane.h"
#include "editor/accesswindow.h"
#include "editor/listrules.h"
#include "editorhost.h"
#include "ovexapp.h"
#include "rulegen.h"
#include "scriptedinteraction.h"

namespace {

constexpr size_t kEntries = 100000;

// The home and both settings files are pointed into a temporary directory before the app is built,
// so runs neither read nor change the operator's settings; dir is declared before app and so is
// destroyed after it.
struct Program {
    QTemporaryDir dir;
    std::unique_ptr<OvexApp> app;
    Program()
    {
        qputenv("OVEX_HOME", dir.path().toLocal8Bit());
        qputenv("OVEX_SETTINGS_USER", (dir.path() + "/user.conf").toLocal8Bit());
        qputenv("OVEX_SETTINGS_MACHINE", (dir.path() + "/machine.conf").toLocal8Bit());
        OvexApp::Options options;
        options.mInteraction = std::make_unique<ScriptedInteraction>();
        options.mSplash = false;
        options.mSingleInstance = false;
        options.mUpdateCheck = false;
        app = std::make_unique<OvexApp>(std::move(options));
        app->StartUp();
    }
    AccessWindow& Window() { return *static_cast<AccessWindow*>(app->Editor()->Window()); }
};

Program& TheProgram()
{
    // One program serves all benchmarks, built on first use, which comes after main has created
    // the QApplication; main destroys the app itself before returning, while the QApplication
    // still exists.
    static Program program;
    return program;
}

ACLList BigList()
{
    ACLList list;
    // A fixed seed, so every benchmark loads the same 100,000 rules.
    benchgen::RuleGenerator(42).Fill(list, kEntries);
    return list;
}

void BM_LoadEntries(benchmark::State& state)
{
    AccessListPane& pane = TheProgram().Window().PaneOf(Pane::Inbound);
    for (auto _ : state) {
        // Discarding the pane and generating the list are untimed; only LoadEntries is measured.
        state.PauseTiming();
        pane.Discard();
        ACLList list = BigList();
        state.ResumeTiming();
        pane.LoadEntries(list, QStringLiteral("Loading access list"), false);
    }
    state.counters["entries"] = double(pane.Count());
}
BENCHMARK(BM_LoadEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstPaint(benchmark::State& state)
{
    AccessWindow& window = TheProgram().Window();
    AccessListPane& pane = window.PaneOf(Pane::Inbound);
    ACLList list = BigList();
    pane.Discard();
    pane.LoadEntries(list, QStringLiteral("Loading access list"), false);
    window.resize(900, 700);
    window.show();
    for (auto _ : state) {
        // grab renders the window into a pixmap, so each iteration is a full paint of the loaded
        // window.
        window.update();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SortByColumn(benchmark::State& state)
{
    AccessListPane& pane = TheProgram().Window().PaneOf(Pane::Inbound);
    // Loads the list only when the pane is empty, which depends on what earlier benchmarks in the
    // same run left behind.
    if (pane.Count() == 0) {
        ACLList list = BigList();
        pane.LoadEntries(list, QStringLiteral("Loading access list"), false);
    }
    int column = kColSource;
    for (auto _ : state) {
        pane.SortBy(column);
        // Alternates between the source and target-port columns, so no sort asks for the column
        // just sorted; six iterations give three of each.
        column = column == kColSource ? kColTargetPort : kColSource;
    }
}
BENCHMARK(BM_SortByColumn)->Unit(benchmark::kMillisecond)->Iterations(6);

// Row colours come from an analysis in the background: the time from a finished load until every
// row has its colour, with the event loop running as it does for the operator.
void BM_ColourRows(benchmark::State& state)
{
    AccessListPane& pane = TheProgram().Window().PaneOf(Pane::Inbound);
    for (auto _ : state) {
        state.PauseTiming();
        pane.Discard();
        ACLList list = BigList();
        pane.LoadEntries(list, QStringLiteral("Loading access list"), false);
        // Timing starts after LoadEntries returns; WaitForMoreEvents blocks until an event
        // arrives, so the loop sleeps rather than spins until the analysis is done.
        state.ResumeTiming();
        while (pane.AnalysisPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_ColourRows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen unless the caller already chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    TheProgram().app.reset();
    return 0;
}
