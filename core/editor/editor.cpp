/*
 * Runs the commands of a picture tone editor, each entered through Admit, which lets the gate hold
 * back a command that arrives while another runs and replay it later, and Boundary, which catches
 * the outermost command's exceptions, resets the shared flags, shows a message and then drains the
 * held commands. All editor data lives in the EditorState owned through s_, and every window
 * action goes through view_. Opening decodes and checks the file, counts the histogram, starts a
 * new history and draws the graph. Applying rebuilds the grid, tables and graph and runs the tone
 * pass over the picture stores, while saving, rotating, shrinking and pasting work from the result
 * or displayed store, the last three by reopening a temporary BMP. Long work calls Pump, so
 * handlers can re-enter; BusyScope and ApplyPending queue passes asked for meanwhile until
 * FlushPendingApply or the pass loop runs them.
 */
#include "core/editor/editor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <utility>

#include "codecs/bmp_codec.h"
#include "codecs/codec_error.h"
#include "codecs/file_io.h"
#include "codecs/png_codec.h"
#include "codecs/png_parallel.h"
#include "codecs/private_folder.h"
#include "core/editor/editor_state.h"
#include "core/editor/names.h"
#include "core/editor/window_place.h"
#include "core/graph/auto_levels.h"
#include "core/graph/graph.h"
#include "core/graph/histogram.h"
#include "core/image/open_path.h"
#include "core/state/rotate.h"
#include "core/state/settings.h"
#include "core/state/shrink.h"
#include "core/state/state_error.h"
#include "core/tone/passes.h"

namespace tav1 {

namespace {

// Status line "blank" texts: the width differs by command only so that each
// fully covers the text it replaces.
const std::string kBlank10(10, ' ');
const std::string kBlank20(20, ' ');
const std::string kBlank22(22, ' ');
// Builds a string of n copies of U+3000, the ideographic space, each three bytes in UTF-8; a count
// of 9 gives 27 bytes, and zero or a negative count gives an empty string.
std::string IdeographicSpaces(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\u3000";
  return s;
}

// The graph window's outer size, set when it is created.
constexpr int kGraphOuterWidth = 278;
constexpr int kGraphOuterHeight = 346;

constexpr const char* kStartStatus = "手動履歴作成はウィンドウ地を右クリック";
// Description and pattern alternate, separated by '|', and one pattern lists several masks joined
// by ';'; the first pair offers all three kinds together.
constexpr const char* kOpenFilter =
    "扱えるファイル(jpg,bmp,png)|*.bmp;*.jpg;*.jpeg;*.png|BMPファイル|*.bmp|"
    "JPGファイル|*.jpg;*.jpeg|PNGファイル|*.png";
// The pairs give the 1-based filter indices that SaveDialog1TypeChange and SaveButton1Click switch
// on: 1 all kinds, 2 BMP, 3 JPG, 4 JPEG, 5 PNG.
constexpr const char* kSaveFilter =
    "扱えるファイル|*.bmp;*.jpg;*.jpeg;*.png|BMPファイル|*.bmp|JPGファイル|*.jpg|"
    "JPEGファイル|*.jpeg|PNGファイル| *.png";

// A temporary file of this run. Without a private folder (none could be
// made at start) nothing may be written in a shared one instead.
std::string TempFile(const OpenedNames& names, const char* name) {
  // An empty PathTemp1 is left by FormCreate when the private folder could not be made; the
  // FileError propagates to the running command's Boundary, which reports it.
  if (names.PathTemp1.empty())
    throw FileError(std::string("一時フォルダがないため ") + name + " を作成できません", FileFault::kNotFound, ENOENT,
                    name);
  // The name is appended to the folder path exactly as stored, with nothing inserted between them.
  return names.PathTemp1 + name;
}

// Whole milliseconds since `start`, truncated. The elapsed time itself is
// truncated; a difference of two truncated clock readings could be 1 ms too
// high whenever the interval straddles a millisecond boundary.
std::int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// A radio group given an index past its last item shows its last item; an
// index below -1 shows none (-1). All the dialog's groups have two items.
int RadioShown(int index) { return index > 1 ? 1 : (index < -1 ? -1 : index); }

// Copies only slots 0 to 2 of each channel (c is the channel, k the slot); further slots, such as
// the backup ones FormCreate fills, are not carried over.
ParaTriples ToTriples(const ToneParams& p) {
  ParaTriples t{};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) t[c][k] = p.at(c, k);
  return t;
}
// Fills only slots 0 to 2 of a fresh ToneParams; every other slot keeps what default construction
// gives it.
ToneParams FromTriples(const ParaTriples& t) {
  ToneParams p;
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) p.at(c, k) = t[c][k];
  return p;
}

// Counts nested busy stretches in EditorState::Busy, undone by the destructor also when an
// exception leaves; while Busy is above zero RunPassAndShow only queues, FlushPendingApply waits
// and OpenCommandLine refuses.
struct BusyScope {
  explicit BusyScope(EditorState& s) : s_(s) { ++s_.Busy; }
  ~BusyScope() { --s_.Busy; }
  EditorState& s_;
};

// The names of a file the user chose (open dialog, drop, command line): the
// save dialog offers its name in its folder.
void NameUserFile(OpenedNames& n, const std::string& path) {
  // KeepFName is the name later rotation and shrink names are derived from.
  n.KeepFName = names::ExtractFileName(path);
  n.FileName_savedlg = n.KeepFName;
  n.PathName_keep = names::ExtractFilePath(path);
  // Cleared so the next open dialog does not start in a folder kept by an earlier rotation or
  // shrink.
  n.PathName_bckup1.clear();
}

// Before a rotation or shrink result is opened from the temporary folder, the
// folder of the picture opened last is kept for the next open dialog. When
// that picture was itself a rotation, shrink or paste result, its folder is
// the temporary one: the folder kept before stays.
void KeepOpenFolder(OpenedNames& n) {
  // Example: with PathName2 the user's folder, that folder is kept; with PathName2 equal to the
  // temporary folder, PathName_bckup1 keeps its earlier value.
  if (n.PathName2 != n.PathTemp1) n.PathName_bckup1 = n.PathName2;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The error_code overloads turn a missing or unreadable path into false instead of throwing, and
  // a directory counts as absent, so only a real file triggers the overwrite question.
  return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

// (R, G, B) of the pixel at picture point (x, y) of a fixed-layout store; black
// when the point or the store does not hold it.
void DisplayedColour(const Store& s, int x, int y, int& r, int& g, int& b) {
  // Set before any early return, so every refused case leaves black.
  r = g = b = 0;
  bmp::HeaderView h;
  // A store too short or malformed for a header leaves the colour black.
  if (!bmp::ReadHeader(s.data(), s.size(), h)) return;
  if (h.width <= 0 || h.height <= 0 || x < 0 || y < 0 || x >= h.width || y >= h.height) return;
  // Only the 8-bit palette layout and the 24-bit layout are read; any other depth gives black.
  if (h.bits != 8 && h.bits != 24) return;
  const std::int64_t stride = bmp::Stride(h.width, h.bits);
  // Rows are stored bottom-up: with a height of 100, picture row 0 is stored row 99.
  const std::int64_t row = h.height - 1 - y;
  // A 24-bit pixel takes three bytes and an 8-bit one a single palette index; example at 24 bits
  // with x = 2: six bytes past the start of the stored row.
  const std::int64_t off = static_cast<std::int64_t>(bmp::RowsOffset(h.bits)) + row * stride +
                           (h.bits == 8 ? x : 3 * static_cast<std::int64_t>(x));
  if (h.bits == 24) {
    if (off + 3 > static_cast<std::int64_t>(s.size())) return;
    // The three bytes lie in blue, green, red order.
    b = s[off];
    g = s[off + 1];
    r = s[off + 2];
  } else {
    if (off + 1 > static_cast<std::int64_t>(s.size())) return;
    // The stored byte indexes the palette, whose entries are four bytes apart, blue, green and red
    // first.
    const std::size_t e = bmp::kPaletteOffset + 4u * s[off];
    b = s[e];
    g = s[e + 1];
    r = s[e + 2];
  }
}

}  // namespace

// ===================================================================== plumbing

std::string UserErrorText(const std::exception& e) {
  // Only codec and state errors carry texts meant for the user; a failed allocation gets a fixed
  // text, and every other exception the generic one.
  if (dynamic_cast<const CodecError*>(&e) != nullptr || dynamic_cast<const StateError*>(&e) != nullptr)
    return e.what();
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "メモリが足りません。";
  return "予期しないエラーが発生しました。";
}

// The state is created on the heap at construction and lives as long as the editor.
Editor::Editor(EditorView& view) : view_(view), s_(std::make_unique<EditorState>()) {}
// Defined here, where editor_state.h is included and EditorState is complete.
Editor::~Editor() = default;

template <class F>
void Editor::Boundary(F&& f) {
  // A Boundary inside another command's Boundary runs its body unguarded: an exception travels to
  // the outermost one, which alone resets, reports and drains.
  if (gate_.Depth() > 0) {
    f();
    return;
  }
  // EnterHandler raises the gate's depth, so every Boundary reached from the body takes the
  // unguarded path above.
  gate_.EnterHandler();
  try {
    f();
    // LeaveHandler runs on each way out, before the message box and before Drain.
    gate_.LeaveHandler();
  } catch (const std::exception& e) {
    gate_.LeaveHandler();
    std::cerr << "tav1: " << e.what() << '\n';
    // The flags are reset before the message box opens, so the box already shows the editor in its
    // reset state.
    ResetAfterError();
    view_.MessageBox(UserErrorText(e));
  } catch (...) {
    gate_.LeaveHandler();
    ResetAfterError();
    view_.MessageBox("予期しないエラーが発生しました。");
  }
  // The outermost command has ended: the commands its events brought run now.
  gate_.Drain();
}

bool Editor::Admit(Command c, std::function<void()> again) {
  // gate_.Admit returns false when the command has to wait; `again` is kept and replayed once the
  // running command ends.
  if (gate_.Admit(c, std::move(again))) return true;
  // "適用" clicked during a pass stays off until its own pass has run.
  if (c == Command::ApplyClick) UpdateEnabled();
  return false;
}

// The replay first shows the value the control had at the event, since the control may show
// another by then, and then reruns the handler with it.
bool Editor::AdmitValue(Command c, ValueControl control, int shown, std::function<void()> again) {
  return Admit(c, [this, control, shown, again = std::move(again)] {
    view_.ShowControlValue(control, shown);
    again();
  });
}

void Editor::ResetAfterError() {
  // A handler that failed inside the pump of another one leaves that outer
  // handler's flags alone; it resets them itself when it ends.
  if (gate_.EventLoops() == 0) {
    EditorState& s = *s_;
    s.ApplyingFlag = false;
    s.Undoing = false;
    s.IsRestoring = false;
    s.names.ShrinkName.clear();
    s.names.RotateName.clear();
    // Clearing these two re-enables the undo and redo buttons and the windows through the
    // UpdateEnabled call below.
    undoButtonsOff_ = false;
    pngSaving_ = false;
  }
  // Runs also for a nested failure, so the waiting state of the apply button is always shown anew.
  UpdateEnabled();
}

