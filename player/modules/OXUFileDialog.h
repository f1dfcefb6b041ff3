// The file dialog of the network's dialog objects: comes to the front when shown. A save dialog
// writes the type chosen in its type list: a name whose extension names none of the list's types
// gets the chosen type's extension.
#pragma once

#include <QFileDialog>

class OXUFileDialog : public QFileDialog {
 public:
  explicit OXUFileDialog(QWidget* owner) : QFileDialog(owner) {}

  // The extension of the type chosen in the type list (the first pattern of the name filter that
  // names one, "png" of "PNG (*.png)") becomes the default suffix as the user chooses; a type
  // that names none gives `fallback`.
  void FollowChosenType(const QString& fallback);
  // The files chosen (after the dialog was accepted), with the extension added by accept().
  QStringList ChosenFiles() const;
  // `path` as saved with the type list `filters` and the chosen type's extension `suffix`: a file
  // name whose extension is one that a filter names ("*.png", in any case) is kept; any other
  // extension ("run.v2", "layer 1.5m") gets "." + suffix, a name ending in a dot gets suffix.
  // No suffix keeps the name.
  static QString SaveName(const QString& path, const QStringList& filters, const QString& suffix);

 protected:
  void showEvent(QShowEvent* event) override;
  void accept() override;
  // Raises the dialog's window above the others once it exists.
  void OnInitDone();

 private:
  QString adjusted_;
};
