// What the terminal writer sends: a full redraw of a busy 80x25 page against
// the one-character change a keystroke in a field makes. Each figure is
// printed as time per update and, in the counters, bytes per update
// (averaged over the iterations).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ansi_writer.h"
#include "platform/screen.h"

namespace {

// A screen like the catalogue views: every row filled, colours changing
// along the rows, some PC glyphs (box lines) that go out as UTF-8.
void fillBusyScreen(vx::Screen& s) {
  s.setColour(7, 1);
  s.clear();
  for (int r = 1; r <= vx::Screen::kRows; ++r) {
    s.locate(r, 1);
    for (int c = 1; c <= vx::Screen::kCols; ++c) {
      s.setColour((r + c / 10) % 16, (r / 5) % 8);
      char ch = static_cast<char>(c % 7 == 0 ? 0xC4 : 'A' + (r * 7 + c) % 26);
      s.print(std::string_view(&ch, 1));
      if (r == vx::Screen::kRows && c == vx::Screen::kCols - 1) break;  // no scroll
    }
  }
  s.setCursorVisible(true);
}

void BM_AnsiFullRedraw(benchmark::State& state) {
  vx::Screen screen;
  fillBusyScreen(screen);
  vx::AnsiWriter writer;
  writer.setTerminalSize(25, 80);
  size_t bytes = 0;
  for (auto _ : state) {
    writer.invalidate();
    std::string out = writer.update(screen);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_AnsiFullRedraw);

// A plain screen (one colour, blank but for a few words), as the menus are.
void BM_AnsiFullRedrawPlain(benchmark::State& state) {
  vx::Screen screen;
  screen.setColour(7, 0);
  screen.clear();
  screen.locate(12, 30);
  screen.print("Select an option.");
  vx::AnsiWriter writer;
  writer.setTerminalSize(25, 80);
  size_t bytes = 0;
  for (auto _ : state) {
    writer.invalidate();
    std::string out = writer.update(screen);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AnsiFullRedrawPlain);

// One character typed into a field: the cell changes and the cursor moves on.
void BM_AnsiOneCharacter(benchmark::State& state) {
  vx::Screen screen;
  fillBusyScreen(screen);
  vx::AnsiWriter writer;
  writer.setTerminalSize(25, 80);
  writer.update(screen);
  size_t bytes = 0;
  int col = 1;
  for (auto _ : state) {
    state.PauseTiming();
    screen.locate(10, col);
    const char ch = static_cast<char>('a' + col % 26);
    screen.print(std::string_view(&ch, 1));
    col = col % 70 + 1;
    state.ResumeTiming();
    std::string out = writer.update(screen);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AnsiOneCharacter);

// Nothing changed: what an idle poll costs.
void BM_AnsiNoChange(benchmark::State& state) {
  vx::Screen screen;
  fillBusyScreen(screen);
  vx::AnsiWriter writer;
  writer.setTerminalSize(25, 80);
  writer.update(screen);
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = writer.update(screen);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AnsiNoChange);

// Switching the visible page to a pre-drawn screen (help, menu).
void BM_AnsiPageSwitch(benchmark::State& state) {
  vx::Screen screen;
  fillBusyScreen(screen);
  screen.setActivePage(1);
  screen.setColour(15, 4);
  screen.clear();
  screen.locate(5, 10);
  screen.print("Help page");
  vx::AnsiWriter writer;
  writer.setTerminalSize(25, 80);
  writer.update(screen);
  size_t bytes = 0;
  int page = 0;
  for (auto _ : state) {
    page ^= 1;
    screen.setVisiblePage(page);
    std::string out = writer.update(screen);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AnsiPageSwitch);

}  // namespace
