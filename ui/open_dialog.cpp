#include "ui/open_dialog.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/image/name_bytes.h"
#include "ui/look.h"
#include "ui/platform.h"

namespace tav1 {
namespace {

using look::Q;

constexpr const char* kRawLabel = "文字コードが UTF-8 でない名前のファイルとフォルダ";
constexpr const char* kRawFolderLabel = "上の一覧に出せないフォルダ「%1」の中";  // path from the folder above
constexpr int kMaxRows = 5;

enum ItemKind { kUp = 0, kFolder = 1, kFile = 2 };
constexpr int kBytesRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return JoinPath(platform::PathFromQ(QDir::currentPath()), path);
}

// Each part of the path as a person can read it.
QString ReadablePath(const std::string& path) {
  QStringList parts;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    parts << platform::ReadableName(path.substr(from, slash - from));
    from = slash + 1;
  }
  return parts.join(QLatin1Char('/'));
}

}  // namespace

TOpenDialog1::TOpenDialog1(QWidget* parent, const QString& folder, const QStringList& nameFilters)
    : QFileDialog(parent) {
  // Qt's own dialog on every desktop: a native one has no place for the list,
  // and those that show such names at all (GTK's) show them as "(invalid
  // encoding)", which the file-type filters then hide.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFile);
  setAcceptMode(QFileDialog::AcceptOpen);
  setNameFilters(nameFilters);

  auto* panel = new QWidget(this);
  auto* box = new QVBoxLayout(panel);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(2);
  RawLabel = new QLabel(panel);
  RawLabel->setObjectName(QStringLiteral("rawLabel"));
  RawList = new QTreeWidget(panel);
  RawList->setObjectName(QStringLiteral("rawList"));
  RawList->setColumnCount(3);
  RawList->setHeaderLabels({Q("名前"), Q("サイズ"), Q("更新日時")});
  RawList->setRootIsDecorated(false);
  RawList->setUniformRowHeights(true);
  RawList->setSelectionMode(QAbstractItemView::SingleSelection);
  RawList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  RawList->header()->setStretchLastSection(false);
  RawList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  RawList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  RawList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  RawLabel->setBuddy(RawList);
  // A long folder name is cut rather than widening the dialog.
  RawLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  box->addWidget(RawLabel);
  box->addWidget(RawList);
  panel->setObjectName(QStringLiteral("rawPanel"));
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (layout() != nullptr) {
    layout()->addWidget(panel);
  }

  // Whatever changes the folder above (a click, the address box, back and
  // forward, setDirectory) changes the folder of the model behind it.
  if (auto* model = findChild<QFileSystemModel*>())
    connect(model, &QFileSystemModel::rootPathChanged, this,
            [this](const QString& d) { ShowRawFolder(platform::PathFromQ(d), true); });
  connect(this, &QFileDialog::filterSelected, this, [this] { FillRawList(); });
  connect(RawList, &QTreeWidget::itemSelectionChanged, this, [this] { RawSelectionChanged(); });
  connect(RawList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { Choose(item); });
  if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView")); view && view->selectionModel())
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, view] {
      if (view->selectionModel()->hasSelection()) AboveSelectionChanged();
    });
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    connect(edit, &QLineEdit::textEdited, this, [this] { AboveSelectionChanged(); });

  const std::string bytes = folder.isEmpty() ? std::string() : Absolute(platform::PathFromQ(folder));
  if (!bytes.empty() && !IsUtf8(bytes) && IsFolder(bytes)) {
    // The dialog above cannot show this folder: it shows the nearest folder
    // it can, and the list shows the folder itself.
    std::string shown = ParentFolder(bytes);
    while (!(IsUtf8(shown) && IsFolder(shown)) && shown != "/") shown = ParentFolder(shown);
    setDirectory(platform::PathToQ(shown));
    ShowRawFolder(bytes, false);
  } else {
    if (!folder.isEmpty()) setDirectory(folder);
    ShowRawFolder(platform::PathFromQ(directory().absolutePath()), true);
  }
}

