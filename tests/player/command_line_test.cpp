// The kit argument string, the file to open and the forwarded command line.
#include <gtest/gtest.h>

#include "player/shell/CommandLine.h"
#include "player_fixture.h"

namespace {

struct Case {
  const char* line;
  bool named;
  const char* file;
  const char* tail;  // what follows the quoted program path in the kit arguments
};

TEST(CommandLine, FileToOpenAndKitArguments) {
  const Case cases[] = {
      {"\"/opt/oxu/bin/oxu_ikv\" C:\\Models\\Site.KD", true, "C:\\Models\\Site.KD", " -silent -novcp"},
      {"/opt/oxu/bin/oxu_ikv", false, "", " -silent -novcp"},
      {"/opt/oxu/bin/oxu_ikv \"D:\\a b\\tour.KDV\"", true, "D:\\a b\\tour.KDV", " -silent -novcp"},
      {"\"p\" -showconsoleverbose x.kd", true, "x.kd", " -silent -vcp -verbose"},
      {"\"p\" -showconsole x.kd", true, "x.kd", " -silent -vcp"},
      {"\"p\" -newwindow -dev /m/my-device.kd", true, "/m/my-device.kd", " -silent -novcp"},
      // Options count only as words of their own, never inside a name or a quoted text.
      {"\"p\" site-development.kd", true, "site-development.kd", " -silent -novcp"},
      {"\"p\" x-newwindow.kd", true, "x-newwindow.kd", " -silent -novcp"},
      {"\"p\" /m/a-showconsoleverbose.kd", true, "/m/a-showconsoleverbose.kd", " -silent -novcp"},
      {"\"p\" \"/m/a -dev b.kd\"", true, "/m/a -dev b.kd", " -silent -novcp"},
      {"\"p\" -x.kd", true, "-x.kd", " -silent -novcp"},
      {"\"p\"\t-dev\t-showconsole\n", false, "", " -silent -vcp"},
      {"\"p\" -newwindow", false, "", " -silent -novcp"},
      {"\"unterminated x.kd", true, "unterminated x.kd", " -silent -novcp"},
      {"\"p\"   \t\r\n", false, "", " -silent -novcp"},
  };
  for (const Case& c : cases) {
    KitArguments k = build_kit_arguments(c.line, "\"/q\"");
    EXPECT_EQ(k.file_named, c.named) << c.line;
    EXPECT_EQ(k.file, c.file) << c.line;
    EXPECT_EQ(k.arguments, std::string("\"/q\"") + c.tail) << c.line;
  }
}

TEST(CommandLine, ForwardedLines) {
  EXPECT_EQ(forwarded_file("\"/bin/oxu_ikv\" /m/a.kd"), "/m/a.kd");
  EXPECT_EQ(forwarded_file("/bin/oxu_ikv"), "") << "no blank, no tab, no quote: no file";
  EXPECT_EQ(forwarded_file("/bin/oxu_ikv\t/m/b.kd"), "/m/b.kd");
  EXPECT_EQ(forwarded_file("\"p\" -showconsoleverbose -newwindow -dev"), "");
  EXPECT_EQ(forwarded_file("\"p\" \"/m/c d.kdv\""), "/m/c d.kdv");
  EXPECT_EQ(forwarded_file("\"p\" /m/site-development.kd"), "/m/site-development.kd");
  EXPECT_EQ(forwarded_file("\"p\" x-newwindow-showconsole.kd"), "x-newwindow-showconsole.kd");
  EXPECT_EQ(forwarded_file(""), "");
}

TEST(CommandLine, NewWindowOnlyAsAWordOfItsOwn) {
  EXPECT_TRUE(has_option("\"/b/oxu_ikv\" -newwindow", "-newwindow"));
  EXPECT_TRUE(has_option("\"/b/oxu_ikv\" -newwindow /m/a.kd", "-newwindow"));
  EXPECT_FALSE(has_option("\"/b/oxu_ikv\" x-newwindow.kd", "-newwindow"));
  EXPECT_FALSE(has_option("\"/b/oxu_ikv\" -newwindows.kd", "-newwindow"));
  EXPECT_FALSE(has_option("\"/b/-newwindow\" a.kd", "-newwindow")) << "a quoted program path";
}

// A later start hands over its file made absolute against its own folder.
TEST(CommandLine, HandOverLineNamesTheFileAbsolutely) {
  struct Case {
    const char *folder, *line, *handed;
  } cases[] = {
      {"/w/models/only", "\"/b/oxu_ikv\" example.kd", "\"/b/oxu_ikv\" \"/w/models/only/example.kd\""},
      {"/w/models/only", "\"/b/oxu_ikv\" ./example.kd", "\"/b/oxu_ikv\" \"/w/models/only/example.kd\""},
      {"/w/models/only", "\"/b/oxu_ikv\" .//./../../up.kd", "\"/b/oxu_ikv\" \"/w/up.kd\""},
      {"/w", "\"/b/oxu_ikv\" ../../../x.kd", "\"/b/oxu_ikv\" \"/x.kd\""},
      {"/", "\"/b/oxu_ikv\" x.kd", "\"/b/oxu_ikv\" \"/x.kd\""},
      {"/w", "\"/b/oxu_ikv\" /abs/x.kd", "\"/b/oxu_ikv\" \"/abs/x.kd\""},
      {"/w", "\"/b/oxu_ikv\" \"a b.kd\" -showconsole", "\"/b/oxu_ikv\" \"/w/a b.kd\""},
      {"/w", "\"/b/oxu_ikv\" -dev site-development.kd", "\"/b/oxu_ikv\" \"/w/site-development.kd\""},
      {"/w", "\"/b/oxu_ikv\" -x.kd", "\"/b/oxu_ikv\" \"/w/-x.kd\""},
      {"/w", "\"/b/oxu_ikv\" sub/../y.kd", "\"/b/oxu_ikv\" \"/w/sub/../y.kd\""},
      {"/w", "\"/b/oxu_ikv\"", "\"/b/oxu_ikv\""},
      {"/w", "/b/oxu_ikv", "\"/b/oxu_ikv\""},
      {"", "\"/b/oxu_ikv\" rel.kd", "\"/b/oxu_ikv\" \"rel.kd\""},
  };
  for (const Case& c : cases) {
    const std::string handed = hand_over_line(c.line, c.folder);
    EXPECT_EQ(handed, c.handed) << c.folder << " | " << c.line;
    // What the running player takes from it.
    EXPECT_EQ(forwarded_file(handed), build_kit_arguments(c.handed, "\"q\"").file) << c.line;
  }
}

TEST(CommandLine, ProgramPathAndJoin) {
  EXPECT_EQ(quoted_program_path("\"/nonexistent dir/x\" a"), "\"/nonexistent dir/x\"");
  EXPECT_EQ(quoted_program_path("/nonexistent/y\tb"), "\"/nonexistent/y\"");
  char a0[] = "/usr/bin/oxu_ikv", a1[] = "/m/a b.kd", a2[] = "-newwindow";
  char* argv[] = {a0, a1, a2};
  EXPECT_EQ(join_command_line(3, argv), "\"/usr/bin/oxu_ikv\" \"/m/a b.kd\" -newwindow");
}

TEST_F(PlayerNet, OpenedFilesGoToTheirValueByTheirEndingInAnyCase) {
  struct Route {
    const char* file;
    const char* value;
  } routes[] = {
      {"C:\\Models\\Site.KD", "Application.filename"}, {"D:\\a b\\tour.KDV", "Application._kdv_file"},
      {"/j/Run.AKD", "Application.akd_file"},          {"/j/notes.txt", "Application.filename"},
      {"kd", "Application.filename"},
  };
  for (const Route& r : routes) {
    seti("Application.activate", 0);
    std::string f = r.file;
    OpenCommandLineFile(f);
    EXPECT_EQ(f, r.file) << "the name is kept as given";
    EXPECT_EQ(gets(r.value), r.file);
    EXPECT_EQ(geti("Application.activate"), 1);
  }
}

}  // namespace
