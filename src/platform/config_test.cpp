/*
 * Checks how volarix.cfg is parsed, reported and found. Most tests hand text straight to
 * parseMachineConfig with an invented base folder, often as a table of cases whose text is
 * streamed into the assertion so that a failure shows its row. The last two go through
 * loadMachineConfig with real files in a temporary folder. The working directory and the
 * environment belong to the whole process, so a test that changes them keeps the old values first
 * and puts them back at its end for the tests after it.
 */
#include "platform/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "support/test_support.h"

using namespace vx;
using namespace vxtest;

TEST(MachineConfigFile, ReadsEverySetting) {
  // Between them the lines cover a comment after a value, one CRLF end, names in either case, and
  // blanks or none around "=".
  const std::string text =
      "# the PC of the study\n"
      "A: = disks/games1.img      # a diskette image\r\n"
      "b:=/dev/fd0\n"
      "  D:   =   /home/me/catalogues  \n"
      "\n"
      "printer = | lpr -o raw\n"
      "Sound = OFF\n"
      "display = mono\n"
      "dos = 1\n";
  MachineConfig c;
  ConfigError e;
  ASSERT_TRUE(parseMachineConfig(text, "/base/dir", c, e)) << describe(e);
  // Counted before the lookups, because operator[] adds an entry for a letter that is missing.
  EXPECT_EQ(c.drives.size(), 3u);
  EXPECT_EQ(c.drives['A'], "/base/dir/disks/games1.img");
  EXPECT_EQ(c.drives['B'], "/dev/fd0");
  EXPECT_EQ(c.drives['D'], "/home/me/catalogues");
  EXPECT_EQ(c.printer_command, "lpr -o raw");
  // A printer command empties the default file name, so just one of the two is left.
  EXPECT_EQ(c.printer_file, "");
  EXPECT_FALSE(c.sound);
  EXPECT_TRUE(c.mono);
  EXPECT_EQ(c.dos, 1);
  EXPECT_EQ(c.current_drive, 'C');

  // The bare letter and the lower-case one mean the same drive. The same c serves every round,
  // which works because a good parse replaces it whole.
  for (const char* current : {"current = e:\n", "CURRENT=E\n", "current = E:  # the work disk\n"}) {
    ASSERT_TRUE(parseMachineConfig(current, "/base", c, e)) << current;
    EXPECT_EQ(c.current_drive, 'E') << current;
  }

  // C: given elsewhere: the start folder, still the current drive, takes the
  // first letter after C: that no line gives; a current line decides alone.
  struct Case {
    const char* text;
    char current;
  } cases[] = {
      {"C: = /hd\n", 'D'},
      {"C: = /hd\nD: = /x\nF: = /y\nE: = /z\n", 'G'},
      {"D: = /x\n", 'C'},
      {"C: = /hd\ncurrent = C:\n", 'C'},
      {"current = E:\nC: = /hd\n", 'E'},
  };
  // In the second row C: to F: are taken, in mixed order, which leaves G:; in the third C: itself
  // is free, so nothing moves. The last two rows name the letter, mapped or not, and no search
  // takes place.
  for (const Case& k : cases) {
    ASSERT_TRUE(parseMachineConfig(k.text, "/base", c, e)) << k.text;
    EXPECT_EQ(c.current_drive, k.current) << k.text;
  }

  ASSERT_TRUE(parseMachineConfig("printer = out/../print.prn\ndisplay = color\ndos=2\n",
                                 "/base", c, e));
  EXPECT_EQ(c.printer_file, "/base/print.prn");
  EXPECT_EQ(c.printer_command, "");
  EXPECT_FALSE(c.mono);
  EXPECT_EQ(c.dos, 2);
}

TEST(MachineConfigFile, PaceInSeconds) {
  // The empty text shows the default of 1500. "0.0625" keeps three decimals, 062, and so gives 62
  // without rounding; 60 itself is still allowed.
  const std::pair<const char*, int> cases[] = {
      {"", 1500}, {"pace = 0\n", 0}, {"pace = 1.5\n", 1500}, {"pace=2\n", 2000},
      {"pace = .25\n", 250}, {"pace = 0.0625\n", 62}, {"pace = 60\n", 60000},
  };
  for (const auto& [text, ms] : cases) {
    MachineConfig c;
    ConfigError e;
    ASSERT_TRUE(parseMachineConfig(text, "/b", c, e)) << text << describe(e);
    EXPECT_EQ(c.pace_ms, ms) << text;
  }
}

