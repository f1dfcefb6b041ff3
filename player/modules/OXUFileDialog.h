// The file dialog of the network's dialog objects: comes to the front when shown.
#pragma once

#include <QFileDialog>

class OXUFileDialog : public QFileDialog {
 public:
  explicit OXUFileDialog(QWidget* owner) : QFileDialog(owner) {}

 protected:
  void showEvent(QShowEvent* event) override;
  // Raises the dialog's window above the others once it exists.
  void OnInitDone();
};
