// The player program.
#include "player/shell/PlayerApp.h"

int main(int argc, char** argv) { return RunPlayer(argc, argv); }
