#include "player/modules/SystemDialogs.h"

#include <QColorDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/DialogHost.h"
#include "foundation/SkFile.h"
#include "foundation/TextHelpers.h"
#include "kit/kernel/err.h"
#include "player/modules/DialogOwner.h"
#include "player/modules/OXUFileDialog.h"
#include "player/modules/ObjectHandle.h"
#include "platform/UserFolders.h"
#include "player/modules/SettingsFile.h"

namespace {

// The extensions that a name filter's patterns name ("jpg", "jpeg" of "JPEG (*.jpg *.jpeg)"), in
// order; patterns such as "*" or "*.*" name none.
QStringList filter_extensions(const QString& filter) {
  QStringList extensions;
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
  if (open < 0 || close < open) return extensions;
  for (const QString& pattern : filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (!pattern.startsWith(QLatin1String("*."))) continue;
    const QString extension = pattern.mid(2);
    if (!extension.isEmpty() && !extension.contains(QLatin1Char('*')) && !extension.contains(QLatin1Char('?')))
      extensions << extension;
  }
  return extensions;
}

const char* const kBlanks = "\n\r\t ";

bool ends_with(const String& text, const char* tail) {
  const int n = static_cast<int>(std::char_traits<char>::length(tail));
  return text.GetLength() >= n && text.Right(n) == tail;
}

// The folder part of a path ("" when it has none), without a trailing separator.
String folder_of(const String& path) {
  const std::string p = path.c_str();
  const auto slash = p.find_last_of("/\\");
  if (slash == std::string::npos) return String();
  return String(p.substr(0, slash == 0 ? 1 : slash).c_str());
}

String base_name_of(const String& path) {
  const std::string p = path.c_str();
  const auto slash = p.find_last_of("/\\");
  return String(slash == std::string::npos ? p.c_str() : p.substr(slash + 1).c_str());
}

String from_qt(const QString& text) { return String(QFile::encodeName(text).constData()); }

// Writes the chosen names; false after a failed kernel call (reported).
bool fail(const char* message) {
  ERRverror("", 66, "%s", message);
  return false;
}

bool write_names(const ObjectHandle& dlg, const QStringList& chosen, bool several, const QString& folder) {
  OMobj_id names = OMfind_subobj(dlg.object, OMstr_to_name("filenames"), 0);
  if (several) {
    // The selection text: the full path of a single file, the folder of several.
    dlg.set_string("pathname", from_qt(chosen.size() == 1 ? chosen.first() : folder).c_str());
    if (OMset_array_size(names, 0) != 1) return fail("mfcdialog: could not increment filename array size\n");
    for (int i = 0; i < chosen.size(); ++i) {
      if (OMset_array_size(names, i + 1) != 1) return fail("mfcdialog: could not increment filename array size\n");
      if (OMset_str_array_val(names, i, base_name_of(from_qt(chosen[i])).c_str()) != 1)
        return fail("mfcdialog: could not set string to filename array\n");
    }
    dlg.set_int("ok", 1);
    dlg.set_int("visible", 0);
    return true;
  }
  const String path = from_qt(chosen.first());
  bool written = true;
  OMpush_ctx(dlg.object, 4, 0, 0);
  dlg.set_int("ok", 1);
  dlg.set_int("visible", 0);
  if (OMset_array_size(names, 1) != 1)
    written = fail("mfcdialog: could not set filenames array size to 1\n");
  else if (OMset_str_array_val(names, 0, base_name_of(path).c_str()) != 1)
    written = fail("mfcdialog: could not set string val to first filename\n");
  OMpop_ctx(dlg.object);
  if (!written) return false;
  OMpush_ctx(dlg.object, 1, 0, 0);
  dlg.set_string("pathname", folder_of(path).c_str());
  dlg.set_string("filename", path.c_str());
  OMpop_ctx(dlg.object);
  return true;
}

// The file list names the player's own kinds of file as the player does (a model file is gzip
// data inside, which the system's file types would name it after); every other file as the
// system names it. (The list asks from a thread of its own.)
class PlayerFileKinds : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    if (!info.isDir()) {
      const QString kind = PlayerFileKind(info.fileName());
      if (!kind.isEmpty()) return kind;
    }
    return QFileIconProvider::type(info);
  }
};

double clamped_unit(double x) { return std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0; }

}  // namespace

