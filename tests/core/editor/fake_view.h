// A recording EditorView: keeps what the Editor told the windows and answers
// the modal dialogs from scripts, so handlers run without any window.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/editor/editor_view.h"

namespace tav1::test {

// Stands in for the windows. Calls that show something are kept in the public fields below, and
// the modal dialogs take their answers front-first from the queues in the scripted group. A queue
// that runs dry gives a fixed fallback instead of failing, so a test only scripts the answers it
// cares about.
class FakeView : public EditorView {
 public:
  // ----- recorded -----
  std::vector<std::string> messages;
  std::vector<std::string> statuses;
  // One log shared by messages, beeps, dialogs, questions and statuses, so a test can check the
  // order in which they reached the user.
  std::vector<std::string> log;  // "beep", "msg:...", "dlg:...", "status:..."
  int beeps = 0;
  std::string mainCaption, imageCaption;
  std::string grid[3][3];
  GridRect selection{0, 0, 0, 0};
  // Kept at the bottom-right corner of the selection whenever SetGridSelection runs, the same way
  // the fixture's Select sets it.
  GridCell current{0, 0};
  std::map<ValueControl, int> shown;
  std::map<EnableTarget, bool> enabled;
  std::string hint;
  int pictures = 0;  // SetImagePicture calls
  Store picture;
  // Holds the address of the last SetImagePicture argument, so it is only good for comparing
  // identity. It may be read only while that store still exists.
  const Store* pictureStore = nullptr;  // the store the window would keep painting from
  bool imageVisible = false, graphVisible = false, settingsVisible = false;
  GraphPicture graph;
  std::vector<int> progress;  // every ShowProgress value
  std::map<Window, WindowRect> rects;
  int closeRequests = 0;  // CloseMainWindow calls
  bool timerRunning = false;
  int timerStarts = 0;
  bool crossHair = false;
  std::vector<std::string> edgeTexts;  // TUndoRedoEdge texts
  std::vector<std::string> pickLabels;
  std::vector<SaveDialogRequest> saveRequests;  // as each save dialog was opened
  std::vector<std::string> openStarts;           // each open dialog's start folder
  std::vector<std::string> yesNoTexts;
  // pumpDepth counts PumpEvents calls still running. maxPumpDepth rises above 1 only if onPump
  // makes the editor pump again from inside a pump.
  int pumpDepth = 0, maxPumpDepth = 0;

  // ----- scripted -----
  std::deque<AllClearAnswer> allClearAnswers;
  std::deque<bool> edgeAnswers;  // default OK
  std::deque<PickAnswer> pickAnswers;
  std::deque<std::optional<std::string>> openAnswers;
  // One entry per save dialog: nothing = cancel, else (chosen path, filter index).
  std::deque<std::optional<std::pair<std::string, int>>> saveAnswers;
  std::deque<bool> yesNoAnswers;
  // Returned unchanged by every ShowJpegSaveDialog call.
  int jpegResult = 2;
  std::optional<Store> jpegPicture;
  std::string jpegTarget;
  std::optional<PictureMetadata> jpegMetadata;  // what the dialog was to write into the file
  // The single answer to every AskQuitAnyway; it is not a queue.
  bool quitAnyway = true;
  std::optional<Store> clipboard;
  std::function<void()> onPump;  // runs inside PumpEvents (events arriving mid-pass)
  // When left empty, ShowShrinkDialog returns 2 without writing any file.
  std::function<int(const Store&, const std::string&)> onShrink;  // the shrink dialog

  // UserReport
  void MessageBox(const std::string& text) override {
    messages.push_back(text);
    log.push_back("msg:" + text);
  }
  void Beep() override {
    ++beeps;
    log.push_back("beep");
  }
  void SetStatus(const std::string& text, bool) override {
    statuses.push_back(text);
    log.push_back("status:" + text);
  }
  // The depth is raised before onPump runs, so a nested call sees the outer one still open.
  void PumpEvents() override {
    ++pumpDepth;
    if (pumpDepth > maxPumpDepth) maxPumpDepth = pumpDepth;
    if (onPump) onPump();
    --pumpDepth;
  }
  // OpenPort
  void SetImageCursor(bool c) override { crossHair = c; }
  void RecreateImageWindow() override { imageVisible = false; }
  void SetMainCaption(const std::string& c) override { mainCaption = c; }