void Editor::Pump() {
  // The value returned by EnterEventLoop is handed back on both the normal and the exceptional way
  // out, so the gate's count of active pumps stays balanced.
  const int saved = gate_.EnterEventLoop();
  try {
    view_.PumpEvents();
  } catch (...) {
    gate_.LeaveEventLoop(saved);
    throw;
  }
  gate_.LeaveEventLoop(saved);
}

void Editor::UpdateEnabled() {
  const EditorState& s = *s_;
  const bool applying = applyDepth_ > 0;
  // Example: with auto-apply off and no pass running the button is on; during an apply it is on
  // only after the auto-apply box was clicked in it, and it is off whenever an apply click waits
  // in the gate.
  view_.SetEnabled(EnableTarget::ApplyBB, !s.AutoApplyCB1 && (!applying || applyBBFollowsBox_) &&
                                              !gate_.Waiting(Command::ApplyClick));
  view_.SetEnabled(EnableTarget::applymenu1, !s.AutoApplyCB1);
  // The four step buttons are off while any apply is running.
  for (EnableTarget t : {EnableTarget::DecBtn1, EnableTarget::IncBtn1, EnableTarget::Dec2,
                         EnableTarget::Inc2})
    view_.SetEnabled(t, !applying);
  // Off only while an undo or redo restores its entry.
  view_.SetEnabled(EnableTarget::Undo, !undoButtonsOff_);
  view_.SetEnabled(EnableTarget::Redo, !undoButtonsOff_);
  // The main window, panel and image window are all off while a PNG save runs, since that save
  // pumps events between strips.
  view_.SetEnabled(EnableTarget::MainWindow, !pngSaving_);
  view_.SetEnabled(EnableTarget::Panel1, !pngSaving_);
  view_.SetEnabled(EnableTarget::ImageWindow, !pngSaving_);
}

// ===================================================================== start and stop

void Editor::FormCreate() {
  Boundary([&] {
    EditorState& s = *s_;
    // The temporary files live in a folder of this run's own, never directly
    // in one shared with other users.
    try {
      // A folder that cannot be made does not stop the start: the error is logged and temporary
      // files are simply not used.
      tempFolder_ = std::make_unique<PrivateTempFolder>("tav1");
      s.names.PathTemp1 = tempFolder_->Path();
    } catch (const std::exception& e) {
      std::cerr << "tav1: " << e.what() << '\n';
      s.names.PathTemp1.clear();  // opening decodes straight into the store
    }
    s.names.PathName_bckup1.clear();
    s.names.ShrinkName.clear();
    s.names.RotateName.clear();
    // Kept for the command that opens the program's folder.
    s.ExeFolder = view_.ExeFolder();

    // Settings file: located (and created on first run) before anything is shown.
    SettingsFile file(IniPlaceFromEnvironment());
    // Kept for the close-time write and for the command that opens the settings folder.
    s.IniPlaceTXT1 = file.IniPlaceTXT1();
    // Problems met while loading are shown in message boxes.
    const Settings st = file.LoadAtStart([&](const std::string& m) { view_.MessageBox(m); });
    // Set only after loading succeeded; FormCloseQuery writes settings only when this is set, so a
    // failed start does not overwrite the file.
    s.SettingsLoaded = true;

    // Stored places come back onto the screen as it is now: a place written
    // under another screen layout (or a size written while a window manager
    // had maximised the window) must not hide a window or its title bar.
    const std::vector<WindowRect> areas = view_.ScreenAreas();
    // A width or height of 0 or less means no stored size: the window's present size is placed
    // instead.
    auto place = [&](Window w, int left, int top, int width, int height) {
      if (width <= 0 || height <= 0) {
        const WindowRect now = view_.GetWindowRect(w);
        width = now.Width;
        height = now.Height;
      }
      return PlaceOnScreen(areas, {left, top, width, height}, w == Window::Main);
    };
    view_.SetWindowRect(Window::Main, place(Window::Main, st.X1, st.Y1, st.W1, st.H1));
    // The image and settings windows keep their present size, and the graph window its fixed outer
    // size.
    const WindowRect image = place(Window::Image, st.X2, st.Y2, 0, 0);
    const WindowRect graph = place(Window::Graph, st.X3, st.Y3, kGraphOuterWidth, kGraphOuterHeight);
    const WindowRect settings = place(Window::Settings, st.X4, st.Y4, 0, 0);
    s.Form2_Left = image.Left;
    s.Form2_Top = image.Top;
    s.Form3_Left = graph.Left;
    s.Form3_Top = graph.Top;
    s.Form4_Left = settings.Left;
    s.Form4_Top = settings.Top;
    // X5 and Y5 are not window places here: they are handed to the JPEG save dialog and written
    // back at close.
    s.X5_1 = st.X5;
    s.Y5_1 = st.Y5;
    s.para.SetNine(FromTriples(st.Para));
    s.OrderFlag_I = st.Order;
    s.GyakuFlag_I = st.Origin;
    s.MakeHistoryMode_I = st.MakeHistoryMode;
    s.F4_GraphBTF1 = st.GraphFront;
    s.F4_Scale1 = st.Scale;
    s.F4_Pola1 = st.Polarity;
    s.F4_LineCombo1 = st.StepL;
    s.F4_GammaCombo1 = st.StepG;
    s.AutoApply_B = st.AutoApply;
    // The stored zoom code is given to the image window as read.
    view_.SetImageZoomCode(st.Zoom);
    // Through the controls, so their handlers run (quiet while no image is loaded).
    SetTrackBar1Position(st.Satulation);
    SetByKidoCB1(st.KidoRdc);
    SetBySatuCB1(st.SatuRdc);

    // Both memory slots start neutral on every run; the settings file does not hold them.
    s.Mem1 = kNeutralMemory;
    s.Mem2 = kNeutralMemory;
    // The backup slots of every channel start at the default low, gamma and high values.
    for (int c = 0; c < kChannels; ++c) {
      s.para.at(c, kSlotBackup + 0) = kDefaultLow;
      s.para.at(c, kSlotBackup + 1) = kDefaultGamma;
      s.para.at(c, kSlotBackup + 2) = kDefaultHigh;
    }
    // SetAutoApplyCB1 also calls UpdateEnabled when the box already shows the stored value.
    SetAutoApplyCB1(s.AutoApply_B);
    // Every start is without a solo channel, whatever was stored.
    s.SoloFlag = kSoloNone;
    GridUpdate();
    // ReadyFlag stays false until LoadFile, so handlers run during start skip all picture work.
    s.img.ReadyFlag = false;
    s.UndoFlag = s.ApplyingFlag = s.Undoing = s.IsRestoring = false;
    view_.SetStatus(kStartStatus, false);

    // The other windows take their start-up places.
    view_.SetWindowRect(Window::Image, {s.Form2_Left, s.Form2_Top, 0, 0});
    view_.SetWindowRect(Window::Graph, {s.Form3_Left, s.Form3_Top, kGraphOuterWidth, kGraphOuterHeight});
    view_.SetWindowRect(Window::Settings, {s.Form4_Left, s.Form4_Top, 0, 0});

    // The settings dialog's controls, in its own order; the radio groups'
    // handlers write back the value they actually show.
    SetMakeHistoryMode(s.MakeHistoryMode_I);
    // The group values are set here without their handlers; ShowControlValue further down makes
    // the controls show them.
    s.GrphBTF1 = RadioShown(s.F4_GraphBTF1);
    s.Scale1 = RadioShown(s.F4_Scale1);
    s.Polarity1 = RadioShown(s.F4_Pola1);
    s.LineCombo1 = s.F4_LineCombo1;
    s.GammaCombo1 = s.F4_GammaCombo1;
    SetOrder1(s.OrderFlag_I);
    SetOrigin1(s.GyakuFlag_I);
    // Build the tables once now, from the order and origin the settings window
    // shows (a stored 5 is already 1 here): otherwise the first graph after an
    // open would draw all-zero curves that match neither the parameters nor the
    // untouched picture.
    TableMake();

    // Every control is shown again, also those whose handler was skipped because the value already
    // matched.
    view_.ShowControlValue(ValueControl::TrackBar1, s.TrackBar1);
    view_.ShowControlValue(ValueControl::ByKidoCB1, s.ByKidoCB1);
    view_.ShowControlValue(ValueControl::BySatuCB1, s.BySatuCB1);
    view_.ShowControlValue(ValueControl::AutoApplyCB1, s.AutoApplyCB1);
    view_.ShowControlValue(ValueControl::Order1, s.Order1);
    view_.ShowControlValue(ValueControl::Origin1, s.Origin1);
    view_.ShowControlValue(ValueControl::MakeHistoryMode, s.MakeHistoryMode);
    view_.ShowControlValue(ValueControl::GrphBTF1, s.GrphBTF1);
    view_.ShowControlValue(ValueControl::Scale1, s.Scale1);
    view_.ShowControlValue(ValueControl::Polarity1, s.Polarity1);
    view_.ShowControlValue(ValueControl::LineCombo1, s.LineCombo1);
    view_.ShowControlValue(ValueControl::GammaCombo1, s.GammaCombo1);
    // The grid starts with the selection held in SavedSelection.
    view_.SetGridSelection(s.SavedSelection);
    UpdateEnabled();
  });
}

void Editor::OpenCommandLine(const std::vector<std::string>& args) {
  Boundary([&] {
    // Anything but exactly one argument opens nothing.
    if (args.size() != 1) return;
    EditorState& s = *s_;
    // Refused while another operation holds the busy count.
    if (s.Busy > 0) return;
    // The names before this open; OpenChecked restores them when the file is refused or an
    // exception leaves.
    const OpenedNames before = s.names;
    // A picture handed over by a file manager or a shell is the user's own file:
    // it names the save dialog's offer and folder as an open or a drop would, so
    // saving does not start from an empty name in the working folder.
    std::error_code ec;
    const std::filesystem::path given(args[0]);
    std::string path = args[0];
    // A path that is not a regular file goes to OpenChecked unchanged and without naming the save
    // dialog.
    if (std::filesystem::is_regular_file(given, ec)) {
      path = std::filesystem::absolute(given, ec).string();
      NameUserFile(s.names, path);
    }
    OpenChecked(path, before);
    // The main caption is set again after every attempt, opened or not.
    view_.SetMainCaption("TAV1");
  });
}

