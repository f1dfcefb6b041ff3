/*
 * Runs the open and save dialogs and hands the chosen paths back as C strings. Both entry points
 * set their dialog up through prepare and run it with RunModal; disk_name then turns Qt's text
 * into the bytes of the file system, and copy_of allocates what the caller will own. Outputs are
 * written at the end, so a cancelled dialog leaves them as they were.
 */
#include "foundation/FileDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/DialogHost.h"
#include "foundation/FileSequence.h"

namespace {

char* copy_of(const std::string& text) {
  char* p = new char[text.size() + 1];
  std::memcpy(p, text.c_str(), text.size() + 1);
  return p;
}

std::string disk_name(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The library's file dialog: its own widgets (the same everywhere), the filter, the initial
// file name and the default extension.
void prepare(QFileDialog& dialog, const char* filter, const char* fileName, const char* defaultExt) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  const QStringList filters = oxudialogs::NameFilters(filter);
  // With no usable filter the dialog keeps its own default.
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(oxudialogs::DefaultSuffix(defaultExt));
  if (fileName != nullptr && *fileName != '\0') {
    QString name = QFile::decodeName(fileName);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    dialog.selectFile(name);
  }
}

}  // namespace

extern "C" int OXUOpenFileDialog(QWidget* /*window*/, int multiSelect, int sequences, int& count, char**& names,
                                 const char* filter, const char* fileName, const char* defaultExt) {
  if (!oxudialogs::CanShowDialogs("OXUOpenFileDialog")) return 0;
  QStringList chosen;
  {
    // The inner block destroys the dialog before the disk is searched for sequences.
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiSelect != 0 ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    prepare(dialog, filter, fileName, defaultExt);
    if (oxudialogs::RunModal(dialog) != QDialog::Accepted) return 0;
    chosen = dialog.selectedFiles();
  }
  if (chosen.isEmpty()) return 0;
  if (multiSelect == 0) chosen = QStringList{chosen.first()};

  std::vector<std::string> all;
  // Names are gathered without removing duplicates: with frame0007 to frame0009 on disk, choosing
  // 0007 and 0008 gives 0007, 0008, 0009, 0008, 0009.
  for (const QString& path : chosen) {
    const std::string first = disk_name(path);
    all.push_back(first);
    if (multiSelect == 0 || sequences == 0) continue;
    const String start(first.c_str());
    const int following = CountSequenceFiles(start);
    // k counts from the file after the chosen one: for frame0007.tif, k = 0 is frame0008.tif.
    for (int k = 0; k < following; ++k) {
      String next;
      GetSequenceFileName(start, k, next);
      all.emplace_back(next.c_str());
    }
  }
  // There are two levels of new[]: the caller frees each string and then the array.
  names = new char*[all.size()];
  for (std::size_t i = 0; i < all.size(); ++i) names[i] = copy_of(all[i]);
  count = static_cast<int>(all.size());
  return 1;
}

extern "C" int OXUSaveFileDialog(QWidget* /*window*/, char** name, const char* filter, const char* fileName,
                                 const char* defaultExt) {
  // A null `name` is refused before a dialog opens, since the choice could not be returned.
  if (name == nullptr || !oxudialogs::CanShowDialogs("OXUSaveFileDialog")) return 0;
  QFileDialog dialog(nullptr);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  prepare(dialog, filter, fileName, defaultExt);
  if (oxudialogs::RunModal(dialog) != QDialog::Accepted) return 0;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return 0;
  *name = copy_of(disk_name(chosen.first()));
  return 1;
}