  // EditorView
  void SetGridCell(int col, int row, const std::string& text) override { grid[row][col] = text; }
  GridRect GetGridSelection() override { return selection; }
  // Also moves the current cell to (Right, Bottom), so later GetGridCurrentCell calls agree with
  // the new selection.
  void SetGridSelection(const GridRect& r) override {
    selection = r;
    current = {r.Right, r.Bottom};
  }
  GridCell GetGridCurrentCell() override { return current; }
  void ShowControlValue(ValueControl c, int v) override { shown[c] = v; }
  void SetEnabled(EnableTarget t, bool e) override { enabled[t] = e; }
  void ShowTrackBar1Hint(const std::string& t) override { hint = t; }
  void ReleaseCaptureUnlessLeftDown() override {}
  void EndTrackBar1Tracking() override {}
  // Copies the bytes into picture and also keeps the caller's address, so a test can tell what was
  // shown and which store it came from.
  void SetImagePicture(const Store& bmp) override {
    ++pictures;
    picture = bmp;
    pictureStore = &bmp;
  }
  void SetImageCaption(const std::string& c) override { imageCaption = c; }
  void SetImageClientSize(int, int) override {}
  void SetImageScrollRange(int, int) override {}
  void ShowImageWindow() override { imageVisible = true; }
  void SetGraphPicture(const GraphPicture& g) override { graph = g; }
  void ShowProgress(int percent) override { progress.push_back(percent); }
  void SetGraphWindowVisible(bool v) override { graphVisible = v; }
  // Only these three windows are tracked; any other window always reports itself visible.
  bool IsWindowVisible(Window w) override {
    switch (w) {
      case Window::Image: return imageVisible;
      case Window::Graph: return graphVisible;
      case Window::Settings: return settingsVisible;
      default: return true;
    }
  }
  // A window never set reads as a value-initialised rect, because map operator[] inserts it.
  WindowRect GetWindowRect(Window w) override { return rects[w]; }
  void SetWindowRect(Window w, const WindowRect& r) override { rects[w] = r; }
  void BringToFront(Window) override {}
  void FocusMain(FocusTarget) override {}
  void SetSettingsWindowVisible(bool v) override { settingsVisible = v; }
  void CloseMainWindow() override { ++closeRequests; }
  int ScreenWidth() override { return 1920; }
  int ScreenHeight() override { return 1080; }
  void StartTimer1() override {
    timerRunning = true;
    ++timerStarts;
  }
  void StopTimer1() override { timerRunning = false; }
  AllClearAnswer ShowAllClearDlg(const std::string&, const std::string& text, int, int) override {
    log.push_back("dlg:" + text);
    return Pop(allClearAnswers, AllClearAnswer::Cancel);
  }
  bool ShowUndoRedoEdge(const std::string&, const std::string& text, bool) override {
    edgeTexts.push_back(text);
    log.push_back("dlg:" + text);
    return Pop(edgeAnswers, true);
  }
  PickAnswer ShowPickUPDlg(const std::string& label, int, int) override {
    pickLabels.push_back(label);
    return Pop(pickAnswers, PickAnswer::Cancel);
  }
  std::optional<std::string> ShowOpenDialog(const std::string&, const std::string& startDir) override {
    openStarts.push_back(startDir);
    return Pop(openAnswers, std::optional<std::string>{});
  }
  // The request is stored before any answer is written into it, so saveRequests holds what the
  // editor offered, not what was chosen.
  bool ShowSaveDialog(SaveDialogRequest& req) override {
    saveRequests.push_back(req);
    const auto a = Pop(saveAnswers, std::optional<std::pair<std::string, int>>{});
    // With no scripted answer the dialog counts as cancelled and req is left untouched.
    if (!a) return false;
    req.ChosenPath = a->first;
    req.FilterIndex = a->second;
    return true;
  }
  bool AskYesNo(const std::string& text) override {
    yesNoTexts.push_back(text);
    log.push_back("ask:" + text);
    return Pop(yesNoAnswers, false);
  }
  int ShowJpegSaveDialog(JpegSaveRequest& req) override {
    jpegTarget = req.SaveFileName;
    // A null Metadata is kept as a default PictureMetadata, so jpegMetadata is always set after
    // the call.
    jpegMetadata = req.Metadata != nullptr ? *req.Metadata : PictureMetadata{};
    // The scripted picture replaces the editor's displayed store and is shown through
    // SetImagePicture. That updates pictures and makes pictureStore point at req.Displayed.
    if (jpegPicture) {  // what a preview (and the decoded file) would show
      *req.Displayed = *jpegPicture;
      SetImagePicture(*req.Displayed);
    }
    return jpegResult;
  }
  int ShowShrinkDialog(const Store& result, const std::string& path) override {
    return onShrink ? onShrink(result, path) : 2;
  }
  bool AskQuitAnyway(const std::string& text) override {
    log.push_back("quit?:" + text);
    return quitAnyway;
  }
  // Returns whatever a test set or a Copy put there; an empty optional means the clipboard holds
  // no bitmap.
  std::optional<Store> ClipboardGetBitmap24() override { return clipboard; }
  bool ClipboardPutBitmap(const Store& bmp) override {
    clipboard = bmp;
    return true;
  }
  void OpenFolder(const std::string&) override {}
  std::string ExeFolder() override { return "/opt/tav1/"; }

  // Returns an empty string when no status has been set yet.
  std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
  // Joins the three columns of grid row r with single spaces, so empty cells still leave their
  // separators.
  std::string Row(int r) const { return grid[r][0] + " " + grid[r][1] + " " + grid[r][2]; }

 private:
  template <class T>
  static T Pop(std::deque<T>& q, T fallback) {
    if (q.empty()) return fallback;
    T v = q.front();
    q.pop_front();
    return v;
  }
};

}  // namespace tav1::test