bool Editor::FormCloseQuery() {
  // Not in the middle of a command: the window asks again once it has ended.
  if (!Admit(Command::CloseQuery, [this] { view_.CloseMainWindow(); })) return false;
  bool allow = true;
  Boundary([&] {
    EditorState& s = *s_;
    // Nothing is written unless the settings were loaded at start, but the temporary files are
    // deleted either way.
    if (s.SettingsLoaded) {
      try {
        Settings st;
        const WindowRect m = view_.GetWindowRect(Window::Main);
        st.X1 = m.Left;
        st.Y1 = m.Top;
        // Only the main window stores its size; the other windows store their places only.
        st.H1 = m.Height;
        st.W1 = m.Width;
        const WindowRect i = view_.GetWindowRect(Window::Image);
        st.X2 = i.Left;
        st.Y2 = i.Top;
        const WindowRect g = view_.GetWindowRect(Window::Graph);
        st.X3 = g.Left;
        st.Y3 = g.Top;
        const WindowRect d = view_.GetWindowRect(Window::Settings);
        st.X4 = d.Left;
        st.Y4 = d.Top;
        st.X5 = s.X5_1;
        st.Y5 = s.Y5_1;
        // A channel muted by solo mode is stored with its own values, so the
        // next start shows what the user had (it starts with no channel solo).
        st.Para = ToTriples(OwnValues(s.para, s.SoloFlag));
        // The flags the tables use are stored, not the shown radio values; the graph group, scale
        // and polarity store their shown values.
        st.Order = s.OrderFlag_I;
        st.Origin = s.GyakuFlag_I;
        st.MakeHistoryMode = s.MakeHistoryMode_I;
        st.GraphFront = s.GrphBTF1;
        st.Scale = s.Scale1;
        st.Polarity = s.Polarity1;
        st.StepL = s.F4_LineCombo1;
        st.StepG = s.F4_GammaCombo1;
        st.AutoApply = s.AutoApply_B;
        st.Satulation = s.TrackBar1;
        st.KidoRdc = s.ByKidoCB1;
        st.SatuRdc = s.BySatuCB1;
        st.Zoom = view_.ImageZoomCode();
        SettingsFile(s.IniPlaceTXT1).Write(st);
        // Ends written as 0 and 255 in place of 256 and 511 stay replaced in
        // the parameter set; a muted channel keeps its placeholders.
        ToneParams written = FromTriples(st.Para);
        // Only when a channel is solo: every other channel takes back its current, placeholder
        // values into the set written above.
        for (int c = 0; c < kChannels; ++c)
          if (s.SoloFlag < kChannels && c != s.SoloFlag)
            for (int k = 0; k < 3; ++k) written.at(c, k) = s.para.at(c, k);
        s.para.SetNine(written);
      } catch (const std::exception& e) {
        std::cerr << "tav1: " << e.what() << '\n';
        // The user must learn which file could not be written.
        const std::string file = SettingsFile(s.IniPlaceTXT1).FilePath();
        // The file's path is put in front unless the error text already names it.
        std::string text = UserErrorText(e);
        if (text.find(file) == std::string::npos)
          text = "設定ファイルを書き込めません: " + file + "\r\n" + text;
        // Declining keeps the window open and leaves the temporary files in place, since the
        // return skips their deletion.
        if (!view_.AskQuitAnyway(text + "\r\n\r\n設定を保存せずに終了しますか？")) {
          allow = false;
          return;
        }
      }
    }
    DeleteTempFiles(s.names.PathTemp1);
  });
  // False only when the user declined to quit without saved settings.
  return allow;
}

void Editor::Exit1Click() {
  if (!Admit(Command::Exit1Click, [this] { Exit1Click(); })) return;
  Boundary([&] { view_.CloseMainWindow(); });
}

void Editor::WindowAll_00Click() {
  if (!Admit(Command::WindowAll_00Click, [this] { WindowAll_00Click(); })) return;
  Boundary([&] {
    // Every window keeps its size and moves to the screen's top-left corner.
    for (Window w : {Window::Main, Window::Image, Window::Graph, Window::Settings}) {
      WindowRect r = view_.GetWindowRect(w);
      r.Top = 0;
      r.Left = 0;
      view_.SetWindowRect(w, r);
    }
    // The two values given to the JPEG dialog are reset too.
    s_->X5_1 = 0;
    s_->Y5_1 = 0;
  });
}

void Editor::OpenExeDir1Click() {
  // Both folder commands share one command kind in the gate, and both settings-window commands
  // below share another.
  if (!Admit(Command::OpenFolder, [this] { OpenExeDir1Click(); })) return;
  Boundary([&] { view_.OpenFolder(s_->ExeFolder); });
}
void Editor::OpenIniDir1Click() {
  if (!Admit(Command::OpenFolder, [this] { OpenIniDir1Click(); })) return;
  Boundary([&] { view_.OpenFolder(s_->IniPlaceTXT1); });
}
void Editor::Setting1Click() {
  if (!Admit(Command::ShowSettings, [this] { Setting1Click(); })) return;
  Boundary([&] { view_.SetSettingsWindowVisible(true); });
}
void Editor::Button1Click() {
  if (!Admit(Command::ShowSettings, [this] { Button1Click(); })) return;
  Boundary([&] { view_.SetSettingsWindowVisible(false); });
}

// ===================================================================== opening

void Editor::CheckFile1(const std::string& path) {
  if (!Admit(Command::CheckFile1, [this, path] { CheckFile1(path); })) return;
  // The current names serve as the before state; OpenChecked puts them back if the file is
  // refused.
  Boundary([&] { OpenChecked(path, s_->names); });
}

bool Editor::OpenChecked(const std::string& path, OpenedNames before) {
  EditorState& s = *s_;
  {
    // Busy covers decoding, histogram, loading and drawing; it ends before FlushPendingApply
    // below, which only works with Busy at zero.
    BusyScope busy(s);
    // A JPEG is counted band by band while it decodes, on the thread that
    // writes its temporary file, which has time to spare.
    BandCounts bands;
    // Called with blocks of decoded rows; the counts are used only if the bands together cover the
    // whole picture.
    const DecodedRows countRows = [&](const std::uint8_t* first, int rows, std::size_t stride, int width) {
      bands.Add(first, rows, stride, width);
    };
    OpenOptions options;
    options.onRows = countRows;
    // Without a private folder, decoding goes straight into the store, as noted in FormCreate.
    options.tempFiles = !s.names.PathTemp1.empty();
    // Decoding pumps events row by row, so other handlers can run during an open.
    options.pumpRow = [&] { Pump(); };
    OpenNotes notes;
    // Reset for every open, so WMDropFiles reads the result of this open only.
    openedDamaged_ = false;
    OpenOutcome outcome = OpenOutcome::NoFile;
    try {
      outcome = OpenChecks(path, s.img, s.names, view_, options, &notes);
    } catch (...) {
      // An exception from the checks leaves the names as they were before and still propagates.
      s.names = std::move(before);
      throw;
    }
    if (outcome != OpenOutcome::Accepted) {
      // A file that was not opened names nothing: the save dialog, the
      // captions and the open dialog go on from the picture still shown.
      s.names = std::move(before);
      return false;
    }
    HistogramHooks hooks;
    ChannelCounts counted;
    // Example: a 24-bit picture 480 rows high whose bands counted 480 rows uses those counts; any
    // other depth, or a partial count, leaves Counted null and the histogram is counted from the
    // picture.
    if (s.img.biBitFlag == 24 && bands.Rows() == s.img.ImageHeight && s.img.ImageHeight > 0) {
      counted = bands.Counts();
      hooks.Counted = &counted;
    }
    hooks.ShowBusy = [&](const std::string& t) {
      view_.SetStatus(t, true);
      view_.SetImageCaption(t);
    };
    hooks.PumpRow = [&] { Pump(); };
    MakeHstgrm_Main(s.img, s.hist, hooks);
    // The status is blanked after each step, covering busy texts the step may have shown.
    view_.SetStatus(kBlank10, false);
    // LoadFile, GraphDraw and the other Boundary calls below run nested inside the caller's guard.
    LoadFile();
    view_.SetStatus(kBlank10, false);
    GraphDraw();
    view_.SetStatus(kBlank10, false);
    view_.SetMainCaption("TAV1");
    // A JPEG cut short or with corrupt data shows what could be decoded; the
    // status line says so instead of going blank.
    if (!notes.damage.empty()) {
      // Read by WMDropFiles to keep this status instead of blanking it.
      openedDamaged_ = true;
      view_.SetStatus(openmsg::kDamagedStatus, false);
    }
  }
  // A pass asked for while the open was busy runs now, on the new picture.
  FlushPendingApply();
  // True only for an accepted file; rotation and shrink keep metadata only then.
  return true;
}

void Editor::LoadFile() {
  Boundary([&] {
    EditorState& s = *s_;
    s.DisplayedOverride.reset();  // the result store is a byte copy of the source now
    // Shows the result store as it is now, the unprocessed copy of the picture.
    ShowDisplayed();
    const WindowRect r = view_.GetWindowRect(Window::Image);
    // Example: an 1000×800 picture, the window's top at 50 and a 1080-pixel screen give a height
    // of min(804, 990) = 804, and with its left at 100 on a 1920-pixel screen a width of min(1004,
    // 1820) = 1004.
    const int h = std::min(s.img.ImageHeight + 4, view_.ScreenHeight() - r.Top - 40);
    const int w = std::min(s.img.ImageWidth + 4, view_.ScreenWidth() - r.Left);
    view_.SetImageClientSize(w, h);
    view_.SetImageScrollRange(s.img.ImageWidth, s.img.ImageHeight);
    view_.SetImageCaption(ImageCaption(false));
    // Every open starts a new history with the current parameters as its first entry, outside undo
    // mode.
    s.history.NewHistory(CurrentEntry());
    s.UndoFlag = false;
    // Set only after the history exists, so no handler sees a ready picture without one.
    s.img.ReadyFlag = true;
    view_.ShowImageWindow();
    view_.BringToFront(Window::Main);
  });
}

