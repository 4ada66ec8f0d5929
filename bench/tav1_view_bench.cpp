// What a user waits for on an 8000 x 8000 24-bit picture, with the real
// windows on the offscreen platform: a step command from the button to the
// repainted image window (1600 x 1000 client area) at 1:1 and fitted, against
// the pixel pass alone and a warm memcpy of the 192 MB store measured in the
// same run; the paint alone; and a burst of slider changes arriving while
// passes run. Run with
//   tav1_view_bench [--benchmark_format=json] [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "codecs/bmp_codec.h"
#include "codecs/bmp_layout.h"
#include "codecs/large_image.h"
#include "core/editor/editor.h"
#include "core/editor/editor_state.h"
#include "core/tone/passes.h"
#include "core/tone/tables.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/dialog_seam.h"
#include "ui/look.h"

namespace tav1 {
namespace {

constexpr int kSide = 8000;
constexpr int kViewW = 1600;
constexpr int kViewH = 1000;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double ProcessCpuMs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// Separable shading plus grain and hard edges, as the other benchmark's
// noisy picture: every row differs and nothing repeats.
Store MakeNoisy() {
  Store s = bmp::MakeLargeImage(kSide, kSide, 24);
  const std::size_t stride = static_cast<std::size_t>(bmp::Stride24(kSide));
  std::vector<int> ax(kSide * 3), ay(kSide * 3);
  for (int i = 0; i < kSide; ++i) {
    const double t = i / static_cast<double>(kSide);
    ax[3 * i] = static_cast<int>(60 * std::sin(t * 9.0) + 40 * t);
    ax[3 * i + 1] = static_cast<int>(50 * std::cos(t * 7.0));
    ax[3 * i + 2] = static_cast<int>(70 * std::sin(t * 5.0 + 1.0));
    ay[3 * i] = static_cast<int>(128 + 50 * std::cos(t * 6.0));
    ay[3 * i + 1] = static_cast<int>(120 + 60 * std::sin(t * 8.0 + 0.5));
    ay[3 * i + 2] = static_cast<int>(110 + 40 * std::cos(t * 4.0));
  }
  std::uint32_t rng = 0x9E3779B9u;
  for (int y = 0; y < kSide; ++y) {
    std::uint8_t* row = s.data() + bmp::kRows24Offset + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < kSide; ++x) {
      rng ^= rng << 13;
      rng ^= rng >> 17;
      rng ^= rng << 5;
      const int grain = static_cast<int>(rng & 31) - 16;
      const int edge = (((x / 211) ^ (y / 157)) & 3) == 0 ? 45 : 0;
      for (int c = 0; c < 3; ++c) {
        const int v = ax[3 * x + c] + ay[3 * y + c] + grain + edge;
        row[3 * x + c] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return s;
}

std::string BenchDir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path().string() + "/tav1-view-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(d + "/appdata/Quillmoor");
    return d;
  }();
  return dir;
}

// The main window with a counter of the pictures handed to the image window:
// one per pass that reached the window.
class CountingForm : public TForm1 {
 public:
  void SetImagePicture(const Store& bmp) override {
    ++pictures;
    TForm1::SetImagePicture(bmp);
  }
  int pictures = 0;
};

// Answers every modal question at once (none is expected).
class NoDialogs : public DialogSeam {
 public:
  void Message(QWidget*, const QString& text) override { std::fprintf(stderr, "message: %s\n", text.toUtf8().constData()); }
  int Exec(QDialog&) override { return mrCancel; }
};

// The program with the picture open and the image window at 1600 x 1000.
struct Program {
  NoDialogs dialogs;
  std::unique_ptr<CountingForm> form;
  Program() {
    setenv("LOCALAPPDATA", (BenchDir() + "/appdata").c_str(), 1);
    setenv("TMPDIR", BenchDir().c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");  // the temporary files on the same disk as always
    DialogSeam::Install(&dialogs);
    const std::string path = BenchDir() + "/noisy8000.bmp";
    if (!std::filesystem::exists(path)) WriteBmp(path, MakeNoisy());
    form = std::make_unique<CountingForm>();
    form->FormCreate();
    form->show();
    form->editor().CheckFile1(path);
    form->Form2().SetClientSize(kViewW, kViewH);
    QCoreApplication::processEvents();
  }
  ~Program() {
    form.reset();
    DialogSeam::Install(nullptr);
  }
  Editor& ed() { return form->editor(); }
  TForm2& image() { return form->Form2(); }
  void Zoom(view::Zoom z) {
    image().SetZoom(z);
    QCoreApplication::processEvents();
  }
  void Saturation(int position, bool damping) {
    ed().SetByKidoCB1(damping);
    ed().SetBySatuCB1(damping);
    ed().SetTrackBar1Position(position);
    QCoreApplication::processEvents();
  }
};

std::unique_ptr<Program> g_program;  // ends before the QApplication does

Program& TheProgram() {
  if (!g_program) g_program = std::make_unique<Program>();
  return *g_program;
}

// The baseline and the pass alone are timed in every iteration, right before
// the operation, on the same stores: on a shared machine the load changes
// from one second to the next, and only operations timed side by side give a
// ratio that means something. Counters are medians (ms) and their ratios.
struct Sides {
  std::vector<double> memcpyMs, passMs, opMs;
  double opCpuMs = 0.0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void Report(benchmark::State& st, const Sides& t) {
  const double m = Median(t.memcpyMs), p = Median(t.passMs), o = Median(t.opMs);
  st.counters["ms"] = o;
  st.counters["memcpy_ms"] = m;
  st.counters["cpu_ms"] = t.opCpuMs / static_cast<double>(t.opMs.size());
  if (m > 0.0) st.counters["x_memcpy"] = o / m;
  if (p > 0.0) {
    st.counters["pass_ms"] = p;
    st.counters["x_pass"] = o / p;
  }
}

// One iteration: memcpy, the pass alone (when slider >= 0), then op.
template <typename Op>
void SideBySide(benchmark::State& st, int slider, bool damping, Op&& op) {
  Program& p = TheProgram();
  const EditorState& s = p.ed().State();
  static Store dst;
  bmp::CopyLarge(dst, s.img.MemStBmp1);
  std::memcpy(dst.data(), s.img.MemStBmp1.data(), dst.size());
  op();  // untimed: the first run pays page faults
  Sides t;
  for (auto _ : st) {
    auto t0 = Clock::now();
    std::memcpy(dst.data(), s.img.MemStBmp1.data(), dst.size());
    benchmark::ClobberMemory();
    t.memcpyMs.push_back(Ms(t0, Clock::now()));
    if (slider >= 0) {
      t0 = Clock::now();
      Apply24All_SatuUp(s.img.MemStBmp1, dst, s.img.geo, s.tables, slider, damping, damping);
      t.passMs.push_back(Ms(t0, Clock::now()));
    }
    const double cpu0 = ProcessCpuMs();
    t0 = Clock::now();
    op();
    const double ms = Ms(t0, Clock::now());
    t.opCpuMs += ProcessCpuMs() - cpu0;
    t.opMs.push_back(ms);
    st.SetIterationTime(ms / 1000.0);
    if (getenv("TAV1_BENCH_EACH")) std::fprintf(stderr, "  iteration %.1f ms\n", ms);
  }
  Report(st, t);
}

// A step button press with automatic application: the grid, the tables, the
// graph, the pass, and the image window repainted before the command returns.
void BM_StepToRepaint(benchmark::State& st, bool fit, int slider, bool damping) {
  Program& p = TheProgram();
  p.Saturation(slider, damping);
  p.Zoom(fit ? view::Zoom::Fit() : view::Zoom::OneToOne());
  p.image().ScrollBox1->horizontalScrollBar()->setValue(3000);
  p.image().ScrollBox1->verticalScrollBar()->setValue(3000);
  bool up = true;
  const int before = p.form->pictures;
  SideBySide(st, slider, damping, [&] {
    if (up)
      p.form->IncBtn1->click();
    else
      p.form->DecBtn1->click();
    up = !up;
    QCoreApplication::processEvents();  // anything the step left for the event loop
  });
  if (p.form->pictures - before != static_cast<int>(st.iterations()) + 1)
    st.SkipWithError("a step did not reach the image window");
  const QSize vp = p.image().ScrollBox1->viewport()->size();
  st.counters["viewport_w"] = vp.width();
  st.counters["viewport_h"] = vp.height();
}

// The image window repainted without a pass.
void BM_PaintOnly(benchmark::State& st, bool fit) {
  Program& p = TheProgram();
  p.Zoom(fit ? view::Zoom::Fit() : view::Zoom::OneToOne());
  SideBySide(st, -1, false, [&] {
    p.image().Image1->repaint();
    QCoreApplication::processEvents();
  });
}

// Twenty slider positions, one every 2 ms from the start of the first apply,
// arrive while passes run (through their pumps). Counts the passes after the
// first and checks that the picture ends with the last position.
void BM_SliderBurst(benchmark::State& st) {
  Program& p = TheProgram();
  p.Saturation(10, true);
  p.Zoom(view::Zoom::Fit());
  double further = 0.0, totalMs = 0.0;
  bool lastShown = true;
  for (auto _ : st) {
    const int before = p.form->pictures;
    int next = 21;
    QTimer ticks;
    ticks.setInterval(2);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      if (next <= 40) p.form->TrackBar1->setValue(next++);
    });
    const auto t0 = Clock::now();
    ticks.start();
    p.form->TrackBar1->setValue(20);  // the first change applies at once
    while (next <= 40) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticks.stop();
    QCoreApplication::processEvents();
    const double ms = Ms(t0, Clock::now());
    st.SetIterationTime(ms / 1000.0);
    totalMs += ms;
    further += p.form->pictures - before - 1;
    // The shown result is the pass at 40.
    const EditorState& s = p.ed().State();
    Store check;
    bmp::CopyLarge(check, s.img.MemStBmp1);
    Apply24All_SatuUp(s.img.MemStBmp1, check, s.img.geo, s.tables, 40, true, true);
    lastShown = lastShown && s.TrackBar1 == 40 && check == s.img.MemStBmp2;
    p.Saturation(10, true);
  }
  st.counters["further_passes"] = further / static_cast<double>(st.iterations());
  st.counters["ms"] = totalMs / static_cast<double>(st.iterations());  // first change to the last picture
  if (!lastShown) st.SkipWithError("the picture does not show the last position");
}

void RegisterAll() {
  using benchmark::kMillisecond;
  for (const bool fit : {false, true})
    for (const auto& [slider, damping, name] :
         {std::tuple{10, false, "slider10_TableMappingOnly"}, std::tuple{20, true, "slider20_BothDamping"}}) {
      const std::string n = std::string("StepToRepaintedWindow/") + (fit ? "fit/" : "1to1/") + name;
      benchmark::RegisterBenchmark(n.c_str(), BM_StepToRepaint, fit, slider, damping)
          ->UseManualTime()->Unit(kMillisecond)->Iterations(9);
    }
  benchmark::RegisterBenchmark("PaintOnly/1to1", BM_PaintOnly, false)->UseManualTime()->Unit(kMillisecond)->Iterations(9);
  benchmark::RegisterBenchmark("PaintOnly/fit", BM_PaintOnly, true)->UseManualTime()->Unit(kMillisecond)->Iterations(9);
  benchmark::RegisterBenchmark("SliderBurst20/fit/slider20to40_BothDamping", BM_SliderBurst)
      ->UseManualTime()->Unit(kMillisecond)->Iterations(3);
}

}  // namespace
}  // namespace tav1

namespace {
QtMessageHandler g_fallback = nullptr;
// The offscreen platform reports every window operation it cannot do.
void QuietHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (msg.startsWith(QStringLiteral("This plugin does not support"))) return;
  if (g_fallback) g_fallback(type, ctx, msg);
}
}  // namespace

int main(int argc, char** argv) {
  g_fallback = qInstallMessageHandler(QuietHandler);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  tav1::look::ApplyStyle(app);
  tav1::RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tav1::g_program.reset();
  std::error_code ec;
  std::filesystem::remove_all(tav1::BenchDir(), ec);
  return 0;
}