QString TOpenDialog1::ChosenPath() const {
  if (result() != QDialog::Accepted) return {};
  if (!chosen_.isEmpty()) return chosen_;
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

void TOpenDialog1::accept() {
  const QList<QTreeWidgetItem*> picked = RawList->selectedItems();
  if (!picked.isEmpty()) {
    Choose(picked.front());
    return;
  }
  QFileDialog::accept();
}

void TOpenDialog1::ShowRawFolder(const std::string& folder, bool aboveShows) {
  rawFolder_ = folder;
  aboveShows_ = aboveShows;
  FillRawList();
}

std::vector<std::string> TOpenDialog1::ChosenPatterns() const {
  // "desc (*.bmp *.jpg)" -> {"*.bmp", "*.jpg"}
  const QString filter = selectedNameFilter();
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
  std::vector<std::string> out;
  if (open < 0 || close < open) return out;
  for (const QString& p : filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
    out.push_back(p.toStdString());
  return out;
}

void TOpenDialog1::FillRawList() {
  RawList->clear();
  const QLocale locale;
  if (!aboveShows_) {
    auto* up = new QTreeWidgetItem(RawList, {QStringLiteral("..")});
    up->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
    up->setData(0, kKindRole, kUp);
  }
  for (const FolderEntry& e : ListFolder(rawFolder_, ChosenPatterns(), aboveShows_)) {
    if (e.name.front() == '.') continue;  // hidden, as in the dialog above
    auto* item = new QTreeWidgetItem(RawList);
    item->setText(0, platform::ReadableName(e.name));
    item->setToolTip(0, platform::EscapedName(e.name));
    item->setData(0, kBytesRole, QByteArray(e.name.data(), static_cast<qsizetype>(e.name.size())));
    item->setData(0, kKindRole, e.folder ? kFolder : kFile);
    item->setIcon(0, style()->standardIcon(e.folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    if (!e.folder) {
      item->setText(1, locale.formattedDataSize(static_cast<qint64>(e.size)));
      item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    item->setText(2, locale.toString(QDateTime::fromSecsSinceEpoch(e.modified), QLocale::ShortFormat));
  }
  if (aboveShows_) {
    RawLabel->setText(Q(kRawLabel));
    RawLabel->setToolTip(QString());
  } else {
    // The dialog above shows a folder that holds this one (see the start and
    // Choose): the part below it is what tells them apart.
    std::string above = platform::PathFromQ(directory().absolutePath());
    if (above.empty() || above.back() != '/') above += '/';
    std::string below = rawFolder_;
    if (rawFolder_.size() > above.size() && rawFolder_.compare(0, above.size(), above) == 0)
      below = rawFolder_.substr(above.size());
    RawLabel->setText(Q(kRawFolderLabel).arg(ReadablePath(below)));
    RawLabel->setToolTip(ReadablePath(rawFolder_));
  }
  // The open button follows the dialog's own choice again.
  QMetaObject::invokeMethod(this, "_q_updateOkButton");
  const bool any = RawList->topLevelItemCount() > 0;
  if (QWidget* panel = RawList->parentWidget()) panel->setVisible(any);
  if (any) {
    const int rows = std::min(RawList->topLevelItemCount(), kMaxRows);
    const int row = std::max(RawList->sizeHintForRow(0), fontMetrics().height());
    RawList->setFixedHeight(RawList->header()->sizeHint().height() + rows * row + 2 * RawList->frameWidth());
  }
}

void TOpenDialog1::Choose(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  const int kind = item->data(0, kKindRole).toInt();
  const QByteArray name = item->data(0, kBytesRole).toByteArray();
  if (kind == kFile) {
    chosen_ = platform::PathToQ(JoinPath(rawFolder_, name.toStdString()));
    QDialog::accept();
    return;
  }
  const std::string target = kind == kUp ? ParentFolder(rawFolder_) : JoinPath(rawFolder_, name.toStdString());
  if (IsUtf8(target)) {
    setDirectory(platform::PathToQ(target));
    ShowRawFolder(target, true);
  } else {
    ShowRawFolder(target, false);
  }
}

void TOpenDialog1::RawSelectionChanged() {
  if (RawList->selectedItems().isEmpty()) return;
  // One choice at a time: the dialog above lets go of its own, and its open
  // button (which only knows its own choice) opens this one.
  clearing_ = true;
  if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("listView")); view && view->selectionModel())
    view->selectionModel()->clearSelection();
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
  clearing_ = false;
  if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
    if (QPushButton* open = buttons->button(QDialogButtonBox::Open)) open->setEnabled(true);
}

void TOpenDialog1::AboveSelectionChanged() {
  if (clearing_) return;
  RawList->clearSelection();
}

}  // namespace tav1
