// ChooseFontDlg: the library's font-name chooser, a sorted list of the system's outline fonts
// (family and style, as "Family Bold Italic"), optionally after the kit's stroke-font names and
// "Forward Facing". A double click confirms as OK does.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

class ChooseFontDlg : public QDialog {
 public:
  ChooseFontDlg(const QString& initial, int stroke, int forward);

  // Fills the list, selects the entry named `initialName` (in any case) or else the second one,
  // and runs the dialog modally. After OK `chosenName` holds the selected entry (the initial
  // name when none is selected). Answers QDialog::Accepted or QDialog::Rejected.
  int Run();

  QListWidget* fontList = nullptr;
  QString chosenName;
  QString initialName;
  int strokeFonts = 0;
  int forwardFacing = 0;

 private:
  void OnInitDialog();
  void OnOk();
};

// The kit's stroke-font names, in the order the list receives them.
const QStringList& StrokeFontNames();
// The full names of the system's outline fonts: the family for its regular face, the family
// and the style for the others.
QStringList SystemFontNames();
