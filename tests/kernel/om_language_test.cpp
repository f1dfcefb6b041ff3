// The network language: declarations, command texts of the player, errors with their position,
// atomic commands, confined mode and hostile input.
#include <string>

#include "kit/kernel/om_lang.h"
#include "om_fixture.h"

namespace kt {
namespace {

using Language = Net;

// A cut-down object tree with the paths that the command texts below use. filename is declared
// without a value, which the title test relies on, and FlipbookControls reaches it through a
// reference.
constexpr const char* kPlayer = R"(
  group Application {
    string titleBar = "";
    group SystemInformation { group VolumeInfo { group HandleAudio { int enable = 1; double volume = 0.8; }; }; };
    group Playback_TAVO {
      group Iscene { group View { group View { float back_col[3] = {0, 0, 0}; }; }; };
      group Uscene_editor { group View_Editor { group GDview_edit { int renderer = 0; }; }; };
      group geom_player { group georepParam { string filename; int cur_frame = 0; int total_frames = 0; }; };
      group control_panelUI {
        group delay { double value = 0; };
        group RunOption_KDV { int selectedItem = 0; };
      };
      group ViewUI {
        string name = titleBar + "Tavo Model Player";
        group Shell { int x = 0; int y = 0; };
        group FlipbookControls {
          group &georepParam => geom_player.georepParam;
          group info_KDV { int set = 0; };
        };
      };
      group Animator { group playJournal { int startNew = 0; }; };
      group configureUI { group config_options { int output_start_x = 11; int output_start_y = 12; }; };
    };
  };
)";

TEST_F(Language, CommandTextsOfThePlayer) {
  restore(kPlayer);
  const std::string P = "Application.Playback_TAVO";
  // The title link, made in the main window's context; names resolve upwards.
  ASSERT_EQ(run(P + ".ViewUI",
                "name => titleBar + \"Tavo Model Player  [\" + FlipbookControls.georepParam.filename + \"]\";"),
            1)
      << last_error();
  // The join has no value as long as one of its parts has none, so the title stays empty instead
  // of showing empty brackets.
  EXPECT_FALSE(valid(P + ".ViewUI.name")) << "no file name yet";
  OMset_str_val(at(P + ".geom_player.georepParam.filename"), "c:\\models\\site.kd");
  EXPECT_EQ(gets(P + ".ViewUI.name"), "Tavo Model Player  [c:\\models\\site.kd]");
  // titleBar lives two levels above ViewUI, and the link still follows it when it changes.
  OMset_str_val(at("Application.titleBar"), "T: ");
  EXPECT_EQ(gets(P + ".ViewUI.name"), "T: Tavo Model Player  [c:\\models\\site.kd]");

  // The settings module's text, as it writes it, run in configureUI.
  std::string settings =
      "Uscene_editor.View_Editor.GDview_edit.renderer = 1;\n"
      "Iscene.View.View.back_col = {0.500000, 0.250000, 1.000000};\n"
      "ViewUI.FlipbookControls.info_KDV.set = 1;"
      "control_panelUI.delay.value = 0.250000;\n"
      "control_panelUI.RunOption_KDV.selectedItem = 2;\n"
      "SystemInformation.VolumeInfo.HandleAudio.enable = 0;\n"
      "SystemInformation.VolumeInfo.HandleAudio.volume = 0.500000;\n";
  // None of these names is a child of configureUI. Most are found one level up in Playback_TAVO,
  // and SystemInformation two levels up in Application.
  ASSERT_EQ(run(P + ".configureUI", settings), 1) << last_error();
  EXPECT_EQ(geti(P + ".Uscene_editor.View_Editor.GDview_edit.renderer"), 1);
  double c[3];
  for (int i = 0; i < 3; ++i) OMget_rarray_val(at(P + ".Iscene.View.View.back_col"), i, &c[i]);
  EXPECT_DOUBLE_EQ(c[0], 0.5);
  EXPECT_DOUBLE_EQ(c[1], 0.25);
  EXPECT_DOUBLE_EQ(c[2], 1.0);
  EXPECT_EQ(geti(P + ".ViewUI.FlipbookControls.info_KDV.set"), 1);
  EXPECT_DOUBLE_EQ(getr(P + ".control_panelUI.delay.value"), 0.25);
  EXPECT_EQ(geti(P + ".control_panelUI.RunOption_KDV.selectedItem"), 2);
  EXPECT_EQ(geti("Application.SystemInformation.VolumeInfo.HandleAudio.enable"), 0);
  EXPECT_DOUBLE_EQ(getr("Application.SystemInformation.VolumeInfo.HandleAudio.volume"), 0.5);

  // configureUI is named from within itself: the search goes up to Playback_TAVO, finds it there
  // as a child and reads 11.
  ASSERT_EQ(run(P + ".configureUI", "ViewUI.Shell.x = configureUI.config_options.output_start_x;"), 1) << last_error();
  EXPECT_EQ(geti(P + ".ViewUI.Shell.x"), 11);
  ASSERT_EQ(run(P + ".Animator", "playJournal.startNew = 1;"), 1);
  EXPECT_EQ(geti(P + ".Animator.playJournal.startNew"), 1);
}

TEST_F(Language, PushPopBlocksBatchTheirWrites) {
  OMadd_named_func(&record, OMstr_to_name("record"));
  restore(R"(
    group Cam { float from[] = {0, 0, 0}; int perspec = 1; double front = 0; double back = 0;
                method upd = "record"; };
  )");
  // All four writes touch inputs of Cam, so a block that failed to hold them back would show as
  // more than one entry in runs().
  ASSERT_EQ(run("", "$push -usr\n"
                    "Cam.from = {0, 0, 12};\n"
                    "Cam.perspec = 0;\n"
                    "Cam.front = -88;\n"
                    "Cam.back = 112.0;\n"
                    "$pop\n"),
            1)
      << last_error();
  // The whole list is compared, so an extra run fails the test as much as a missing one.
  EXPECT_EQ(runs(), std::vector<std::string>{"Cam:1"});
  EXPECT_DOUBLE_EQ(getr("Cam.front"), -88.0);
  // A block left open by the text is closed at its end.
  runs().clear();
  ASSERT_EQ(run("", "$push\nCam.perspec = 1; Cam.front = 1;"), 1);
  EXPECT_EQ(runs(), std::vector<std::string>{"Cam:1"});
  // The earlier text closed its own block, so there is nothing left to pop and the text is
  // refused.
  EXPECT_EQ(run("", "$pop"), 0);
}

TEST_F(Language, ErrorsNameLineAndColumnAndChangeNothing) {
  restore("group A { int x = 1; int y = 2; string s = \"t\"; group G { int v = 0; }; };");
  // message is a part of the expected report, searched for in the last one. Columns count from 1:
  // in "A.x = ;" the semicolon is the seventh character.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"A.x = ;", "line 1, column 7: unexpected ';' in an expression"},
      {"A.x = 2;\nA.y = 3 +;\n", "line 2, column 10: unexpected ';' in an expression"},
      {"A.nope = 1;", "line 1, column 1: 'A' has no subobject 'nope'"},
      {"Z.x = 1;", "line 1, column 1: unknown name 'Z'"},
      {"A.x = \"abc\";", "type mismatch"},
      {"A.x = A.G;", "type mismatch"},
      {"A.x = frob(1);", "line 1, column 7: unknown function 'frob'"},
      {"A.x = switch(1);", "switch takes 2 or more arguments"},
      {"A.s = \"open", "line 1, column 7: text not closed"},
      {"A.x = 1 /* open", "comment not closed"},
      {"A.G = 1;", "is a group, not a value"},
      {"$frob", "unknown directive"},
      {"A.x = A.s - 1;", "needs numbers"},
      {"A.x = str_format(\"%n\", 1);", "not allowed in a format"},
      {"A.x = str_format(\"%d %d\", 1);", "too few arguments"},
      {"A.x @ 1;", "unexpected character '@'"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a report from the case before cannot satisfy this one.
    errors().clear();
    EXPECT_EQ(run("", c.text), 0) << c.text;
    // This must stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(errors().empty()) << c.text;
    EXPECT_NE(errors().back().find(c.message), std::string::npos) << c.text << " -> " << errors().back();
    EXPECT_EQ(geti("A.x"), 1) << c.text;
    EXPECT_EQ(geti("A.y"), 2) << c.text;
  }
  // A syntax error anywhere stops the whole text before anything runs.
  EXPECT_EQ(run("", "A.x = 5;\nA.y = (;"), 0);
  EXPECT_EQ(geti("A.x"), 1);
  // A later command that fails leaves the earlier ones done and stops the text.
  EXPECT_EQ(run("", "A.x = 5; A.nope = 1; A.y = 9;"), 0);
  // This text parses, so its commands run in order: x becomes 5, the unknown nope stops it, and y
  // = 9 is never reached.
  EXPECT_EQ(geti("A.x"), 5);
  EXPECT_EQ(geti("A.y"), 2);
  // A declaration whose body fails is not half made.
  EXPECT_EQ(run("A", "group New { int a = 1; int b = nowhere; };"), 0);
  // a is fine by itself, but b names something unknown, so the group goes away as a whole and not
  // just b.
  EXPECT_TRUE(OMis_null_obj(at("A.New")));
}

TEST_F(Language, ConfinedModeResolvesOnlyInsideTheContext) {
  restore(R"(
    group Application {
      int secret = 7;
      group Playback_TAVO {
        int frame = 0;
        group Animator { int step = 0; };
        group &outside => Application;
      };
    };
  )");
  OMobj_id P = at("Application.Playback_TAVO");
  // Plain writes inside the context are allowed, and they run in order: frame is 3 by the time
  // step reads it, which gives 4.
  ASSERT_EQ(OMparse_buffer(P, "frame = 3; Animator.step = frame + 1;", OM_PARSE_CONFINED), 1) << last_error();
  EXPECT_EQ(geti("Application.Playback_TAVO.Animator.step"), 4);
  // Each text tries a different way out of the context or a change to its structure. All of them
  // must return 0 and leave a report.
  const char* refused[] = {
      "frame = secret;",                    // found only above the context
      "Application.secret = 1;",            // the context's parent by name
      "outside.secret = 1;",                // through a reference that leads out
      "int made = 1;",                      // no declarations
      "-Animator;",                         // no removals
      "frame => secret + 1;",               // no links to outside names
  };
  for (const char* text : refused) {
    errors().clear();
    EXPECT_EQ(OMparse_buffer(P, text, OM_PARSE_CONFINED), 0) << text;
    EXPECT_FALSE(errors().empty()) << text;
  }
  // Checked after the loop, so one refused text that still took effect would show here: secret,
  // frame and Animator must be as they were before it.
  EXPECT_EQ(geti("Application.secret"), 7);
  EXPECT_EQ(geti("Application.Playback_TAVO.frame"), 3);
  EXPECT_FALSE(OMis_null_obj(at("Application.Playback_TAVO.Animator")));
  // Unconfined, the same names resolve upwards.
  EXPECT_EQ(OMparse_buffer(P, "frame = secret;", 0), 1);
  // The same text as the first refused one now works, so it was the flag that stopped it and not
  // the name.
  EXPECT_EQ(geti("Application.Playback_TAVO.frame"), 7);
}

TEST_F(Language, DeepNestingGivesAMessageNotACrash) {
  restore("group A { int x = 1; string s = \"\"; };");
  // A parser that calls itself for each bracket would run out of stack at a million of them, so
  // depth has to be limited and reported.
  std::string deep(1000000, '(');
  EXPECT_EQ(run("", "A.x = " + deep + "1;"), 0);
  EXPECT_NE(last_error().find("nested too deeply"), std::string::npos);
  // There are no brackets here, yet the chain is refused with the same message: a long row of
  // operators counts as depth too.
  std::string chain = "A.x = 1";
  for (int i = 0; i < 1000000; ++i) chain += "+1";
  EXPECT_EQ(run("", chain + ";"), 0);
  EXPECT_NE(last_error().find("nested too deeply"), std::string::npos);
  // Repeated signs in front of a value are a third way to build depth, tried with both plus and
  // minus.
  EXPECT_EQ(run("", "A.x = " + std::string(1000000, '+') + "1;"), 0);
  EXPECT_EQ(run("", "A.x = " + std::string(1000000, '-') + "1;"), 0);
  std::string braces = "A.x = " + std::string(1000000, '{');
  EXPECT_EQ(run("", braces), 0);
  std::string bodies;
  // The bodies are never closed, but the depth message must come first, before the parser reaches
  // the end of the text and misses a brace.
  for (int i = 0; i < 100000; ++i) bodies += "A {";
  EXPECT_EQ(run("", bodies), 0);
  EXPECT_NE(last_error().find("nested too deeply"), std::string::npos);
}

TEST_F(Language, HugeTextsGiveAMessageNotACrash) {
  restore("group A { int x = 1; string s = \"\"; };");
  // Builds 100 MB in place: the first 7 characters become the start of the command and the last 2
  // its end, so the length does not change. The opening quote lands in column 7, the column the
  // message names.
  std::string big(100u << 20, 'x');  // A.s = "xxx...";
  big.replace(0, 7, "A.s = \"");
  big.replace(big.size() - 2, 2, "\";");
  EXPECT_EQ(run("", big), 0);
  EXPECT_NE(last_error().find("line 1, column 7: text longer than 16 MB"), std::string::npos) << last_error();
  // The refused text must not be stored in part, so s still has the empty text it was restored
  // with.
  EXPECT_EQ(gets("A.s"), "");
  // A long but acceptable text goes through whole.
  std::string fine = "A.s = \"" + std::string(1u << 20, 'y') + "\";";
  EXPECT_EQ(run("", fine), 1);
  EXPECT_EQ(gets("A.s").size(), 4095u);  // the test's buffer
  // Read without a buffer to get the full length, which gets() would cut; the result belongs to
  // the caller and is freed below.
  char* all = OMret_str_val(at("A.s"), nullptr);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(std::string(all).size(), 1u << 20);
  std::free(all);
  // The length 16 is given so that the string really holds the NUL and the 7 characters after it;
  // without it the string would end at the NUL and the test would show nothing.
  EXPECT_EQ(run("", std::string("A.x = 1;\0garbage", 16)), 1) << "the text ends at its NUL";
  EXPECT_EQ(run("", "A.x = 123456789012345678901234567890;"), 1);
  // A number too large for an int is accepted and stops at the largest int, as in the conversion
  // tests.
  EXPECT_EQ(geti("A.x"), 2147483647);
}

TEST_F(Language, TemplatesInstancesAndOverrides) {
  restore(R"(
    library UTIL_METHODS {
      module FileDialog {
        int visible = 0;
        string defaultExtension = "*.*";
        string filename = "";
        string title;
        int open = 1;
        int doubled = open * 2;
      };
    };
    group geom_player {
      group LoadFile { string filename = ""; };
      UTIL_METHODS.FileDialog dialog {
        defaultExtension = "*.kd";
        filename = LoadFile.filename;
        title = "Choose KD File:";
        open = 3;
      };
    };
  )");
  EXPECT_EQ(gets("geom_player.dialog.defaultExtension"), "*.kd");
  EXPECT_EQ(gets("geom_player.dialog.title"), "Choose KD File:");
  // The copy keeps the formula and not its result: doubled reads the dialog's own open, so 3 * 2
  // gives 6 where the template has 1 * 2.
  EXPECT_EQ(geti("geom_player.dialog.doubled"), 6);
  EXPECT_EQ(gets("UTIL_METHODS.FileDialog.defaultExtension"), "*.*") << "the template keeps its defaults";
  // filename was overridden with a plain path, so writing it writes LoadFile.filename. LoadFile is
  // not in the dialog; it is found one level up in geom_player.
  OMset_str_val(at("geom_player.dialog.filename"), "a.kd");
  EXPECT_EQ(gets("geom_player.LoadFile.filename"), "a.kd");
}

TEST_F(Language, ParserKeepsNothingOfAFailedText) {
  uruzuzu::StmtList list;
  uruzuzu::OmError err;
  // Parsing alone looks up no names, so b.c and G need not exist for this to succeed.
  EXPECT_TRUE(uruzuzu::parse_text("int+notify+req a[] = {1, 2}; group G { a => b.c[2]; }; -G; $push -usr\n$pop", list, err));
  // The five are the array, the group, the removal, the push and the pop; the link inside G
  // belongs to the body of G and is not counted here.
  EXPECT_EQ(list.size(), 5u);
  EXPECT_FALSE(uruzuzu::parse_text("group G { int a = 1;", list, err));
  // The same list held five statements a moment ago, so a failed parse must drop old content as
  // well as whatever it had read of the new text.
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(err.line, 1);
  EXPECT_NE(err.message.find("expected '}'"), std::string::npos) << err.message;
}

}  // namespace
}  // namespace kt