void Editor::OpenButton1Click() {
  if (!Admit(Command::Open, [this] { OpenButton1Click(); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    std::string start;
    // A kept folder, set before a rotation or shrink result was opened, becomes both PathName2 and
    // the dialog's starting folder; otherwise the dialog starts with an empty folder argument.
    if (!s.names.PathName_bckup1.empty()) {
      s.names.PathName2 = s.names.PathName_bckup1;
      start = s.names.PathName_bckup1;
    }
    const std::optional<std::string> path = view_.ShowOpenDialog(kOpenFilter, start);
    // A cancelled dialog changes nothing.
    if (!path) return;
    // Taken before NameUserFile, so a refused file leaves the earlier names.
    const OpenedNames before = s.names;
    NameUserFile(s.names, *path);
    view_.SetStatus("読込み中...", false);
    OpenChecked(*path, before);
    view_.SetMainCaption("TAV1");
    view_.BringToFront(Window::Main);
  });
}

void Editor::WMDropFiles(const std::vector<std::string>& paths) {
  if (!Admit(Command::Drop, [this, paths] { WMDropFiles(paths); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    if (paths.empty()) return;
    // ReadyFlag stays as it is: a refused drop leaves the picture on screen
    // fully usable, as a refused file from the open dialog does.
    view_.SetStatus("読込み中...", true);
    // More than one file is refused with a beep and a message, and nothing opens.
    if (paths.size() > 1) {
      view_.Beep();
      view_.MessageBox("１ファイルだけドロップして下さい。");
      view_.SetStatus(kBlank10, false);
      return;
    }
    const std::string& path = paths.front();
    const OpenedNames before = s.names;
    NameUserFile(s.names, path);
    OpenChecked(path, before);
    // A damaged picture keeps the damaged-status text that OpenChecked set.
    view_.SetStatus(openedDamaged_ ? openmsg::kDamagedStatus : kBlank10, true);
    view_.BringToFront(Window::Main);
  });
}

void Editor::Form2WMDropFiles(const std::vector<std::string>& paths) {
  if (!Admit(Command::Drop, [this, paths] { Form2WMDropFiles(paths); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    // The image window's drop opens only a single file and refuses any other count silently,
    // without a status text.
    if (paths.size() != 1) return;
    const std::string& path = paths.front();
    const OpenedNames before = s.names;
    NameUserFile(s.names, path);
    OpenChecked(path, before);
  });
}

std::string Editor::ImageCaption(bool afterApply) const {
  const EditorState& s = *s_;
  std::string name;
  if (afterApply) {
    // The name the caption got at load: the shrink and rotation results were
    // shown under their save-dialog name.
    name = (s.names.OpenedName == tempname::kSmall || s.names.OpenedName == tempname::kRotate)
               ? s.names.FileName_savedlg
               : s.names.OpenedName;
  } else {
    // While a rotation or shrink result loads, its derived name is set, so the caption never shows
    // the temporary file's name.
    name = !s.names.ShrinkName.empty()   ? s.names.ShrinkName
           : !s.names.RotateName.empty() ? s.names.RotateName
                                         : s.names.OpenedName;
  }
  // Example: "photo.jpg ( 24 bit )".
  return name + " ( " + std::to_string(s.img.biBitFlag) + " bit )";
}

// ===================================================================== applying

void Editor::GridUpdate() {
  // The texts are indexed row first, while SetGridCell takes the column first.
  const GridTexts t = tav1::GridUpdate(s_->para, s_->SoloFlag);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) view_.SetGridCell(c, r, t[r][c]);
}

void Editor::TableMake() {
  // The tables follow the parameters, the order flag and the origin flag.
  Boundary([&] { s_->tables = tav1::TableMake(s_->para, s_->OrderFlag_I, s_->GyakuFlag_I); });
}

void Editor::GraphDraw() {
  Boundary([&] {
    EditorState& s = *s_;
    GraphInput in;
    in.ReadyFlag = s.img.ReadyFlag;
    in.histogram = &s.hist;
    in.HistogramScale = s.Scale1;
    in.TableR = s.tables.TableR;
    in.TableG = s.tables.TableG;
    in.TableB = s.tables.TableB;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) in.Para[c][k] = s.para.at(c, k);
    in.SoloFlag = s.SoloFlag;
    in.GyakuFlag_I = s.GyakuFlag_I;
    in.DecimalSeparator = view_.DecimalSeparator();
    // The picture is handed to the window only when GraphDraw reports that it drew.
    if (tav1::GraphDraw(in, s.graph)) view_.SetGraphPicture(s.graph);
  });
}

void Editor::Refresh3() {
  // The order matters: the graph draws from the tables just built.
  GridUpdate();
  TableMake();
  GraphDraw();
}

void Editor::GraphToFront() {
  // Only a graph group value of 0 brings the visible graph window to the front.
  if (view_.IsWindowVisible(Window::Graph) && s_->GrphBTF1 == 0) view_.BringToFront(Window::Graph);
}

void Editor::RunPassAndShow() {
  EditorState& s = *s_;
  // A pass asked for while busy, or while a pass is running and pumping events, is only noted and
  // runs later.
  if (s.Busy > 0 || TonePassRunning()) {
    s.ApplyPending = true;
    return;
  }
  // Repeats while another request came in during the pass and the picture is still loaded, so the
  // last change always reaches the screen.
  do {
    s.ApplyPending = false;
    {
      BusyScope busy(s);
      // The pass works on its own copy of the tables: a command run from the
      // pump may rebuild them meanwhile.
      const ToneTables tables = s.tables;
      TonePassRequest req;
      req.biBitFlag = s.img.biBitFlag;
      req.GrayPaletteFlag = s.img.GrayPaletteFlag;
      req.SoloFlag = s.SoloFlag;
      req.SliderPosition = s.TrackBar1;
      req.ByKido = s.ByKidoCB1;
      req.BySatu = s.BySatuCB1;
      PassHooks hooks;
      hooks.pump = [&] { Pump(); };
      hooks.status = [&](const std::string& t) { view_.SetStatus(t, true); };
      // The picture stores and their geometry are handed on together with this run's tables and
      // choices; the pass pumps events and writes progress to the status line.
      ApplyTonePass(s.img.MemStBmp1, s.img.MemStBmp2, s.img.geo, tables, req, hooks);
    }
    // A JPEG preview kept after a save is replaced by the new result.
    s.DisplayedOverride.reset();
    ShowDisplayed();
    view_.SetImageCaption(ImageCaption(true));
  } while (s.ApplyPending && s.img.ReadyFlag);
}

void Editor::FlushPendingApply() {
  EditorState& s = *s_;
  if (s.Busy > 0 || !s.ApplyPending) return;
  // With no picture loaded, a waiting request is dropped.
  if (!s.img.ReadyFlag) {
    s.ApplyPending = false;
    return;
  }
  RunPassAndShow();
}

// The part of an apply around its pass: the flag and the disabled controls,
// undone on every way out. An apply started from inside a running one (from
// the pump) leaves the outer one's flag and disabled controls as they are.
class Editor::ApplyScope {
 public:
  explicit ApplyScope(Editor& e)
      : e_(e), t0_(std::chrono::steady_clock::now()), outerApplying_(e.s_->ApplyingFlag && e.applyDepth_ > 0) {
    e_.s_->ApplyingFlag = true;
    ++e_.applyDepth_;
    // Cleared at each apply's start, so the apply button stays off for this apply until the
    // auto-apply box is clicked.
    e_.applyBBFollowsBox_ = false;
    e_.UpdateEnabled();
  }
  ~ApplyScope() {
    // On an exceptional way out, depth and flag are restored here; the controls come back through
    // ResetAfterError, which Boundary calls.
    if (!finished_) {
      --e_.applyDepth_;
      e_.s_->ApplyingFlag = outerApplying_;
    }
  }
  // The normal end: controls back, main window to the front, the time.
  void Finish() {
    finished_ = true;
    --e_.applyDepth_;
    // The depth drops before UpdateEnabled, so the step buttons come back on when no apply is
    // left.
    e_.UpdateEnabled();
    e_.view_.FocusMain(FocusTarget::MainWindow);
    e_.s_->ApplyingFlag = outerApplying_;
    // Example: an apply taking 1234.9 ms shows 1234 ms.
    e_.view_.SetStatus("処理時間: " + std::to_string(ElapsedMs(t0_)) + " ms", false);
  }

 private:
  Editor& e_;
  std::chrono::steady_clock::time_point t0_;
  bool outerApplying_;
  bool finished_ = false;
};

void Editor::ApplyClick() {
  if (!Admit(Command::ApplyClick, [this] { ApplyClick(); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    ApplyScope apply(*this);
    // The grid, tables and graph follow the parameters also when no picture is loaded.
    Refresh3();
    if (s.img.ReadyFlag) {
      GraphToFront();
      RunPassAndShow();
    }
    apply.Finish();
  });
}

void Editor::InUndoNewApply() {
  Boundary([&] {
    EditorState& s = *s_;
    // Nothing happens without a picture.
    if (!s.img.ReadyFlag) return;
    ApplyScope apply(*this);
    Refresh3();
    GraphToFront();
    // An entry is recorded before the pass only in history mode 0.
    if (s.MakeHistoryMode_I == 0) MakeHistory();
    RunPassAndShow();
    apply.Finish();
    // Undo mode ends here: the history is told a new apply came after an undo, and restoring is
    // over.
    s.UndoFlag = false;
    s.history.InUndoNewApplyReset();
    s.IsRestoring = false;
  });
}

void Editor::TrackBar1Change(int position) {
  // Positions outside 0 to 100 are clamped before they are shown or kept for a replay.
  position = std::clamp(position, 0, 100);
  if (!AdmitValue(Command::TrackBar1Change, ValueControl::TrackBar1, position,
                  [this, position] { TrackBar1Change(position); })) {
    // The hint follows the slider also while its apply waits.
    if (s_->img.ReadyFlag) {
      view_.ReleaseCaptureUnlessLeftDown();
      // Example: position 37 shows "3.7".
      view_.ShowTrackBar1Hint(std::to_string(position / 10) + "." + std::to_string(position % 10));
    }
    return;
  }
  Boundary([&] {
    EditorState& s = *s_;
    s.TrackBar1 = std::clamp(position, 0, 100);
    // Stored only while a history entry or memory is being restored, or when no picture is loaded.
    if (s.IsRestoring || !s.img.ReadyFlag) return;
    view_.ReleaseCaptureUnlessLeftDown();
    view_.ShowTrackBar1Hint(std::to_string(s.TrackBar1 / 10) + "." +
                            std::to_string(s.TrackBar1 % 10));
    // During an apply the new position is only kept; the running pass uses what it has.
    if (s.ApplyingFlag) return;
    if (s.AutoApplyCB1) {
      // Set around the apply so slider and box handlers run inside it do not start another.
      s.ApplyingFlag = true;
      if (s.UndoFlag)
        InUndoNewApply();
      else
        ApplyClick();
      // Restarted on every applied change, so Timer1Timer records history only after the slider
      // has rested.
      view_.StopTimer1();
      view_.StartTimer1();
      s.ApplyingFlag = false;
    }
  });
}

void Editor::SetTrackBar1Position(int position) {
  Boundary([&] {
    position = std::clamp(position, 0, 100);
    // An unchanged position does nothing, so no apply starts.
    if (position == s_->TrackBar1) return;
    view_.ShowControlValue(ValueControl::TrackBar1, position);
    TrackBar1Change(position);
  });
}

void Editor::SatuResetBtn1Click() {
  if (!Admit(Command::SatuResetBtn1Click, [this] { SatuResetBtn1Click(); })) return;
  Boundary([&] {
    // Cleared so the slider change below applies; 10 shows as "1.0".
    s_->IsRestoring = false;
    SetTrackBar1Position(10);
  });
}

// The two damping boxes share one handler body; each records its own new state.
void Editor::DampingBoxClick(bool EditorState::*box, bool checked) {
  // The member pointer selects both the state field and the control shown on a replay.
  const ValueControl control = box == &EditorState::ByKidoCB1 ? ValueControl::ByKidoCB1 : ValueControl::BySatuCB1;
  if (!AdmitValue(Command::DampingBox, control, checked, [this, box, checked] { DampingBoxClick(box, checked); }))
    return;
  Boundary([&] {
    EditorState& s = *s_;
    s.*box = checked;
    // The box's state is always kept; an apply follows only with a picture, auto-apply on and no
    // apply or undo under way.
    if (!s.img.ReadyFlag || s.ApplyingFlag || s.Undoing || !s.AutoApplyCB1) return;
    // No entry is recorded while a history entry or memory is being restored.
    if (!s.IsRestoring && s.MakeHistoryMode_I == 0) MakeHistory();
    if (s.UndoFlag)
      InUndoNewApply();
    else
      ApplyClick();
  });
}

void Editor::ByKidoCB1Click(bool checked) { DampingBoxClick(&EditorState::ByKidoCB1, checked); }

void Editor::BySatuCB1Click(bool checked) { DampingBoxClick(&EditorState::BySatuCB1, checked); }

void Editor::SetByKidoCB1(bool checked) {
  Boundary([&] {
    // An unchanged box does nothing, so no apply starts.
    if (checked == s_->ByKidoCB1) return;
    view_.ShowControlValue(ValueControl::ByKidoCB1, checked);
    ByKidoCB1Click(checked);
  });
}

void Editor::SetBySatuCB1(bool checked) {
  Boundary([&] {
    if (checked == s_->BySatuCB1) return;
    view_.ShowControlValue(ValueControl::BySatuCB1, checked);
    BySatuCB1Click(checked);
  });
}

void Editor::FormMouseUp(MouseButton button) {
  if (!Admit(Command::FormMouseUp, [this, button] { FormMouseUp(button); })) return;
  Boundary([&] {
    // Only the left button ends the slider's tracking.
    if (button == MouseButton::Left) view_.EndTrackBar1Tracking();
  });
}

void Editor::AutoApplyCB1Click(bool checked) {
  if (!Admit(Command::AutoApplyCB1Click, [this, checked] { AutoApplyCB1Click(checked); })) return;
  Boundary([&] {
    s_->AutoApplyCB1 = checked;
    // AutoApplyCB1 is the control's state and AutoApply_B the stored setting that FollowUpA,
    // FollowUpB and RecallMemory read; both change together.
    s_->AutoApply_B = checked;
    // Also in the middle of an apply: a click on "適用" then only queues its pass.
    applyBBFollowsBox_ = true;
    UpdateEnabled();
  });
}

void Editor::SetAutoApplyCB1(bool checked) {
  Boundary([&] {
    if (checked != s_->AutoApplyCB1) {
      view_.ShowControlValue(ValueControl::AutoApplyCB1, checked);
      AutoApplyCB1Click(checked);
    }
    // Runs also when the box already shows the value.
    UpdateEnabled();
  });
}

// ===================================================================== settings dialog

void Editor::Order1Click(int itemIndex) {
  if (!AdmitValue(Command::SettingsChoice, ValueControl::Order1, RadioShown(itemIndex),
                  [this, itemIndex] { Order1Click(itemIndex); }))
    return;
  Boundary([&] {
    s_->Order1 = RadioShown(itemIndex);
    // OrderFlag_I is 1 only when the group shows item 1; item 0 and no item (-1) both give 0.
    s_->OrderFlag_I = s_->Order1 == 1 ? 1 : 0;
  });
}
void Editor::Origin1Click(int itemIndex) {
  if (!AdmitValue(Command::SettingsChoice, ValueControl::Origin1, RadioShown(itemIndex),
                  [this, itemIndex] { Origin1Click(itemIndex); }))
    return;
  Boundary([&] {
    s_->Origin1 = RadioShown(itemIndex);
    // GyakuFlag_I follows the shown item the same way as the order flag.
    s_->GyakuFlag_I = s_->Origin1 == 1 ? 1 : 0;
  });
}
void Editor::MakeHistoryModeClick(int itemIndex) {
  if (!AdmitValue(Command::SettingsChoice, ValueControl::MakeHistoryMode, RadioShown(itemIndex),
                  [this, itemIndex] { MakeHistoryModeClick(itemIndex); }))
    return;
  Boundary([&] {
    s_->MakeHistoryMode = RadioShown(itemIndex);
    // A group showing no item leaves MakeHistoryMode_I at -1, which records no automatic history,
    // since only mode 0 records.
    s_->MakeHistoryMode_I = s_->MakeHistoryMode;
  });
}
void Editor::LineCombo1Change(int itemIndex) {
  if (!AdmitValue(Command::SettingsChoice, ValueControl::LineCombo1, itemIndex, [this, itemIndex] { LineCombo1Change(itemIndex); }))
    return;
  Boundary([&] {
    // Combo indices are kept as given, without the radio groups' limiting.
    s_->LineCombo1 = itemIndex;
    s_->F4_LineCombo1 = itemIndex;
  });
}
void Editor::GammaCombo1Change(int itemIndex) {
  if (!AdmitValue(Command::SettingsChoice, ValueControl::GammaCombo1, itemIndex, [this, itemIndex] { GammaCombo1Change(itemIndex); }))
    return;
  Boundary([&] {
    s_->GammaCombo1 = itemIndex;
    s_->F4_GammaCombo1 = itemIndex;
  });
}
void Editor::GrphBTF1Click(int itemIndex) {
  if (!AdmitValue(Command::SettingsChoice, ValueControl::GrphBTF1, RadioShown(itemIndex),
                  [this, itemIndex] { GrphBTF1Click(itemIndex); }))
    return;
  Boundary([&] { s_->GrphBTF1 = RadioShown(itemIndex); });
}
void Editor::Scale1Click(int itemIndex) {
  if (!AdmitValue(Command::SettingsChoice, ValueControl::Scale1, RadioShown(itemIndex),
                  [this, itemIndex] { Scale1Click(itemIndex); }))
    return;
  Boundary([&] { s_->Scale1 = RadioShown(itemIndex); });
}
void Editor::Polarity1Click(int itemIndex) {
  if (!AdmitValue(Command::SettingsChoice, ValueControl::Polarity1, RadioShown(itemIndex),
                  [this, itemIndex] { Polarity1Click(itemIndex); }))
    return;
  Boundary([&] { s_->Polarity1 = RadioShown(itemIndex); });
}

// Setting a radio group from the program: it shows the item it can show and runs
// its click handler only when that changes the choice.
void Editor::SetRadioGroup(int EditorState::*shownNow, ValueControl control, void (Editor::*click)(int),
                           int itemIndex) {
  Boundary([&] {
    const int shown = RadioShown(itemIndex);
    // Compared with the value the group shows now, not with the flag derived from it.
    if (shown == (*s_).*shownNow) return;
    view_.ShowControlValue(control, shown);
    (this->*click)(shown);
  });
}
void Editor::SetOrder1(int itemIndex) {
  SetRadioGroup(&EditorState::Order1, ValueControl::Order1, &Editor::Order1Click, itemIndex);
}
void Editor::SetOrigin1(int itemIndex) {
  SetRadioGroup(&EditorState::Origin1, ValueControl::Origin1, &Editor::Origin1Click, itemIndex);
}
void Editor::SetMakeHistoryMode(int itemIndex) {
  SetRadioGroup(&EditorState::MakeHistoryMode, ValueControl::MakeHistoryMode, &Editor::MakeHistoryModeClick,
                itemIndex);
}

// ===================================================================== parameter commands

void Editor::FollowUpA() {
  EditorState& s = *s_;
  // In undo mode the apply goes through InUndoNewApply, which ends that mode; without auto-apply
  // only the grid, tables and graph follow.
  if (s.AutoApply_B) {
    if (s.MakeHistoryMode_I == 0) MakeHistory();
    if (s.UndoFlag)
      InUndoNewApply();
    else
      ApplyClick();
  } else {
    Refresh3();
  }
}

void Editor::FollowUpB() {
  EditorState& s = *s_;
  if (s.AutoApply_B) {
    if (s.MakeHistoryMode_I == 0) MakeHistory();
    // Unlike FollowUpA, the apply is always ApplyClick, also in undo mode.
    ApplyClick();
  } else {
    Refresh3();
  }
}

void Editor::StepCommand(int sign, bool coarse, FocusTarget button) {
  // The current cell is read at the event, so a step replayed later acts on the cell current when
  // the button was clicked.
  const GridCell cell = view_.GetGridCurrentCell();
  if (!Admit(Command::StepButton, [=, this] { StepButton(sign, coarse, button, cell); })) return;
  StepButton(sign, coarse, button, cell);
}

void Editor::StepButton(int sign, bool coarse, FocusTarget button, GridCell cell) {
  Boundary([&] {
    EditorState& s = *s_;
    // Grid rows are channels and columns are parameter slots.
    const int channel = cell.Row;
    const int parameter = cell.Col;
    int step = sign;
    // Polarity 1 reverses the gamma step: an increment then lowers gamma.
    if (parameter == kSlotGamma && s.Polarity1 == 1) step = -step;
    s.CoarseFlag = coarse;
    StepContext ctx;
    ctx.CoarseFlag = s.CoarseFlag;
    ctx.AllChannelsFlag = s.AllChannelsFlag;
    ctx.GrayPaletteFlag = s.img.GrayPaletteFlag;
    ctx.F4_LineCombo1 = s.F4_LineCombo1;
    ctx.F4_GammaCombo1 = s.F4_GammaCombo1;
    // A row outside 0 to 2 changes nothing, but the follow-up still runs.
    if (channel >= 0 && channel < 3) Effect1(s.para, ctx, channel, parameter, step);
    s.IsRestoring = false;
    FollowUpA();
    view_.FocusMain(button);
  });
}

void Editor::IncBtn1Click() { StepCommand(+1, false, FocusTarget::IncBtn1); }
void Editor::DecBtn1Click() { StepCommand(-1, false, FocusTarget::DecBtn1); }
void Editor::Inc2Click() { StepCommand(+1, true, FocusTarget::Inc2); }
void Editor::Dec2Click() { StepCommand(-1, true, FocusTarget::Dec2); }

void Editor::EndPreset(int slot, int value) {
  Boundary([&] {
    EditorState& s = *s_;
    for (int c = 0; c < 3; ++c)
      if (s.SoloFlag >= 3 || c == s.SoloFlag) s.para.at(c, slot) = value;
    FollowUpB();
  });
}

void Editor::GammaPreset(int atOrigin0, int atOrigin1) {
  // The gamma value depends on the origin flag, chosen from the two given.
  EndPreset(kSlotGamma, s_->GyakuFlag_I == 1 ? atOrigin1 : atOrigin0);
}

void Editor::G_MinusClick() {
  if (Admit(Command::Preset, [this] { G_MinusClick(); })) GammaPreset(-126, -103);
}
void Editor::G_ZeroClick() {
  if (Admit(Command::Preset, [this] { G_ZeroClick(); })) GammaPreset(0, 0);
}
void Editor::G_PlusClick() {
  if (Admit(Command::Preset, [this] { G_PlusClick(); })) GammaPreset(103, 126);
}
void Editor::Low0Click() {
  if (Admit(Command::Preset, [this] { Low0Click(); })) EndPreset(kSlotLow, 0);
}
void Editor::High255Click() {
  if (Admit(Command::Preset, [this] { High255Click(); })) EndPreset(kSlotHigh, 255);
}

void Editor::AutoLevelsClick() {
  if (!Admit(Command::AutoLevels, [this] { AutoLevelsClick(); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    if (!s.img.ReadyFlag) return;
    // One optional pair of ends per channel, from the histogram counts.
    const auto ends = AutoLevels(s.hist.Counts, kAutoLevelsPercent);
    for (int c = 0; c < 3; ++c) {
      // A channel without a usable range (flat, or no pixels) keeps its ends.
      if ((s.SoloFlag < 3 && c != s.SoloFlag) || !ends[c]) continue;
      s.para.at(c, kSlotLow) = ends[c]->low;
      s.para.at(c, kSlotHigh) = ends[c]->high;
    }
    FollowUpB();
  });
}

void Editor::AllClear1Click() {
  if (Admit(Command::AllClear1Click, [this] { AllClear1Click(); })) ClearParaAll();
}

void Editor::ClearParaAll() {
  Boundary([&] {
    EditorState& s = *s_;
    const WindowRect m = view_.GetWindowRect(Window::Main);
    // Example: the main window at left 1800 on a 1920-pixel screen puts the dialog at 1720,
    // keeping 200 pixels of it on screen; its top is the main window's top plus 160, kept at least
    // 100 pixels above the bottom.
    int left = m.Left;
    if (left < 0) left = 0;
    if (left > view_.ScreenWidth() - 200) left = view_.ScreenWidth() - 200;
    int top = m.Top + 160;
    if (top < 0) top = 0;
    if (top > view_.ScreenHeight() - 100) top = view_.ScreenHeight() - 100;
    const AllClearAnswer a =
        view_.ShowAllClearDlg("TAV1 確認", "全てクリアしますか？（彩度含む）", left, top);
    // Cancel leaves everything; Yes also resets the slider to 10 and clears both damping boxes;
    // any other answer clears the parameters only.
    if (a == AllClearAnswer::Cancel) return;
    if (a == AllClearAnswer::Yes) {
      SetTrackBar1Position(10);
      SetByKidoCB1(false);
      SetBySatuCB1(false);
    }
    for (int c = 0; c < 3; ++c) {
      s.para.at(c, kSlotLow) = kDefaultLow;
      s.para.at(c, kSlotGamma) = kDefaultGamma;
      s.para.at(c, kSlotHigh) = kDefaultHigh;
    }
    FollowUpB();
    view_.SetGridSelection(s.SavedSelection);
  });
}

void Editor::ClearPara1Color(int channel) {
  Boundary([&] {
    EditorState& s = *s_;
    // The question comes before the range check, so it is asked also for a channel that is then
    // ignored.
    if (!view_.ShowUndoRedoEdge("TAV1 確認", "この色をクリアしますか？", true)) return;
    if (channel < 0 || channel > 2) return;
    s.para.at(channel, kSlotLow) = kDefaultLow;
    s.para.at(channel, kSlotGamma) = kDefaultGamma;
    s.para.at(channel, kSlotHigh) = kDefaultHigh;
    FollowUpB();
    view_.SetGridSelection(s.SavedSelection);
  });
}

void Editor::ClearPara1(int channel, int parameter) {
  Boundary([&] {
    EditorState& s = *s_;
    view_.SetGridSelection(s.SavedSelection);
    if (!view_.ShowUndoRedoEdge("TAV1 確認", "クリアしますか？", true)) return;
    if (parameter < 0 || parameter > 2) return;
    // The high slot returns to its default; the low and gamma slots return to 0.
    const int value = parameter == kSlotHigh ? kDefaultHigh : 0;
    // With a whole column selected, the parameter is cleared in every channel.
    if (s.AllChannelsFlag) {
      for (int c = 0; c < 3; ++c) s.para.at(c, parameter) = value;
    } else if (channel >= 0 && channel < 3) {
      s.para.at(channel, parameter) = value;
    }
    FollowUpB();
    view_.SetGridSelection(s.SavedSelection);
  });
}

// ===================================================================== grid and solo

void Editor::SetSelection(int top, int bottom, int left, int right) {
  // GridRect takes left, top, right, bottom in that order.
  Boundary([&] { view_.SetGridSelection(GridRect{left, top, right, bottom}); });
}

void Editor::StringGrid1KeyUp(int key) {
  // Straight to the mouse handler, which takes the selection as this key left it.
  if (key == kKey0 || key == kKeyNumpad0)
    StringGrid1MouseUp(MouseButton::Right);
  else if (key >= kKeyLeft && key <= kKeyDown)
    StringGrid1MouseUp(MouseButton::Left);
}

void Editor::StringGrid1MouseUp(MouseButton button) {
  // The selection as the event left it; a kept command shows it again first.
  const GridRect S = view_.GetGridSelection();
  const GridCell cur = view_.GetGridCurrentCell();
  if (!Admit(Command::GridMouseUp, [=, this] {
        view_.SetGridSelection(S);
        GridMouseUp(button, S, cur);
      }))
    return;
  GridMouseUp(button, S, cur);
}

void Editor::GridMouseUp(MouseButton button, const GridRect& S, const GridCell& cur) {
  Boundary([&] {
    EditorState& s = *s_;
    const bool clearing = button == MouseButton::Right;
    // Example: Top 0, Bottom 2, Left 1, Right 1 is a column; Top 1, Bottom 1, Left 0, Right 2 is a
    // row; all three of each is the whole grid, which counts as neither.
    const bool single = S.Top == S.Bottom && S.Left == S.Right;
    const bool column = S.Top == 0 && S.Bottom == 2 && S.Left == S.Right;
    const bool row = S.Top == S.Bottom && S.Left == 0 && S.Right == 2;
    const bool whole = S.Top == 0 && S.Bottom == 2 && S.Left == 0 && S.Right == 2;
    const bool gray = s.img.GrayPaletteFlag;

    // SoloFlag 3 or more: no channel is solo.
    if (s.SoloFlag >= 3) {
      if (single) {
        // In a gray picture single cells and rows are ignored.
        if (gray) return;
        if (!clearing) {
          s.AllChannelsFlag = false;
          // Selecting a cell makes steps act on that channel alone.
          s.SavedSelection = GridRect{cur.Col, cur.Row, cur.Col, cur.Row};
        } else {
          ClearPara1(S.Top, S.Left);
        }
      } else if (column) {
        // A column makes steps act on all channels, both when selecting and when clearing.
        s.AllChannelsFlag = true;
        if (!clearing) {
          s.SavedSelection = GridRect{cur.Col, 0, cur.Col, 2};
        } else {
          ClearPara1(S.Top, S.Left);
        }
      } else if (row) {
        if (gray) return;
        // A row starts solo mode for that channel, which applies, before a right-button clear.
        SetSoloMode(S.Top);
        if (clearing) ClearPara1(S.Top, 0);
      } else if (whole) {
        // A left-button release on the whole grid changes nothing.
        if (clearing) ClearParaAll();
      }
      return;
    }

    const int solo = s.SoloFlag;
    // A cell outside the solo row ends solo mode, restoring the other channels, before it is
    // selected or cleared.
    if (single && S.Top != solo) {
      SoloEnd();
      if (!clearing)
        s.SavedSelection = S;
      else
        ClearPara1(S.Top, S.Left);
      Refresh3();
    } else if (row) {
      if (gray) return;
      const int r = S.Top;
      s.SavedSelection = GridRect{0, r, 2, r};
      if (!clearing) {
        SoloEnd();
        SetSoloMode(r);
      } else {
        ClearPara1Color(r);
        view_.SetGridSelection(s.SavedSelection);
      }
    } else if (single) {
      s.SavedSelection = S;
      if (clearing) ClearPara1(solo, S.Left);
    } else {
      // Any other shape puts the saved selection back.
      view_.SetGridSelection(s.SavedSelection);
    }
  });
}

void Editor::SetSoloMode(int channel) {
  Boundary([&] {
    EditorState& s = *s_;
    if (channel < 0 || channel > 2) return;
    // A channel outside 0 to 2 leaves solo mode unchanged.
    s.SoloFlag = static_cast<std::uint8_t>(channel);
    s.AllChannelsFlag = false;
    // Every other channel is muted in the parameter set, which GridUpdate then shows.
    for (int i = 0; i < 3; ++i)
      if (i != channel) MuteChannel(s.para, i);
    GridUpdate();
    s.Undoing = false;
    if (s.MakeHistoryMode_I == 0) MakeHistory();
    // The apply runs whether auto-apply is on or not.
    ApplyClick();
  });
}

void Editor::SoloEnd() {
  Boundary([&] {
    EditorState& s = *s_;
    // The channels other than the solo one get their own values back; with no solo channel all
    // three are restored.
    for (int i = 0; i < 3; ++i)
      if (i != s.SoloFlag) RestoreChannel(s.para, i);
    s.SoloFlag = kSoloNone;
    GridUpdate();
    s.Undoing = false;
    if (s.MakeHistoryMode_I == 0) MakeHistory();
    ApplyClick();
  });
}

// ===================================================================== history

HistoryEntry Editor::CurrentEntry() const {
  const EditorState& s = *s_;
  HistoryEntry e;
  // Only slots 0 to 2 of each channel go into the entry.
  e.Para = ToTriples(s.para.Nine());
  e.Order = s.OrderFlag_I;
  e.Origin = s.GyakuFlag_I;
  e.SoloFlag = s.SoloFlag;
  e.TrackBar = s.TrackBar1;
  e.ByKido = s.ByKidoCB1;
  e.BySatu = s.BySatuCB1;
  return e;
}

void Editor::ReadHistoryPara(const HistoryEntry& e) {
  EditorState& s = *s_;
  s.para.SetNine(FromTriples(e.Para));
  s.OrderFlag_I = e.Order;
  // SetOrder1 and SetOrigin1 run the click handler only when the shown item changes, and that
  // handler derives the flag again.
  SetOrder1(e.Order);
  s.GyakuFlag_I = e.Origin;
  SetOrigin1(e.Origin);
  // The solo channel is set directly; the grid shows it at the next Refresh3 or apply.
  s.SoloFlag = static_cast<std::uint8_t>(e.SoloFlag);
  // Undo and redo set IsRestoring before this, so the slider and box handlers keep the values
  // without recording or applying.
  SetTrackBar1Position(e.TrackBar);
  SetByKidoCB1(e.ByKido);
  SetBySatuCB1(e.BySatu);
}

void Editor::MakeHistory() {
  Boundary([&] {
    EditorState& s = *s_;
    const bool committed = s.history.MakeHistory(CurrentEntry(), s.UndoFlag);
    // The second text replaces the first when no new entry was committed.
    view_.SetStatus(kUndoMadeText, false);
    if (!committed) view_.SetStatus(kUndoSameText, false);
  });
}

void Editor::UndoClick() {
  if (!Admit(Command::Undo, [this] { UndoClick(); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    if (!s.img.ReadyFlag || s.Undoing) return;
    // IsRestoring keeps the handlers run by ReadHistoryPara from recording or applying; UndoFlag
    // marks undo mode for later changes.
    s.Undoing = s.UndoFlag = s.IsRestoring = true;
    const std::optional<HistoryEntry> e = s.history.Undo();
    if (!e) {
      view_.ShowUndoRedoEdge("メッセージ", kNoMoreUndoText, false);
      // Nothing to undo: UndoFlag stays set, while Undoing and IsRestoring are cleared.
      s.Undoing = s.IsRestoring = false;
      return;
    }
    // The undo and redo buttons are off while the entry is restored and applied.
    undoButtonsOff_ = true;
    UpdateEnabled();
    ReadHistoryPara(*e);
    // Restoring applies only with auto-apply on; otherwise only the grid, tables and graph follow.
    if (s.AutoApplyCB1)
      ApplyClick();
    else
      Refresh3();
    undoButtonsOff_ = false;
    UpdateEnabled();
    s.IsRestoring = s.Undoing = false;
  });
}

void Editor::RedoClick() {
  if (!Admit(Command::Redo, [this] { RedoClick(); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    if (!s.img.ReadyFlag || s.Undoing) return;
    s.Undoing = s.UndoFlag = s.IsRestoring = true;
    const std::optional<HistoryEntry> e = s.history.Redo();
    if (!e) {
      view_.ShowUndoRedoEdge("メッセージ", kNoMoreRedoText, false);
      // Nothing to redo: undo mode ends too.
      s.UndoFlag = s.Undoing = s.IsRestoring = false;
      return;
    }
    undoButtonsOff_ = true;
    UpdateEnabled();
    ReadHistoryPara(*e);
    if (s.AutoApplyCB1)
      ApplyClick();
    else
      Refresh3();
    undoButtonsOff_ = false;
    UpdateEnabled();
    s.IsRestoring = s.Undoing = false;
  });
}

void Editor::FormClick(MouseButton button) {
  if (!Admit(Command::FormClick, [this, button] { FormClick(button); })) return;
  Boundary([&] {
    // Only a right click with a picture loaded records an entry, whatever the history mode.
    if (!s_->img.ReadyFlag || button != MouseButton::Right) return;
    // Stopped first, so the timer does not record the same state again.
    view_.StopTimer1();
    MakeHistory();
  });
}

void Editor::Timer1Timer() {
  if (!Admit(Command::Timer1Timer, [this] { Timer1Timer(); })) return;
  Boundary([&] {
    if (!s_->img.ReadyFlag) return;
    // Fires once per restart from TrackBar1Change: stopped here, then records only in history mode
    // 0.
    view_.StopTimer1();
    if (s_->MakeHistoryMode_I == 0) MakeHistory();
  });
}

// ===================================================================== memories

void Editor::StoreMemory(ParaMemory& m) {
  Boundary([&] {
    const EditorState& s = *s_;
    m.Para = ToTriples(s.para.Nine());
    // The slider position and the shown radio values are stored as bytes, not the flags derived
    // from them.
    m.TrackBar = static_cast<std::uint8_t>(s.TrackBar1);
    m.Order = static_cast<std::uint8_t>(s.Order1);
    m.Origin = static_cast<std::uint8_t>(s.Origin1);
    m.SoloFlag = s.SoloFlag;
    m.ByKido = s.ByKidoCB1;
    m.BySatu = s.BySatuCB1;
  });
}

void Editor::RecallMemory(const ParaMemory& stored) {
  Boundary([&] {
    EditorState& s = *s_;
    const ParaMemory m = stored;  // a handler run below must not see a half-read slot
    s.para.SetNine(FromTriples(m.Para));
    SetTrackBar1Position(m.TrackBar);
    SetOrder1(m.Order);
    SetOrigin1(m.Origin);
    // Set directly, as ReadHistoryPara does; the grid follows on the apply or Refresh3 below.
    s.SoloFlag = m.SoloFlag;
    SetByKidoCB1(m.ByKido);
    SetBySatuCB1(m.BySatu);
    // Chooses by the stored setting AutoApply_B.
    if (s.AutoApply_B)
      ApplyClick();
    else
      Refresh3();
  });
}

void Editor::Mem1WriteClick() {
  // Writing and recalling memories are separate command kinds in the gate.
  if (Admit(Command::MemoryWrite, [this] { Mem1WriteClick(); })) StoreMemory(s_->Mem1);
}
void Editor::Mem1CallClick() {
  if (Admit(Command::MemoryCall, [this] { Mem1CallClick(); })) RecallMemory(s_->Mem1);
}
void Editor::Mem2WriteClick() {
  if (Admit(Command::MemoryWrite, [this] { Mem2WriteClick(); })) StoreMemory(s_->Mem2);
}
void Editor::Mem2CallClick() {
  if (Admit(Command::MemoryCall, [this] { Mem2CallClick(); })) RecallMemory(s_->Mem2);
}

// ===================================================================== graph button

void Editor::GraphShow1Click() {
  if (!Admit(Command::GraphShow1Click, [this] { GraphShow1Click(); })) return;
  Boundary([&] {
    if (!s_->img.ReadyFlag) return;
    // The tables and graph are rebuilt before the window is toggled, so showing it never shows
    // stale curves.
    TableMake();
    GraphDraw();
    // Acts as a toggle: a visible graph window is hidden and nothing more happens.
    if (view_.IsWindowVisible(Window::Graph)) {
      view_.SetGraphWindowVisible(false);
      return;
    }
    view_.SetGraphWindowVisible(true);
    if (s_->GrphBTF1 == 0) view_.BringToFront(Window::Graph);
    view_.FocusMain(FocusTarget::GraphShow1);
  });
}

// ===================================================================== pick-up

void Editor::Image1MouseDown(MouseButton, int x, int y) {
  // The pressed button is not used.
  if (Admit(Command::PickUp, [this, x, y] { PickUp(x, y); })) PickUp(x, y);
}

void Editor::PickUp(int x, int y) {
  Boundary([&] {
    EditorState& s = *s_;
    if (!s.img.ReadyFlag) return;
    const Geometry& g = s.img.geo;
    // Only 24-bit pictures are picked from, and only points from 0 to Xend and 0 to Yend
    // inclusive.
    if (s.img.biBitFlag != 24 || x < 0 || x > g.Xend || y < 0 || y > g.Yend) return;
    // Rows are stored bottom-up: row YEndG - y, XBytes24 bytes per row, three bytes per pixel;
    // example with YEndG 99, y 0 and x 2: row 99, six bytes in.
    const std::int64_t off = static_cast<std::int64_t>(bmp::kRows24Offset) +
                             static_cast<std::int64_t>(g.YEndG - y) * g.XBytes24 + 3LL * x;
    if (off < 0 || off + 3 > static_cast<std::int64_t>(s.img.MemStBmp1.size())) return;
    const int Bs = s.img.MemStBmp1[off];
    const int Gs = s.img.MemStBmp1[off + 1];
    const int Rs = s.img.MemStBmp1[off + 2];
    int Rc, Gc, Bc;
    // The displayed store may be a JPEG preview or an 8-bit picture, which DisplayedColour reads
    // in its own layout.
    DisplayedColour(s.Displayed(), x, y, Rc, Gc, Bc);
    const std::string label = "元画像 R=" + std::to_string(Rs) + " G=" + std::to_string(Gs) +
                              " B=" + std::to_string(Bs) + "\r\n" + "現画像 R=" +
                              std::to_string(Rc) + " G=" + std::to_string(Gc) +
                              " B=" + std::to_string(Bc) + "\r\n";
    const PickAnswer a = view_.ShowPickUPDlg(label, view_.ScreenWidth() / 2 - 140,
                                             view_.ScreenHeight() / 2 - 56);
    if (a == PickAnswer::Cancel) return;
    const int picked[3] = {Rs, Gs, Bs};
    const bool black = a == PickAnswer::Black;
    // Black picks set the low end and are checked against the high end; white picks set the high
    // end and are checked against the low end.
    const int endSlot = black ? kSlotHigh : kSlotLow;
    auto refused = [&](int c) {
      // Example: a black pick with R 40 against a high of 255 is allowed; a white pick with R 10
      // against a low of 10 is refused.
      return black ? picked[c] >= s.para.at(c, endSlot) : picked[c] <= s.para.at(c, endSlot);
    };
    const char* message = black ? "最大値よりも明る過ぎます" : "最小値よりも暗過ぎます";
    // With a solo channel only it is checked, with a beep; otherwise any channel refuses, with no
    // beep.
    if (s.SoloFlag < 3) {
      if (refused(s.SoloFlag)) {
        view_.Beep();
        view_.MessageBox(message);
        return;
      }
    } else if (refused(0) || refused(1) || refused(2)) {
      view_.MessageBox(message);
      return;
    }
    const int setSlot = black ? kSlotLow : kSlotHigh;
    // All three channels take the picked values, also while one is solo.
    for (int c = 0; c < 3; ++c) s.para.at(c, setSlot) = picked[c];

    if (s.AutoApplyCB1) {
      if (s.UndoFlag) {
        // Cleared first, so the recording writes at the current position
        // without discarding the redo tail by count.
        s.UndoFlag = false;
        s.IsRestoring = false;
        if (s.MakeHistoryMode_I == 0) MakeHistory();
        InUndoNewApply();
      } else {
        if (s.MakeHistoryMode_I == 0) MakeHistory();
        ApplyClick();
      }
    } else {
      Refresh3();
    }
    // The visible graph comes forward only for graph group 0; otherwise the main window does.
    if (view_.IsWindowVisible(Window::Graph)) {
      if (s.GrphBTF1 == 0)
        view_.BringToFront(Window::Graph);
      else
        view_.BringToFront(Window::Main);
    }
  });
}

// A key press on the image window picks at the given point as a left click does.
void Editor::Form2KeyPress(int x, int y) { Image1MouseDown(MouseButton::Left, x, y); }

// ===================================================================== saving

std::optional<std::string> Editor::SaveDialog1TypeChange(const std::string& name,
                                                          int filterIndex,
                                                          const std::string& openedExt) {
  // An empty name or a folder yields no new name.
  if (name.empty()) return std::nullopt;
  std::error_code ec;
  if (std::filesystem::is_directory(name, ec)) return std::nullopt;
  const std::string upper = names::Upper(names::ExtractFileExt(name));
  const bool known = upper == ".BMP" || upper == ".JPG" || upper == ".JPEG" || upper == ".PNG";
  std::string ext;
  switch (filterIndex) {
    // Filter 1 uses the opened file's extension; an index outside 1 to 5 yields nothing.
    case 1: ext = openedExt; break;
    case 2: ext = ".bmp"; break;
    case 3: ext = ".jpg"; break;
    case 4: ext = ".jpeg"; break;
    case 5: ext = ".png"; break;
    default: return std::nullopt;
  }
  const std::string file = names::ExtractFileName(name);
  // Example: "photo.jpg" with filter 5 gives "photo.png"; "photo" with filter 2 gives "photo.bmp";
  // "a.txt" with filter 3 gives "a.txt.jpg"; only the file name part comes back.
  return known ? names::ChangeFileExt(file, ext) : file + ext;
}

void Editor::SaveButton1Click() {
  if (!Admit(Command::Save, [this] { SaveButton1Click(); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    if (!s.img.ReadyFlag) return;
    // The dialog shows again after a declined overwrite or an unknown type; every other way out
    // returns.
    for (;;) {
      SaveDialogRequest req;
      req.Filter = kSaveFilter;
      // The offered name is the save-dialog name without its extension.
      req.FileName =
          names::ChangeFileExt(names::ExtractFileName(s.names.FileName_savedlg), "");
      req.InitialDir = s.names.PathName_keep;
      const std::string openedExt = names::Upper(names::ExtractFileExt(s.names.OpenedName));
      // The filter follows the opened file's extension; any other extension keeps the last index
      // used.
      if (openedExt == ".BMP") s.SaveFilterIndex = 2;
      else if (openedExt == ".JPG") s.SaveFilterIndex = 3;
      else if (openedExt == ".JPEG") s.SaveFilterIndex = 4;
      else if (openedExt == ".PNG") s.SaveFilterIndex = 5;
      req.FilterIndex = s.SaveFilterIndex;
      req.OpenedExt = s.names.OpenedExt;
      const bool ok = view_.ShowSaveDialog(req);
      // The chosen index is kept also when the dialog is cancelled.
      s.SaveFilterIndex = req.FilterIndex;
      if (!ok) return;
      s.SaveFileName1 = req.ChosenPath;
      // A name without extension takes the filter's one; with filter 1 it gets none and is refused
      // below as untyped.
      if (names::ExtractFileExt(s.SaveFileName1).empty()) {
        switch (s.SaveFilterIndex) {
          case 2: s.SaveFileName1 += ".bmp"; break;
          case 3: s.SaveFileName1 += ".jpg"; break;
          case 4: s.SaveFileName1 += ".jpeg"; break;
          case 5: s.SaveFileName1 += ".png"; break;
          default: break;
        }
      }
      if (FileExists(s.SaveFileName1)) {
        view_.Beep();
        // Declining shows the dialog again instead of ending the command.
        if (!view_.AskYesNo("同名のファイルがあります。上書きしますか？")) continue;
      }
      const std::string ext = names::Upper(names::ExtractFileExt(s.SaveFileName1));
      if (ext == ".JPG" || ext == ".JPEG") {
        SaveJpegPath();
      } else if (ext == ".PNG") {
        SavePngPath();
      } else if (ext == ".BMP") {
        SaveBmpPath();
      } else {
        view_.Beep();
        view_.MessageBox("ファイルの種類を指定して下さい");
        continue;
      }
      return;
    }
  });
}

void Editor::SaveJpegPath() {
  EditorState& s = *s_;
  // Refused before the dialog, not after the user has made previews.
  if (std::optional<FileError> refusal = WriteRefusal(s.SaveFileName1)) throw *refusal;
  // The dialog draws its previews into a picture of its own; the one shown
  // before stays untouched, so a cancel needs no kept copy to put back.
  Store shown;
  view_.SetStatus("Jpg 保存中...", false);
  JpegSaveRequest req;
  req.SaveFileName = s.SaveFileName1;
  req.Result = &s.img.MemStBmp2;
  req.Metadata = &s.img.metadata;
  req.Displayed = &shown;
  req.X5_1 = s.X5_1;
  req.Y5_1 = s.Y5_1;
  // Stays 2 unless the dialog returns a value; only 1 keeps the preview.
  int result = 2;
  try {
    BusyScope busy(s);  // the encoder reads the result store
    result = view_.ShowJpegSaveDialog(req);
  } catch (...) {
    // The two dialog values are kept also when the dialog throws, and the screen returns to the
    // result.
    s.X5_1 = req.X5_1;
    s.Y5_1 = req.Y5_1;
    ShowDisplayed();
    view_.SetStatus(kBlank10, true);
    throw;
  }
  s.X5_1 = req.X5_1;
  s.Y5_1 = req.Y5_1;
  // Only a finished save with a decoded preview replaces what is displayed.
  if (result == 1 && !shown.empty()) {
    s.DisplayedOverride = std::move(shown);  // the decoded JPEG now on display
    // The window must let go of `shown`, which ends here.
    ShowDisplayed();
  } else {
    // A preview must not outlive a cancelled save.
    ShowDisplayed();
  }
  view_.SetStatus(kBlank10, true);
  // A pass asked for while the dialog held the busy count runs now.
  FlushPendingApply();
}

void Editor::SavePngPath() {
  EditorState& s = *s_;
  view_.SetStatus("PNG 保存中...", true);
  // The windows and panel stay disabled for the whole save, since it pumps events.
  pngSaving_ = true;
  UpdateEnabled();
  // Shared by the normal and the exceptional way out: hides the progress, blanks the status and
  // enables everything again.
  auto finish = [&] {
    view_.ShowProgress(-1);
    view_.SetStatus(kBlank10, true);
    view_.SetMainCaption("TAV1");
    pngSaving_ = false;
    UpdateEnabled();
  };
  try {
    BusyScope busy(s);
    // Pending events are handled once before the write starts.
    Pump();
    view_.ShowProgress(0);
    // Strips on two threads; after each strip of the calling thread the windows repaint.
    WritePngParallel(
        s.SaveFileName1, s.img.MemStBmp2,
        [&](double done) {
          // Example: half done shows 50.
          view_.ShowProgress(static_cast<int>(done * 100.0));
          Pump();
        },
        0, s.img.metadata);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // A pass asked for during the save runs now, after the windows are back.
  FlushPendingApply();
}

void Editor::SaveBmpPath() {
  EditorState& s = *s_;
  view_.SetStatus("BMP 保存中...", true);
  try {
    WriteBmp(s.SaveFileName1, s.img.MemStBmp2);
  } catch (...) {
    // The status is blanked on both ways out; the error itself reaches Boundary.
    view_.SetStatus(kBlank10, true);
    throw;
  }
  view_.SetStatus(kBlank10, true);
}

// ===================================================================== before and after

void Editor::ShowDisplayed() {
  // Whatever is put up here is no longer the source picture.
  sourceShown_ = false;
  view_.SetImagePicture(s_->Displayed());
}

void Editor::ShowSourceWhileHeld(bool held) {
  if (!Admit(Command::ShowSource, [this, held] { ShowSourceWhileHeld(held); })) return;
  Boundary([&] {
    const EditorState& s = *s_;
    // The source shows only while the key is held and a picture is loaded.
    const bool show = held && s.img.ReadyFlag;
    // No redraw when the shown picture would not change.
    if (show == sourceShown_) return;
    if (show) {
      sourceShown_ = true;
      view_.SetImagePicture(s.img.MemStBmp1);
    } else {
      ShowDisplayed();
    }
  });
}

// ===================================================================== clipboard

void Editor::Paste1Click() {
  if (!Admit(Command::Paste1Click, [this] { Paste1Click(); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    view_.SetStatus("クリップボード読込み中", true);
    try {
      std::optional<Store> bmp = view_.ClipboardGetBitmap24();
      bmp::HeaderView h;
      // No clipboard picture, or one without a readable header, is refused with a message.
      if (!bmp || !bmp::ReadHeader(bmp->data(), bmp->size(), h)) {
        view_.MessageBox("クリップボードの内容に対応できません。");
      } else if (h.width > MaxSizeOfImage || h.height > MaxSizeOfImage) {
        view_.MessageBox("画像が大きすぎます (縦横とも " + std::to_string(MaxSizeOfImage) +
                         " 以下)。");
      } else {
        // Throws before anything is written when no private folder exists.
        const std::string path = TempFile(s.names, tempname::kClipboard);
        WriteBmp(path, *bmp, WriteFor::kScratch);
        // The clipboard copy is freed before the file is decoded again.
        bmp.reset();
        // The names as they are now serve as the before state, restored if the file is refused.
        OpenChecked(path, s.names);
      }
    } catch (...) {
      // The wider blank covers the longer clipboard status text.
      view_.SetStatus(kBlank22, false);
      throw;
    }
    view_.SetStatus(kBlank22, false);
  });
}

void Editor::Copy1Click() {
  if (!Admit(Command::Copy1Click, [this] { Copy1Click(); })) return;
  Boundary([&] {
    if (!s_->img.ReadyFlag) return;
    // The copy is of what is displayed, which may be a JPEG preview rather than the result store.
    if (!view_.ClipboardPutBitmap(s_->Displayed()))
      view_.MessageBox("クリップボードにコピーできませんでした。");
  });
}

// ===================================================================== rotation and shrinking

void Editor::Rotate(bool clockwise) {
  if (!Admit(Command::Rotate, [this, clockwise] { Rotate(clockwise); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    if (!s.img.ReadyFlag) return;
    view_.SetStatus("回転中...", false);
    // The names before this command, restored by OpenChecked if reopening fails.
    const OpenedNames before = s.names;
    KeepOpenFolder(s.names);
    Store turned;
    {
      BusyScope busy(s);
      // The displayed picture is rotated, with events pumped during the work.
      turned = RotateQuarter(s.Displayed(), clockwise ? Turn::Clockwise : Turn::CounterClockwise,
                             [&] { Pump(); });
    }
    const std::string path = TempFile(s.names, tempname::kRotate);
    // The turned picture is written to the temporary folder and reopened from there.
    WriteBmp(path, turned, WriteFor::kScratch);
    // ImageCaption shows this derived name while the result loads, and the save dialog offers it.
    s.names.RotateName = RotateNameFor(s.names.KeepFName);
    s.names.FileName_savedlg = s.names.RotateName;
    // The turned copy is freed before the file is decoded again.
    turned = Store();
    // Copied now, before the reopen replaces the picture's metadata.
    PictureMetadata metadata = s.img.metadata;
    bool reopened = false;
    try {
      reopened = OpenChecked(path, before);
    } catch (...) {
      // Cleared on both ways out, so later captions show the opened name.
      s.names.RotateName.clear();
      throw;
    }
    s.names.RotateName.clear();
    // The old metadata comes back only when the result was accepted.
    if (reopened) KeepMetadataOfTurnedOrShrunk(std::move(metadata));
    // Nine ideographic spaces cover the rotation status text.
    view_.SetStatus(IdeographicSpaces(9), false);
    FlushPendingApply();
  });
}

// The reopened temporary BMP carries no metadata: the picture's own comes
// back, without the thumbnail that no longer shows it (the writers store the
// new pixel dimensions).
void Editor::KeepMetadataOfTurnedOrShrunk(PictureMetadata metadata) {
  // The thumbnail is removed because it still shows the picture before the change.
  DropThumbnail(metadata);
  s_->img.metadata = std::move(metadata);
}

void Editor::Left_Rotate1Click() { Rotate(false); }
void Editor::Right_Rotate1Click() { Rotate(true); }

void Editor::ShrinkMenu1Click() {
  if (!Admit(Command::ShrinkMenu1Click, [this] { ShrinkMenu1Click(); })) return;
  Boundary([&] {
    EditorState& s = *s_;
    if (!s.img.ReadyFlag) return;
    // Throws before the dialog when there is no private folder.
    const std::string path = TempFile(s.names, tempname::kSmall);
    int result = 2;
    {
      BusyScope busy(s);  // the dialog reads the result store
      // The dialog works from the result store under the busy count and is given the temporary
      // path.
      result = view_.ShowShrinkDialog(s.img.MemStBmp2, path);
    }
    // Any result but 1 opens nothing; a pass queued during the dialog runs now.
    if (result != 1) {
      FlushPendingApply();
      return;
    }
    const OpenedNames before = s.names;
    KeepOpenFolder(s.names);
    // Set before the reopen so the caption and the save dialog show the derived name.
    s.names.ShrinkName = ShrinkNameFor(s.names.KeepFName);
    s.names.FileName_savedlg = s.names.ShrinkName;
    PictureMetadata metadata = s.img.metadata;
    bool reopened = false;
    try {
      reopened = OpenChecked(path, before);
    } catch (...) {
      s.names.ShrinkName.clear();
      throw;
    }
    s.names.ShrinkName.clear();
    // The old metadata comes back only when the shrunk picture was accepted; OpenChecked has
    // already run any queued pass.
    if (reopened) KeepMetadataOfTurnedOrShrunk(std::move(metadata));
  });
}

}  // namespace tav1
