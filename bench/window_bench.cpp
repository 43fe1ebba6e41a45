// Window response: a key press delivered to the row view, through the key
// table, the action, the editor's refresh of 126 rows and the repaint of
// what changed, on the offscreen platform. Median of the repetitions is the
// figure to read; editor_bench gives the editor alone.
//   window_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <cstdlib>
#include <memory>

#include "evo2/window/main_window.h"
#include "platform/scripted_ui.h"

namespace {

struct Session {
    Session()
        : form(
              evo2::WindowServices{ui, ui, [](const std::string&) { return evo2::SaveAnswer::No; }},
              evo2::StartOptions{EVO2_PROGRAM_DIR, {}}) {
        form.show();
        const int rows = evo2::kMaxVisibleRows;
        form.resize(form.width(), form.height() - form.editorbox->height() +
                                      (rows + 1) * form.editorbox->RowHeight());
        QApplication::processEvents();
    }
    ~Session() { form.Document().Modified = false; }

    // One key press and everything it repaints.
    long Press(Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form.editorbox, &press);
        QCoreApplication::sendPostedEvents();
        return form.editorbox->TakePaintedRows();
    }

    platform::ScriptedUi ui;
    evo2::Tevo_frm form;
};

Session* g_session = nullptr;

bool Ready(benchmark::State& state) {
    if (g_session->form.Document().VisibleRows != evo2::kMaxVisibleRows) {
        state.SkipWithError("the view does not hold 126 rows");
        return false;
    }
    return true;
}

// Cursor down and up: two rows change per key.
void BM_CursorKeyToRepaint(benchmark::State& state) {
    if (!Ready(state)) return;
    long painted = 0;
    bool down = true;
    for (auto _ : state) {
        painted += g_session->Press(down ? Qt::Key_Down : Qt::Key_Up);
        down = !down;
    }
    state.counters["rows painted/key"] =
        benchmark::Counter(double(painted) / double(state.iterations()));
}
BENCHMARK(BM_CursorKeyToRepaint)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Page down and up: every one of the 126 rows changes per key.
void BM_PageKeyToRepaint(benchmark::State& state) {
    if (!Ready(state)) return;
    long painted = 0;
    bool down = true;
    for (auto _ : state) {
        painted += g_session->Press(down ? Qt::Key_PageDown : Qt::Key_PageUp);
        down = !down;
    }
    state.counters["rows painted/key"] =
        benchmark::Counter(double(painted) / double(state.iterations()));
}
BENCHMARK(BM_PageKeyToRepaint)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Session session;
    g_session = &session;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_session = nullptr;
    return 0;
}
