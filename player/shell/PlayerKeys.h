// The keys the player shares with other desktop viewers, on its main window: F11 full screen
// and Esc to leave it, Ctrl+O open, Ctrl+S save picture, F1 help, Ctrl+Q quit, Space play or
// stop the view script, Left and Right step a state. Each does what its button does, through
// the network.
#pragma once

#include <functional>

class QWidget;

// Puts the shortcuts on `shell`; `afterWrite` runs after each write to the network.
void InstallPlayerKeys(QWidget* shell, std::function<void()> afterWrite);
