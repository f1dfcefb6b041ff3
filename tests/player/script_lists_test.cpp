// The script lists of the control panel: playing the chosen entry of the model's or the standard
// list, a selection past the end, adding a script file to the model's list, the hide requests;
// and a model file whose default script plays by itself once the model has loaded.
#include <string>
#include <vector>

#include "kit/gd/gd_modules.h"
#include "model_files.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player/modules/ScriptCommands.h"
#include "player_fixture.h"
#include "unshown_dialogs.h"

namespace {

const std::string P = "Application.Playback_TAVO.";
const std::string H = P + "control_panelUI.Handle_KDV_Play.";
const std::string L = P + "geom_player.LoadFile.";
const std::string kScript = P + "Animator.filename";

std::uint32_t fake_now() { return 1000; }
void fake_sleep(unsigned) {}

void set_list(const std::string& path, const std::vector<std::string>& values) {
  ASSERT_EQ(OMset_array_size(at(path), static_cast<int>(values.size())), 1) << path;
  for (std::size_t i = 0; i < values.size(); ++i)
    ASSERT_EQ(OMset_str_array_val(at(path), static_cast<int>(i), values[i].c_str()), 1) << path;
}

class ScriptLists : public PlayerNet {
 protected:
  void SetUp() override {
    SetScriptClock(&fake_now, &fake_sleep);
    PlayerNet::SetUp();
    model = {dir.file("a.kdv", "SCENE_COUNT 1\n"), dir.file("b.kdv", "SCENE_COUNT 1\n")};
    standard = {dir.file("s1.kdv", "SCENE_COUNT 1\n"), dir.file("s2.kdv", "SCENE_COUNT 1\n"),
                dir.file("s3.kdv", "SCENE_COUNT 1\n")};
    set_list(L + "files_KDV", model);
    set_list(L + "names_KDV", {"A", "B"});
    set_list(L + "notes_KDV", {"", ""});
    set_list(L + "std_files_KDV", standard);
    set_list(L + "std_names_KDV", {"S1", "S2", "S3"});
    set_list(L + "std_notes_KDV", {"", "", ""});
  }
  void TearDown() override {
    PlayerNet::TearDown();
    SetScriptClock(nullptr, nullptr);
  }
  modelfiles::TempDir dir{"lists"};
  std::vector<std::string> model, standard;
};

TEST_F(ScriptLists, PlayHandsTheChosenEntryOfTheShownListToThePlayer) {
  seti(P + "control_panelUI.use_std", 1);
  seti(P + "control_panelUI.selectedScript", 2);
  seti(H + "shell_vis", 1);
  seti(P + "ViewUI.FlipbookControls.Play_KDV.do", 1);
  EXPECT_EQ(gets(kScript), standard[2]);
  EXPECT_EQ(geti(H + "shell_vis"), 0);
  EXPECT_EQ(geti(P + "Animator.PlayKDV.isPlaying"), 1) << "the player loaded it";

  seti(P + "control_panelUI.use_std", 0);
  seti(P + "control_panelUI.selectedScript", 1);
  seti(H + "play", 1);
  EXPECT_EQ(gets(kScript), model[1]);
}

// A selection out of range (past the end, or none: a script from elsewhere plays) plays nothing
// and selects the first.
TEST_F(ScriptLists, ASelectionOutOfRangePlaysNothing) {
  seti(P + "control_panelUI.use_std", 1);
  for (int selected : {3, -1}) {
    sets(kScript, "unchanged " + std::to_string(selected));
    seti(P + "control_panelUI.selectedScript", selected);
    seti(P + "ViewUI.FlipbookControls.Play_KDV.do", 1);
    EXPECT_EQ(geti(P + "control_panelUI.selectedScript"), 0) << selected;
    EXPECT_EQ(gets(kScript), "unchanged " + std::to_string(selected));
  }
}

// Play Script on an empty list (a model whose trailer opens a script block and never ends it
// brings none) says why nothing plays, once per press.
TEST_F(ScriptLists, PlayOnAnEmptyListSaysWhy) {
  close_dialogs_unshown();
  set_list(L + "files_KDV", {});
  set_list(L + "names_KDV", {});
  set_list(L + "notes_KDV", {});
  seti(P + "control_panelUI.use_std", 0);
  sets(kScript, "unchanged");
  for (int press = 1; press <= 2; ++press) {
    testing::internal::CaptureStderr();
    seti(P + "ViewUI.FlipbookControls.Play_KDV.do", 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Tavo Model Player: There is no script to play: the list of Bundled Scripts is empty. "
                   "The model on show brought none; choose Standard Scripts.\n")
        << "press " << press;
    EXPECT_EQ(gets(kScript), "unchanged");
  }
}

TEST_F(ScriptLists, AnAddedScriptJoinsTheModelsListAndIsSelected) {
  seti(P + "control_panelUI.use_std", 1);
  const std::string added = dir.file("mine.kdv", "SCENE_COUNT 1\n");
  sets(H + "add_file", added);
  EXPECT_EQ(geti(P + "control_panelUI.use_std"), 0) << "the model's list is shown";
  EXPECT_EQ(strings(L + "files_KDV"), (std::vector<std::string>{model[0], model[1], added}));
  EXPECT_EQ(strings(L + "names_KDV"), (std::vector<std::string>{"A", "B", "Added Script"}));
  EXPECT_EQ(strings(L + "notes_KDV"), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(geti(P + "control_panelUI.selectedScript"), 2);
  EXPECT_EQ(geti(H + "shell_vis"), 1);
  // A name that resolves to nothing adds nothing.
  sets(H + "add_file", "   ");
  EXPECT_EQ(strings(L + "files_KDV").size(), 3u);
}

// A script handed to the player from elsewhere (the Open dialog passes one on as the file the
// player loads) is the one the list marks: in the list that holds it, shown; none when neither
// list holds it, and then the description is that script's own.
TEST_F(ScriptLists, TheListMarksTheScriptThatPlaysWhereverItCameFrom) {
  const std::string marked = P + "control_panelUI.script_list.selectedItem";
  seti(P + "control_panelUI.use_std", 1);
  seti(P + "control_panelUI.selectedScript", 0);
  const struct {
    std::string file;
    int use_std, selected;
  } cases[] = {{dir.file("elsewhere.kdv", "NAME Tour\nNOTES\nAround the site.\nNOTES_END\nSCENE_COUNT 1\n"), 1, -1},
               {model[1], 0, 1},
               {standard[2], 1, 2},
               {standard[0], 1, 0}};
  for (const auto& c : cases) {
    sets(kScript, c.file);
    EXPECT_EQ(geti(P + "control_panelUI.use_std"), c.use_std) << c.file;
    EXPECT_EQ(geti(P + "control_panelUI.selectedScript"), c.selected) << c.file;
    EXPECT_EQ(geti(marked), c.selected) << c.file;
    if (c.selected < 0) {
      EXPECT_EQ(
          gets(P + "control_panelUI.script_notes.text").rfind("Tour (from outside the lists)\nAround the site.\n", 0),
          0u);
    }
  }
  EXPECT_EQ(gets(P + "control_panelUI.script_notes.text"), "") << "a listed script's own notes";
  // Play Script marks the entry it plays.
  seti(P + "control_panelUI.selectedScript", 1);
  seti(H + "play", 1);
  EXPECT_EQ(gets(kScript), standard[1]);
  EXPECT_EQ(geti(P + "control_panelUI.selectedScript"), 1);
}

TEST_F(ScriptLists, HideRequestsHideThePanelAndRaiseTheirTrigger) {
  seti(H + "hide_akd", 1);
  EXPECT_EQ(geti(H + "shell_vis"), 0);
  EXPECT_EQ(geti(H + "trigger_akd"), 1);
  seti(H + "shell_vis", 1);
  seti(H + "hide_add", 1);
  EXPECT_EQ(geti(H + "shell_vis"), 0);
  EXPECT_EQ(geti(H + "trigger_add"), 1);
}

// After a load the script that Play Script plays is the one selected and described: the first of
// the model's list, whatever was selected before.
TEST_F(ScriptLists, AfterALoadTheFirstScriptIsSelectedAndDescribed) {
  const std::string trailer =
      "KDNAME Site\nKDV_START\nNAME One\nNOTES\nThe first tour.\nNOTES_END\nSCENE_COUNT 1\nKDV_END\n"
      "KDV_START\nNAME Two\nNOTES\nThe second tour.\nNOTES_END\nSCENE_COUNT 1\nKDV_END\n";
  ASSERT_EQ(geti(P + "control_panelUI.use_std"), 1) << "the standard list until a model brings scripts";
  seti(P + "control_panelUI.selectedScript", 2);
  sets(L + "filename", dir.file("site.kd", modelfiles::model(trailer)));
  ASSERT_EQ(strings(L + "names_KDV"), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(geti(P + "control_panelUI.use_std"), 0);
  EXPECT_EQ(geti(P + "control_panelUI.selectedScript"), 0);
  EXPECT_EQ(geti(P + "control_panelUI.script_list.selectedItem"), 0);
  EXPECT_EQ(gets(P + "control_panelUI.script_notes.text").rfind("The first tour.", 0), 0u);
  seti(P + "control_panelUI.selectedScript", 1);
  EXPECT_EQ(gets(P + "control_panelUI.script_notes.text").rfind("The second tour.", 0), 0u);
  // Another model: its first script again.
  sets(L + "filename", dir.file("other.kd", modelfiles::model(trailer)));
  EXPECT_EQ(geti(P + "control_panelUI.selectedScript"), 0);
  seti(P + "ViewUI.FlipbookControls.Play_KDV.do", 1);
  EXPECT_EQ(gets(kScript), strings(L + "files_KDV")[0]);
}

// The list beside a model is its own from the moment it is shown: wherever the windows may paint
// during a load (a message of the loader, a change of the view), the description and the list are
// of the same model, and the new model reaches the view with its own list.
struct Seen {
  std::string model, name;
  std::vector<std::string> scripts;
};
std::vector<Seen> g_seen;
void look() {
  g_seen.push_back({gets(P + "geom_player.georepParam.filename"), gets(L + "name"), strings(L + "names_KDV")});
}
int message_shown(int, int, int, int, int, int, const char*) {
  look();
  return 1;
}

TEST_F(ScriptLists, TheListBesideAModelIsItsOwnFromTheMomentItIsShown) {
  const auto trailer = [](const std::string& name, const std::vector<std::string>& scripts) {
    std::string t = "KDNAME " + name + "\n";
    for (const std::string& s : scripts) t += "KDV_START\nNAME " + s + "\nSCENE_COUNT 1\nKDV_END\n";
    return t;
  };
  const std::vector<std::string> first = {"One", "Two"}, second = {"Three"};
  const std::string a = dir.file("a.kd", modelfiles::model(trailer("Site A", first)));
  const std::string b = dir.file("b.kd", modelfiles::model(trailer("Site B", second)));
  const std::string plain = dir.file("plain.kd", modelfiles::model(""));
  const auto on_change = [](GDview*, void*) { look(); };
  GDview_add_changed_listener(on_change, nullptr);
  const auto saved = pShowMessage;
  pShowMessage = &message_shown;
  struct Step {
    std::string file, name;
    std::vector<std::string> scripts;
  };
  const Step steps[] = {{a, "Site A", first}, {b, "Site B", second}, {plain, "<Unknown>", {}}, {a, "Site A", first}};
  Step before{"", gets(L + "name"), strings(L + "names_KDV")};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.file);
    g_seen.clear();
    sets(L + "filename", step.file);
    EXPECT_EQ(gets(L + "name"), step.name);
    EXPECT_EQ(strings(L + "names_KDV"), step.scripts);
    bool shown = false;
    for (const Seen& seen : g_seen) {
      // The new model on show has its own description and list; before, the last one's stand.
      const bool now = seen.model == step.file;
      shown = shown || now;
      const Step& whose = now || seen.name == step.name ? step : before;
      EXPECT_EQ(seen.name, whose.name) << seen.model;
      EXPECT_EQ(seen.scripts, whose.scripts) << seen.model << " " << seen.name;
    }
    EXPECT_TRUE(shown) << "the view was told of the new model";
    before = step;
  }
  pShowMessage = saved;
  GDview_remove_changed_listener(on_change, nullptr);
}

TEST_F(ScriptLists, AModelsDefaultScriptPlaysOnTheViewOnceTheModelHasLoaded) {
  const std::string trailer =
      "KDNAME Site\nKDV_START\nNAME Tour\nDEFAULT\nSCENE_COUNT 1\nINIT\nSET_VIEW 90 30 1 0\nINIT_END\n"
      "SCENE_1\nNUMBER_OF_FRAMES 2\nCHANGE_FRAME 1 2\nSCENE_1_END\nKDV_END\n";
  const std::string path = dir.file("site.kd", modelfiles::model(trailer));
  sets(L + "filename", path);
  EXPECT_EQ(strings(L + "names_KDV"), std::vector<std::string>{"Tour"});
  EXPECT_EQ(gets(kScript), strings(L + "files_KDV")[0]);
  EXPECT_EQ(geti(P + "Animator.PlayKDV.isPlaying"), 1);
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 90.0, 1e-6);
  EXPECT_NEAR(getr(P + "Az_El.elevVal"), 30.0, 1e-6);
  // The pacing loop brings the steps; the frame moves over the scene, then the pass ends.
  for (int i = 0; i < 20 && geti(P + "Animator.PlayKDV.isPlaying") == 1; ++i) uruzuzu::EventLoop::get().process();
  EXPECT_EQ(geti(P + "Animator.PlayKDV.isPlaying"), 0);
  EXPECT_EQ(geti(P + "geom_player.GeomRep.CCurrentFrame"), 1);
  EXPECT_EQ(geti(P + "Animator.loop_kdv.run"), 0);
}

}  // namespace
