// Fuzz entry for the network language: each input runs as command text, then as confined
// command text, then as a network text, against a small network like the player's.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"

namespace {

// Stands in for the player's tree, and the seed replay looks up its paths by name, so renaming a
// group here breaks those checks. Values linked through multiply_rw also write back to their
// source: with factor 0.001, setting control_panelUI.delay.value to 0.25 leaves 250 in
// georepParam.delay.
const char* const kNetwork = R"(
  group Application {
    string titleBar = "";
    int activate = 1;
    timer timer { TimeStep = 500; };
    group Playback_TAVO {
      group geom_player { group georepParam { string filename; int cur_frame = 0; int total_frames = 0; int delay = 0; }; };
      group ViewUI {
        string name = titleBar + "Tavo Model Player";
        group Shell { int x = 0; int y = 0; int width = 640; int height = 480; };
        group FlipbookControls { group &georepParam => geom_player.georepParam; group curFrame { int value => add_rw(georepParam.cur_frame, 1); }; };
      };
      group control_panelUI { group delay { double value => multiply_rw(geom_player.georepParam.delay, 0.001); }; };
      group Iscene { group View { group View { float back_col[] = {0, 0, 0}; }; }; };
      group Animator { group playJournal { int startNew = 0; int step = loop.count; }; loop loop { run = 0; }; };
      parse_v fix { trigger = geom_player.georepParam.total_frames; v_commands = "ViewUI.Shell.x = 1;"; };
    };
  };
)";

// Arbitrary bytes are mostly invalid text, so error messages are dropped.
void quiet(const char*, int, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static bool once = [] {
    ERRset_handler(&quiet);
    uruzuzu::EventLoop::get().use_manual_clock();
    return true;
  }();
  (void)once;
  // Clearing happens on entry, not on exit: every input starts from the same network, and the seed
  // replay can still read the result after the return.
  OMreset();
  uruzuzu::EventLoop::get().reset();
  uruzuzu::EventLoop::get().use_manual_clock();
  OMbase_init();
  OMbrestore_mem(OMinst_obj, kNetwork, 0);
  // The copy adds the terminating zero that data lacks; the parsers get no length, so a zero byte
  // inside the input ends the text early.
  std::string text(reinterpret_cast<const char*>(data), size);
  OMobj_id app = OMfind_subobj(OMinst_obj, OMstr_to_name("Application"), 0);
  OMobj_id player = OMfind_subobj(app, OMstr_to_name("Playback_TAVO"), 0);
  // The three passes share one network, so each later one meets what the earlier ones changed.
  OMparse_buffer(player, text.c_str(), 0);
  OMparse_buffer(player, text.c_str(), OM_PARSE_CONFINED);
  OMbrestore_mem(player, text.c_str(), 0);
  uruzuzu::EventLoop::get().advance(1000);
  return 0;
}