TEST(MachineConfigFile, DefaultsWhenEmpty) {
  MachineConfig c;
  ConfigError e;
  // Values left from before, different from the defaults: a parse must replace them, not merge
  // with them.
  c.dos = 1;
  c.drives['Z'] = "/old";
  ASSERT_TRUE(parseMachineConfig("# nothing\n\n", "/base", c, e));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_TRUE(c.drives.empty());
  EXPECT_EQ(c.current_dir, cwd);
  EXPECT_EQ(c.current_drive, 'C');
  EXPECT_EQ(c.printer_file, std::string(cwd) + "/PRINTER.PRN");
  EXPECT_TRUE(c.sound);
  EXPECT_FALSE(c.mono);
  EXPECT_EQ(c.dos, 2);
}

// NO_COLOR (set and not empty) starts the PC as "display = mono" would; a
// display line of the file still decides, and an empty NO_COLOR is none.
TEST(MachineConfigFile, NoColorStartsTheMonochromeAdapter) {
  struct Case {
    const char* no_color;  // nullptr: not set
    const char* text;
    bool mono;
  };
  const Case cases[] = {
      {nullptr, "", false},          {"1", "", true},
      {"", "", false},               {"yes", "dos = 1\n", true},
      {"1", "display = colour\n", false}, {nullptr, "display = mono\n", true},
  };
  const char* before = std::getenv("NO_COLOR");
  // Copied because setenv and unsetenv may invalidate what getenv returned; afterwards before
  // serves only to tell whether the variable was set.
  const std::string kept = before ? before : "";
  for (const Case& c : cases) {
    if (c.no_color)
      setenv("NO_COLOR", c.no_color, 1);
    else
      unsetenv("NO_COLOR");
    MachineConfig config;
    ConfigError e;
    ASSERT_TRUE(parseMachineConfig(c.text, "/base", config, e)) << e.message;
    EXPECT_EQ(config.mono, c.mono) << (c.no_color ? c.no_color : "(unset)") << " " << c.text;
  }
  if (before)
    setenv("NO_COLOR", kept.c_str(), 1);
  else
    unsetenv("NO_COLOR");
}

TEST(MachineConfigFile, BadLinesNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* words;  // part of the message
  } cases[] = {
      {"sound = on\ncolour = 7\n", 2, "unknown setting \"colour\""},
      {"\n\n\nsound = loud\n", 4, "sound must be on, off or wav:FILE"},
      {"sound = wav:\n", 1, "sound = wav: needs a file name"},
      {"display = green\n", 1, "display must be colour or mono"},
      {"dos = 3\n", 1, "dos must be 1 or 2"},
      {"current = CD:\n", 1, "current must be a drive letter"},
      {"current = 3:\n", 1, "current must be a drive letter"},
      {"current =\n", 1, "current must be a drive letter"},
      {"# ok\nAB: = x\n", 2, "not a drive letter"},
      {"1: = x\n", 1, "not a drive letter"},
      {"A: =\n", 1, "drive A: needs"},
      {"A: = one.img\nB: = two.img\n\na: = three.img  # A: again\n", 4,
       "drive A: is named twice (first on line 1)"},
      {"printer = |\n", 1, "printer command missing"},
      {"printer =   # nothing\n", 1, "printer needs"},
      {"just words\n", 1, "expected \"name = value\""},
      {"= 3\n", 1, "name is missing"},
      {"pace = slow\n", 1, "pace must be a number of seconds from 0 to 60"},
      {"pace = -1\n", 1, "pace must be"},
      {"pace = 60.5\n", 1, "pace must be"},
      {"pace = 1.2.3\n", 1, "pace must be"},
      {"pace =\n", 1, "pace must be"},
  };
  for (const auto& c : cases) {
    MachineConfig out;
    // 1 differs from the default of 2, so the last check would notice defaults written by a failed
    // parse as well as values from the text.
    out.dos = 1;
    ConfigError e;
    EXPECT_FALSE(parseMachineConfig(c.text, "/b", out, e)) << c.text;
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_NE(e.message.find(c.words), std::string::npos) << e.message;
    EXPECT_EQ(describe(e).rfind("volarix.cfg line " + std::to_string(c.line) + ": ", 0), 0u);
    EXPECT_EQ(out.dos, 1) << "a failed parse leaves the result alone";
  }
}

