// The player program.
#include "player/shell/PlayerApp.h"
#include "player/shell/TermSignals.h"

int main(int argc, char** argv) {
  // A termination request while the player starts ends it as a close once it runs.
  InstallTermSignals();
  return RunPlayer(argc, argv);
}
