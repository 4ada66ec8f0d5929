// The open dialog (OpenDialog1): Qt's own file dialog with a list below it
// for what that dialog cannot show. Qt's listing skips every name that is not
// UTF-8 (pictures unpacked from an old Windows archive keep their Shift-JIS
// bytes), so this list reads the shown folder's bytes itself: its pictures
// (the chosen file type applies) and subfolders with such names. Entering one
// of those subfolders makes the list show all of its pictures and subfolders,
// since the dialog above cannot show that folder at all. The list is hidden
// while there is nothing in it.
#pragma once

#include <QFileDialog>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace tav1 {

class TOpenDialog1 : public QFileDialog {
  Q_OBJECT

 public:
  // `folder` is where the dialog starts (a PathToQ string, empty: where Qt's
  // dialog starts by itself); `nameFilters` are Qt's, the first one chosen.
  TOpenDialog1(QWidget* parent, const QString& folder, const QStringList& nameFilters);

  // The chosen file as a PathToQ string (exact bytes); empty when cancelled.
  QString ChosenPath() const;

  // Folder of the list, as bytes, and whether the dialog above shows it.
  const std::string& RawFolder() const { return rawFolder_; }
  bool AboveShowsRawFolder() const { return aboveShows_; }

  QLabel* RawLabel = nullptr;
  QTreeWidget* RawList = nullptr;

  void accept() override;

 private:
  void ShowRawFolder(const std::string& folder, bool aboveShows);
  void FillRawList();
  // Opens a file item, enters a folder item, goes up on "..".
  void Choose(QTreeWidgetItem* item);
  void RawSelectionChanged();
  void AboveSelectionChanged();
  std::vector<std::string> ChosenPatterns() const;

  std::string rawFolder_;
  bool aboveShows_ = true;
  bool clearing_ = false;
  QString chosen_;
};

}  // namespace tav1