// The search order: the current directory, then $XDG_CONFIG_HOME/volarix,
// then ~/.config/volarix; relative paths from the file's own folder.
TEST(MachineConfigFile, LoadSearchesTheUsualPlaces) {
  std::string root = makeTempDir();
  std::string work = root + "/work", xdg = root + "/xdg", home = root + "/home";
  for (const auto& d : {work, xdg + "/volarix", home + "/.config/volarix"})
    std::filesystem::create_directories(d);
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  std::string old_home = getenv("HOME") ? getenv("HOME") : "";
  const char* old_xdg_env = getenv("XDG_CONFIG_HOME");
  std::string old_xdg = old_xdg_env ? old_xdg_env : "";
  ASSERT_EQ(chdir(work.c_str()), 0);
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");

  MachineConfig c;
  ConfigError e;
  ASSERT_TRUE(loadMachineConfig(c, e));
  EXPECT_TRUE(c.drives.empty());
  EXPECT_EQ(c.printer_file, work + "/PRINTER.PRN");

  writeHostFile(home + "/.config/volarix/volarix.cfg", "A: = home.img\n");
  ASSERT_TRUE(loadMachineConfig(c, e));
  EXPECT_EQ(c.drives['A'], home + "/.config/volarix/home.img");

  // The file under HOME is still there, so this also shows that XDG_CONFIG_HOME goes first.
  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  writeHostFile(xdg + "/volarix/volarix.cfg", "A: = xdg.img\n");
  ASSERT_TRUE(loadMachineConfig(c, e));
  EXPECT_EQ(c.drives['A'], xdg + "/volarix/xdg.img");
  // A bad line in a file found elsewhere is reported with that file's path.
  writeHostFile(xdg + "/volarix/volarix.cfg", "sound = loud\n");
  EXPECT_FALSE(loadMachineConfig(c, e));
  EXPECT_EQ(describe(e), xdg + "/volarix/volarix.cfg line 1: sound must be on, off or wav:FILE, not \"loud\"");
  // Good again, so the failure that follows can only come from the working directory's file, which
  // is not passed over for this one.
  writeHostFile(xdg + "/volarix/volarix.cfg", "A: = xdg.img\n");

  writeHostFile(work + "/volarix.cfg", "A: = here.img\ndos = 9\n");
  EXPECT_FALSE(loadMachineConfig(c, e));
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(describe(e), "volarix.cfg line 2: dos must be 1 or 2, not \"9\"");
  writeHostFile(work + "/volarix.cfg", "A: = here.img\n");
  ASSERT_TRUE(loadMachineConfig(c, e));
  EXPECT_EQ(c.drives['A'], work + "/here.img");
  EXPECT_EQ(c.current_dir, work);

  ASSERT_EQ(chdir(old_cwd), 0);
  setenv("HOME", old_home.c_str(), 1);
  if (old_xdg_env)
    setenv("XDG_CONFIG_HOME", old_xdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// A volarix.cfg that is no settings file (a folder, a FIFO, a link to a
// device or to nothing) is reported, never passed over in silence and never
// waited on; one that is some other file has its bad line named without its
// text shown.
TEST(MachineConfigFile, ASettingsFileThatIsNoneIsReported) {
  const std::string work = makeTempDir();
  writeHostFile(work + "/secret", "root:$6$s3cr3t:19000:0:99999:7:::\n");
  // Each make is a shell command run in work. A plain open of the FIFO would wait for a writer and
  // /dev/zero has no end, so neither row could finish without a check of the kind of file. The
  // link to secret ends at a regular file and gets as far as the parser.
  const struct {
    std::string make;
    std::string message;
  } cases[] = {
      {"mkdir volarix.cfg", "volarix.cfg: is a folder, not a settings file"},
      {"mkfifo volarix.cfg", "volarix.cfg: is a FIFO, not a settings file"},
      {"ln -s /dev/zero volarix.cfg", "volarix.cfg: is a link to a device, not a settings file"},
      {"ln -s nowhere volarix.cfg", "volarix.cfg: is a link to nothing"},
      {"ln -s secret volarix.cfg", "volarix.cfg line 1: expected \"name = value\""},
  };
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(work.c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.make);
    ASSERT_EQ(std::system(c.make.c_str()), 0);
    MachineConfig config;
    ConfigError e;
    EXPECT_FALSE(loadMachineConfig(config, e));
    // The whole message is compared, so any text of the linked file in it would fail the last row.
    EXPECT_EQ(describe(e), c.message);
    // Removes the link itself and not its target, so secret is still there for the last row, and
    // frees the name for the next command.
    ASSERT_EQ(std::system("rm -rf volarix.cfg"), 0);
  }
  ASSERT_EQ(chdir(old_cwd), 0);
}