void OXUFileDialog::showEvent(QShowEvent* event) {
  // Room for the columns of the detailed list: the name takes what the others leave, and they
  // are as wide as their contents.
  if (width() < 760 || height() < 460) resize(std::max(width(), 760), std::max(height(), 460));
  for (QTreeView* tree : findChildren<QTreeView*>()) {
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(header->fontMetrics().horizontalAdvance(QStringLiteral("Date Modified")) / 2);
    for (int i = 0; i < header->count(); ++i)
      header->setSectionResizeMode(i, i == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  }
  QFileDialog::showEvent(event);
  OnInitDone();
}

void OXUFileDialog::OnInitDone() {
  window()->raise();
  window()->activateWindow();
}

QString OXUFileDialog::SaveName(const QString& path, const QStringList& filters, const QString& suffix) {
  if (suffix.isEmpty()) return path;
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return path;
  if (dot == name.size() - 1) return path + suffix;
  const QString extension = name.mid(dot + 1);
  for (const QString& filter : filters)
    for (const QString& named : filter_extensions(filter))
      if (named.compare(extension, Qt::CaseInsensitive) == 0) return path;
  return path + QLatin1Char('.') + suffix;
}

void OXUFileDialog::FollowChosenType(const QString& fallback) {
  // (The chosen filter's text may be its description alone, as the list shows it: the whole
  // filter is the one of the list that it begins.)
  auto follow = [this, fallback] {
    const QString chosen = selectedNameFilter();
    QString whole = chosen;
    for (const QString& filter : nameFilters())
      if (filter == chosen || filter.startsWith(chosen + QLatin1String(" ("))) {
        whole = filter;
        break;
      }
    const QStringList own = filter_extensions(whole);
    setDefaultSuffix(own.isEmpty() ? fallback : own.first());
  };
  QObject::connect(this, &QFileDialog::filterSelected, this, follow);
  follow();
}

QStringList OXUFileDialog::ChosenFiles() const {
  return adjusted_.isEmpty() ? selectedFiles() : QStringList{adjusted_};
}

void OXUFileDialog::accept() {
  adjusted_.clear();
  // The dialog adds the default suffix only to a name without any extension: a name whose
  // extension names no type of the list gets the chosen type's here, with the question before
  // a file is replaced that the dialog asks of the names it takes.
  const QStringList files = selectedFiles();
  if (acceptMode() == AcceptSave && fileMode() == AnyFile && files.size() == 1 && !QFileInfo(files.first()).isDir()) {
    const QString name = SaveName(files.first(), nameFilters(), defaultSuffix());
    const QFileInfo info(name);
    if (name != files.first() && !info.isDir()) {
      if (info.exists() && !testOption(DontConfirmOverwrite) &&
          QMessageBox::warning(this, windowTitle(),
                               QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
      adjusted_ = name;
      QDialog::accept();
      return;
    }
  }
  QFileDialog::accept();
}

QString PlayerFileKind(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return QString();
  const QString extension = name.mid(dot + 1).toLower();
  if (extension == QLatin1String("kd")) return QStringLiteral("TAVO model");
  if (extension == QLatin1String("kdv")) return QStringLiteral("View script");
  if (extension == QLatin1String("akd")) return QStringLiteral("Journal");
  return QString();
}

String FileDialogFilter(const String& pattern, String& directory) {
  String filter = pattern;
  if (!ends_with(pattern, "\"") && !ends_with(pattern, "||")) {
    const String resolved = MakeFilename(pattern.c_str());
    const String name = base_name_of(resolved);
    const String folder = folder_of(resolved);
    if (folder.GetLength() > 0) directory = folder;
    filter = "File Extension (" + name + ")|" + name + "|All Files (*.*)|*.*||\"";
  }
  filter.TrimRight("\"");
  return filter;
}

int FileDialogUpdate(OMobj_id id, int mask, int seq) {
  ObjectHandle dlg(id, mask, seq);
  if (!dlg.get_bool("visible")) return 1;
  dlg.set_int("valid", 1);

  const bool confirm = dlg.get_bool("confirmFileWrite");
  const bool several = dlg.get_bool("allowMultiSelect");
  const bool open = dlg.get_bool("open");
  const String extension = dlg.get_string("defaultExtension");
  String fileName = dlg.get_filename("filename");
  String directory = dlg.get_string("defpath");
  const String pattern = dlg.get_string("searchPattern");
  const String title = dlg.get_string("title");
  fileName.Trim(kBlanks);
  directory.Trim(kBlanks);

  String filter = FileDialogFilter(pattern, directory);
  if (fileName.GetLength() > 3) {
    const SkFile file(fileName.c_str());
    fileName = file.DiskPath();
    const String folder = folder_of(fileName);
    if (folder.GetLength() > 0) directory = folder;
  }
  // A save dialog with no folder of its own starts in the folder of the last picture saved (in
  // this run or an earlier one), else in the user's pictures folder, else home.
  if (!open && directory.GetLength() == 0) {
    std::string start = LastPictureFolder();
    if (start.empty()) start = platform::pictures_folder();
    directory = start.c_str();
  }
  if (directory.GetLength() > 1) directory.TrimRight("\\/");
  if (fileName.GetLength() > 1) fileName.TrimRight("\\/");

  if (!oxudialogs::CanShowDialogs("FileDialogUpdate")) {
    dlg.set_int("cancel", 1);
    dlg.set_int("visible", 0);
    return 1;
  }
  QStringList chosen;
  QString folder;
  int result;
  {
    PlayerFileKinds kinds;  // (outlives the dialog)
    OXUFileDialog dialog(UIparent_cwnd(id));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(&kinds);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Open dialogs take typed names of files that do not exist; several files must exist.
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    if (!open) dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirm);
    const QStringList filters = oxudialogs::NameFilters(filter.c_str());
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    const QString suffix = oxudialogs::DefaultSuffix(extension.c_str());
    dialog.setDefaultSuffix(suffix);
    // A save dialog writes the type chosen in its list.
    if (!open) dialog.FollowChosenType(suffix);
    if (title.GetLength() > 0) dialog.setWindowTitle(QString::fromUtf8(title.c_str()));
    if (directory.GetLength() > 0) dialog.setDirectory(QFile::decodeName(directory.c_str()));
    if (fileName.GetLength() > 0) dialog.selectFile(QFile::decodeName(fileName.c_str()));
    result = oxudialogs::RunModal(dialog);
    chosen = dialog.ChosenFiles();
    folder = dialog.directory().absolutePath();
  }
  if (!dlg.get_int("valid")) return 1;  // removed meanwhile: the answer is dropped
  if (result == QDialog::Accepted && !chosen.isEmpty()) return write_names(dlg, chosen, several, folder) ? 1 : 0;
  if (result != QDialog::Accepted) dlg.set_int("cancel", 1);
  dlg.set_int("visible", 0);
  return 1;
}

void RGBtoHSV(int ask, QWidget* owner, double red, double green, double blue, double* value, double* saturation,
              double* hue) {
  *value = *saturation = *hue = 0;
  const double maximum = std::max({red, green, blue});
  const double delta = maximum - std::min({red, green, blue});
  *value = maximum;
  if (maximum != 0) *saturation = delta / maximum;
  if (delta != 0) {
    double sixths;
    if (red == maximum)
      sixths = (green - blue) / delta;
    else if (green == maximum)
      sixths = (blue - red) / delta + 2;
    else
      sixths = (red - green) / delta + 4;
    double degrees = sixths * 60;
    if (degrees < 0) degrees += 360;
    *hue = (static_cast<int>(degrees) % 360) / 360.0;
  }
  if (*hue == 0 && ask != 0 && oxudialogs::CanShowDialogs("RGBtoHSV")) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Hue selection:"),
                    QStringLiteral("Hue is 0.  Would you like it moved to 1.0?"), QMessageBox::Yes | QMessageBox::No,
                    owner);
    box.setDefaultButton(QMessageBox::No);
    if (oxudialogs::RunModal(box) == QMessageBox::Yes) *hue = 1.0;
  }
}

