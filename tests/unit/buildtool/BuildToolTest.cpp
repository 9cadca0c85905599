// The build's own checks: a vendor's configuration is validated and the build
// data comes out enciphered in the form the program decodes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/AES.h"
#include "common/TextHelpers.h"

namespace ws {
namespace {

namespace fs = std::filesystem;

// `status` is the tool's exit code, or -1 when the pipe could not be opened or the tool did not
// exit normally. `output` holds stdout and stderr together.
struct ToolRun {
  int status;
  std::string output;
};

ToolRun runTool(const std::string& args) {
  // `2>&1` sends stderr into the pipe, so the tool's error messages reach `output`.
  const std::string cmd = std::string(BUILDTOOL_PATH) + " " + args + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  ToolRun run{-1, {}};
  if (!pipe) return run;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe)) run.output += buffer.data();
  const int status = pclose(pipe);
  // `WEXITSTATUS` is only meaningful after a normal exit; a tool killed by a signal reports -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class BuildTool : public ::testing::Test {
protected:
  void SetUp() override {
    // The random seed plus the test name gives each test its own folder, so files never mix
    // between tests. `TearDown` removes the folder.
    dir_ = fs::temp_directory_path() / ("buildtool-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    // Binary mode keeps `\n` and `\r\n` exactly as written. The temporary stream closes at the end
    // of the statement, which flushes the file before the tool reads it.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(BuildTool, ConfigurationChecks) {
  // `says` is a fragment the output must contain; an empty fragment matches any output.
  struct Case { const char* text; int status; const char* says; };
  const Case cases[] = {
      {"{\"SoftId\":\"a\",\"XPSupported\":false}", 0, ""},
      {"{\"SoftId\":\"a\",\"XPSupported\":\"\",\"Colour\":\"red\"}", 0, "warning: unknown key \"Colour\""},
      {"{\"SoftId\":\"a\",", 1, "not JSON"},
      {"[1,2]", 1, "not a JSON object"},
      {"{\"SoftId\":\"a\",\"XPSupported\":false,\"Nested\":{\"x\":1}}", 1, "not a flat object"},
      {"{\"XPSupported\":false}", 1, "no \"SoftId\" key"},
      {"{\"SoftId\":\"a\"}", 1, "no \"XPSupported\" key"},
      {"{\"SoftId\":\"a\\\\b\",\"XPSupported\":false}", 1, "\"SoftId\" must be 1 to 64 letters"},
      {"{\"SoftId\":\"a\",\"XPSupported\":false,\"ProgramDirName\":\"C:\\\\Windows\"}", 1,
       "\"ProgramDirName\" must name a file or folder inside"},
      {"{\"SoftId\":\"a\",\"XPSupported\":false,\"AllowDowngrade\":\"false\"}", 1,
       "\"AllowDowngrade\" is not true or false"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A separate numbered file per case, so each failure message can be matched to its own path.
    const std::string file = write("config" + std::to_string(n++) + ".json", c.text);
    const ToolRun run = runTool("check-config " + file);
    EXPECT_EQ(run.status, c.status) << c.text << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    if (c.status != 0) {
      // Checked only for failures: the message must include the path of the file that was
      // rejected.
      EXPECT_NE(run.output.find(file), std::string::npos) << "the message names the file";
    }
  }
}

TEST_F(BuildTool, AllowDowngradeIsAKnownKey) {
  // `AllowDowngrade` as a real boolean passes and gives no warning, unlike the quoted `"false"`
  // case above.
  const ToolRun run = runTool("check-config " + write("c.json", "{\"SoftId\":\"a\",\"XPSupported\":false,\"AllowDowngrade\":true}"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
}

TEST_F(BuildTool, TextTablesCompleteAgainstTheFirst) {
  // The reference table. Each tested table must supply exactly its section keys, with no
  // duplicates, empty texts or unclosed sections.
  const std::string reference = write("zh.lang", "[FrmA]\nbtnOKText=\u786E\u5B9A\nimgHint=x\n[End]\n[TranMsg]\nMsgA=a\n[End]\n");
  struct Case { const char* text; int status; const char* says; };
  const Case cases[] = {
      {"[FrmA]\r\nbtnOKText=OK\r\nimgHint=y\r\nbtnOKLeft=-12\r\n[End]\r\n[TranMsg]\r\nMsgA=b=c\r\n[End]", 0, ""},
      {"[FrmA]\nbtnOKText=OK\n[End]\n[TranMsg]\nMsgA=b\n[End]\n", 1, "no text for [FrmA] imgHint"},
      {"[FrmA]\nbtnOKText=OK\nimgHint=y\nlblXText=z\n[End]\n[TranMsg]\nMsgA=b\n[End]\n", 1,
       "[FrmA] lblXText is not a text of the program"},
      {"[FrmA]\nbtnOKText=\nimgHint=y\n[End]\n[TranMsg]\nMsgA=b\n[End]\n", 1, "btnOKText has an empty text"},
      {"[FrmA]\nbtnOKText=OK\nimgHint=y\nbtnOKWidt=wide\n[End]\n[TranMsg]\nMsgA=b\n[End]\n", 1,
       "btnOKWidt needs a number"},
      {"[FrmA]\nbtnOKText=OK\nimgHint=y\n[TranMsg]\nMsgA=b\n[End]\n", 1, "section [FrmA] is not closed"},
      {"[FrmA]\nbtnOKText=OK\nimgHint=y\nimgHint=z\n[End]\n[TranMsg]\nMsgA=b\n[End]\n", 1, "imgHint is given twice"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string table = write("en" + std::to_string(n++) + ".lang", c.text);
    const ToolRun run = runTool("check-texts " + reference + " " + table);
    EXPECT_EQ(run.status, c.status) << c.text << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // Also runs the check on the program's own shipped tables, which must pass.
  EXPECT_EQ(runTool("check-texts " + std::string(WS_LANG_DIR) + "/zh.lang " + WS_LANG_DIR + "/en.lang").status, 0)
      << "the program's own tables";
}

TEST_F(BuildTool, BuildDataIsEnciphered) {
  const std::string header = (dir_ / "BuildData.h").string();
  // The name and values are passed as `name=value` arguments; the header is written into the test
  // folder.
  ASSERT_EQ(runTool("builddata " + header + " kToken=tok-1 kName=velmora_win").status, 0);
  std::ifstream in(header);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("tok-1"), std::string::npos) << "plain text must not appear";
  const auto at = text.find("kToken[] = L\"");
  ASSERT_NE(at, std::string::npos);
  // 13 skips the text `kToken[] = L"`. The 40 hex digits are an 8-digit length field plus one
  // 16-byte block, enough for `"tok-1"`.
  const std::string hex = text.substr(at + 13, 40);
  EXPECT_EQ(decodeConstant(asciiToWide(hex)), L"tok-1");
}

}  // namespace
}  // namespace ws