int ColourDialogUpdate(OMobj_id id, int mask, int seq) {
  ObjectHandle dlg(id, mask, seq);
  const double red = clamped_unit(dlg.get_float("red"));
  const double green = clamped_unit(dlg.get_float("green"));
  const double blue = clamped_unit(dlg.get_float("blue"));
  if (!dlg.get_bool("visible")) return 1;
  dlg.set_int("valid", 1);

  QWidget* owner = UIparent_cwnd(id);
  int result = QDialog::Rejected;
  QColor chosen;
  if (oxudialogs::CanShowDialogs("ColourDialogUpdate")) {
    QColorDialog dialog(QColor(int(red * 255), int(green * 255), int(blue * 255)), owner);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    result = oxudialogs::RunModal(dialog);
    chosen = dialog.currentColor();
  }
  if (dlg.get_int("valid")) {
    if (result == QDialog::Accepted) {
      dlg.set_int("ok", 1);
      const double r = chosen.red() / 255.0, g = chosen.green() / 255.0, b = chosen.blue() / 255.0;
      dlg.set_float("red", r);
      dlg.set_float("green", g);
      dlg.set_float("blue", b);
      double value, saturation, hue;
      RGBtoHSV(dlg.get_int("promptHue"), owner, r, g, b, &value, &saturation, &hue);
      dlg.set_float("hue", hue);
      dlg.set_float("val", value);
      dlg.set_float("sat", saturation);
    } else {
      dlg.set_int("ok", 0);
      dlg.set_int("cancel", 1);
    }
  }
  dlg.set_int("visible", 0);
  return 1;
}

int SkDialogRemove(OMobj_id id, int mask, int seq) {
  ObjectHandle(id, mask, seq).set_int("valid", 0);
  return 1;
}
