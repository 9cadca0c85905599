// The transport contract, shared by the native and the Windows test programs.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HttpContract.h"
#include "common/Sha256.h"
#include "common/TextHelpers.h"
#include "webapi/HttpUtils.h"
#include "webapi/RegistrationAPI.h"

namespace ws::testing {
namespace {

// Connect and read limits of 5000 ms each; the overall limit keeps the struct's default.
constexpr THttpTimeouts kTestTimeouts{5000, 5000};

// Records what a transport hands to a sink: how often it began and ended, the total it announced,
// and the body put together.
class TCollectingSink final : public IHttpSink {
public:
  void onBegin(std::int64_t t) override {
    ++begins;
    total = t;
  }
  void onData(const std::uint8_t* data, std::size_t size) override {
    body.append(reinterpret_cast<const char*>(data), size);
  }
  void onEnd() override { ++ends; }
  int begins = 0, ends = 0;
  // -2 means onBegin never ran. Transports announce -1 for an unknown length and 0 for an empty
  // body, as BodiesOfEveryFraming expects.
  std::int64_t total = -2;
  std::string body;
};

// Generated bodies repeat the bytes 0 to 250, so byte i must equal i % 251; byte 251 is 0 again.
// An empty body passes.
bool isPattern(const std::string& body) {
  for (std::size_t i = 0; i < body.size(); ++i)
    if (static_cast<unsigned char>(body[i]) != i % 251) return false;
  return true;
}

using Clock = std::chrono::steady_clock;
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class Transport : public HttpContract {
protected:
  // Every fetch uses the fixture's one sink, so its body and counters accumulate over all the
  // fetches of a test.
  THttpResult fetch(const std::wstring& path, THttpTimeouts timeouts = kTestTimeouts) {
    return platform().transport->get(THttpRequest{platform().base + path, L"", timeouts}, sink);
  }
  bool request(const std::wstring& path, std::wstring& text) {
    THttpServices services;
    services.transport = platform().transport;
    services.timeouts = kTestTimeouts;
    // Seeded so that a test can see whether httpRequest overwrote the text on failure.
    text = L"not touched";
    return httpRequest(services, platform().base + path, L"", kHttpMethodGet, text);
  }
  TCollectingSink sink;
};

TEST_F(Transport, Utf8BodyWithChineseText) {
  std::wstring text;
  ASSERT_TRUE(request(L"/utf8", text));
  // The UTF-8 body must come out as the same characters in the wide string, not as bytes widened
  // one by one.
  EXPECT_EQ(text, L"{\"code\":0,\"msg\":\"\u5B89\u88C5\u6210\u529F\uFF0C\u6B22\u8FCE\u4F7F\u7528\uFF01\"}");
}

TEST_F(Transport, ErrorStatusFailsWithEmptyText) {
  // A 302 counts as a failing status here like 404 and 500, and httpRequest empties the text
  // rather than leaving the seed.
  for (const wchar_t* path : {L"/status/404", L"/status/500", L"/status/302"}) {
    std::wstring text;
    EXPECT_FALSE(request(path, text)) << path;
    EXPECT_EQ(text, L"") << path;
  }
  // The raw transport still reports the status it got, while handing no body to the sink.
  EXPECT_EQ(fetch(L"/status/404").status, 404);
  EXPECT_EQ(sink.body, "");
}

TEST_F(Transport, RedirectChainsAreFollowed) {
  // Each redirect status must be followed through every hop of /chain/3 to the final body.
  for (const wchar_t* status : {L"301", L"302", L"303", L"307", L"308"}) {
    TCollectingSink chain;
    const THttpResult r =
        platform().transport->get(THttpRequest{platform().base + L"/chain/3?status=" + status, L"", kTestTimeouts}, chain);
    EXPECT_TRUE(r.succeeded()) << status << " " << r.error;
    EXPECT_EQ(chain.body, "chain end") << status;
  }
}

TEST_F(Transport, LocationFormsAreResolved) {
  const std::wstring port = platform().base.substr(platform().base.rfind(L':') + 1);
  const std::wstring locations[] = {
      platform().base + L"/chain/0",          // absolute address
      L"//127.0.0.1:" + port + L"/chain/0",   // same scheme
      L"/chain/0",                            // absolute path
      L"chain/1",                             // relative to /redirect
      L"./x/../chain/0",                      // dot segments
  };
  for (const auto& location : locations) {
    TCollectingSink one;
    const std::wstring path = L"/redirect?status=302&to=" + location;
    EXPECT_TRUE(platform().transport->get(THttpRequest{platform().base + path, L"", kTestTimeouts}, one).succeeded())
        << wideToUtf8(location);
    EXPECT_EQ(one.body, "chain end") << wideToUtf8(location);
  }
}

// /loop never stops redirecting. The transport must give up by itself, and the result is not even
// completed.
TEST_F(Transport, EndlessRedirectsFail) {
  const THttpResult r = fetch(L"/loop");
  EXPECT_FALSE(r.completed);
  EXPECT_FALSE(r.succeeded());
}

// Nothing listens on closedPort, so the refusal must come back well within the 5000 ms connect
// limit.
TEST_F(Transport, RefusedConnectionFailsAtOnce) {
  const auto start = Clock::now();
  TCollectingSink none;
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(platform().closedPort) + L"/utf8";
  const THttpResult r = platform().transport->get(THttpRequest{url, L"", {5000, 5000}}, none);
  EXPECT_FALSE(r.completed);
  EXPECT_LT(msSince(start), 4000);
}

TEST_F(Transport, StalledServerFailsWithinReadTimeout) {
  // One path stalls in the middle of a body and the other before the head. With a 500 ms read
  // limit, each must fail, and within 8000 ms.
  for (const wchar_t* path : {L"/gen/1000000?stall=1000", L"/stall-head"}) {
    const auto start = Clock::now();
    TCollectingSink partial;
    const THttpResult r =
        platform().transport->get(THttpRequest{platform().base + path, L"", {5000, 500}}, partial);
    EXPECT_FALSE(r.completed) << wideToUtf8(path);
    EXPECT_LT(msSince(start), 8000) << wideToUtf8(path);
  }
}

TEST_F(Transport, BodiesOfEveryFraming) {
  struct Case { const wchar_t* path; std::int64_t total; };
  // A Content-Length body announces its size, chunked and close-delimited ones announce -1, and
  // the empty body announces 0. Each must arrive whole and in pattern, with exactly one begin and
  // one end.
  const Case cases[] = {
      {L"/gen/300000", 300000},
      {L"/gen/300000?mode=chunked&chunk=7", -1},
      {L"/gen/300000?mode=chunked", -1},
      {L"/gen/300000?mode=close", -1},
      {L"/gen/0", 0},
  };
  for (const auto& c : cases) {
    TCollectingSink s;
    const THttpResult r = platform().transport->get(THttpRequest{platform().base + c.path, L"", kTestTimeouts}, s);
    EXPECT_TRUE(r.succeeded()) << wideToUtf8(c.path) << " " << r.error;
    EXPECT_EQ(s.total, c.total) << wideToUtf8(c.path);
    EXPECT_EQ(s.body.size(), c.path == std::wstring(L"/gen/0") ? 0u : 300000u) << wideToUtf8(c.path);
    EXPECT_TRUE(isPattern(s.body)) << wideToUtf8(c.path);
    EXPECT_EQ(s.begins, 1);
    EXPECT_EQ(s.ends, 1);
  }
}

TEST_F(Transport, BodyCutShortFails) {
  std::vector<const wchar_t*> paths = {L"/gen/300000?broken=1000"};
  // A platform whose transport cannot tell a cut chunked body from a finished one leaves that case
  // out.
  if (platform().detectsCutChunkedBody) paths.push_back(L"/gen/300000?mode=chunked&broken=1000");
  for (const wchar_t* path : paths) {
    TCollectingSink s;
    const THttpResult r = platform().transport->get(THttpRequest{platform().base + path, L"", kTestTimeouts}, s);
    EXPECT_FALSE(r.completed) << wideToUtf8(path);
    // Even a failed body must pair every onBegin with an onEnd, or have neither.
    EXPECT_EQ(s.ends, s.begins);
  }
}

// Query text is escaped only where it is not valid in a request target: spaces, tabs, #, non-ASCII
// characters as their UTF-8 bytes, and any % that does not start a valid escape. An existing "%41"
// stays as it is.
TEST_F(Transport, RequestTargetIsMadeSafeOnlyWhereNeeded) {
  struct Case { std::wstring query; std::string wire; };
  const Case cases[] = {
      {L"soft_id=1&source=2", "soft_id=1&source=2"},
      {L"a=x y", "a=x%20y"},
      {L"a=\u4E2D", "a=%E4%B8%AD"},
      {L"a=1#2", "a=1%232"},
      {L"a=50%", "a=50%25"},
      {L"a=%zz", "a=%25zz"},
      {L"a=%41", "a=%41"},
      {L"a=\t", "a=%09"},
      {L"kid=", "kid="},
  };
  for (const auto& c : cases) {
    std::wstring text;
    ASSERT_TRUE(request(L"/echo?" + c.query, text)) << c.wire;
    // /echo answers with JSON holding the request target and the Accept header the server
    // received.
    const auto echo = nlohmann::json::parse(wideToUtf8(text));
    EXPECT_EQ(echo["target"], "/echo?" + c.wire);
  }
}

TEST_F(Transport, AcceptHeaderOfRequests) {
  std::wstring text;
  ASSERT_TRUE(request(L"/echo", text));
  EXPECT_EQ(nlohmann::json::parse(wideToUtf8(text))["accept"], "application/json");
}

// --- Answers an API client must survive --------------------------------------

class HostileAnswer : public HttpContract {
protected:
  // The default limits add a 30000 ms overall deadline to the 5000 ms connect and read limits. why
  // receives the kind of failure, and every request carries the same query.
  bool request(const std::wstring& path, std::wstring& text, THttpFailure& why,
               THttpTimeouts timeouts = {5000, 5000, 30000}) {
    THttpServices services;
    services.transport = platform().transport;
    services.timeouts = timeouts;
    return httpRequest(services, platform().base + path, L"soft_id=1&source=2", kHttpMethodGet, text, &why);
  }
};

// 20,000 nested arrays in "data" overflowed setup.exe's stack when the answer
// was copied (200,000 overflow this test program's); anything past the bound
// is refused before it is built.
TEST_F(HostileAnswer, DeepNestingIsRefusedWithoutBuildingIt) {
  // 32 levels are already refused, while 31 pass the depth check and reach NoData, so the bound
  // lies between them. getJsonObject succeeds exactly when readSoftDownAnswer does not report
  // TooDeep.
  struct Case { int levels; TAnswerCheck check; };
  const Case cases[] = {{200000, TAnswerCheck::TooDeep}, {20000, TAnswerCheck::TooDeep}, {32, TAnswerCheck::TooDeep},
                        {31, TAnswerCheck::NoData}};
  for (const auto& c : cases) {
    std::wstring text;
    THttpFailure why = THttpFailure::Failed;
    // The transfer itself must succeed: depth is judged only when the answer is read.
    ASSERT_TRUE(request(L"/hostile/deep/" + std::to_wstring(c.levels) + L"/api/config/soft_down?", text, why));
    TSoftDownInfo info;
    EXPECT_EQ(TAPI::readSoftDownAnswer(text, info), c.check) << c.levels << " levels in data";
    nlohmann::json data;
    std::int64_t code = 0;
    EXPECT_EQ(TAPI::getJsonObject(text, data, code), c.check != TAnswerCheck::TooDeep) << c.levels;
  }
}

TEST_F(HostileAnswer, AnswerLongerThanTheCapFails) {
  // The cap is inclusive. Exactly kMaxAnswerBytes passes, and one byte more fails as TooLong
  // whether the answer is sent with a length or chunked; a 50000000-byte generated body fails the
  // same way.
  const std::wstring cap = std::to_wstring(kMaxAnswerBytes), over = std::to_wstring(kMaxAnswerBytes + 1);
  struct Case { std::wstring path; bool ok; };
  const Case cases[] = {
      {L"/hostile/long/" + cap + L"/x?", true},
      {L"/hostile/long/" + over + L"/x?", false},
      {L"/hostile/long/" + over + L"/x?mode=chunked&", false},
      {L"/gen/50000000?", false},
  };
  for (const auto& c : cases) {
    std::wstring text;
    THttpFailure why = THttpFailure::None;
    EXPECT_EQ(request(c.path, text, why), c.ok) << wideToUtf8(c.path);
    EXPECT_EQ(why, c.ok ? THttpFailure::None : THttpFailure::TooLong) << wideToUtf8(c.path);
    // A refused answer leaves the text empty, and an accepted one holds kMaxAnswerBytes
    // characters.
    EXPECT_EQ(text.size(), c.ok ? kMaxAnswerBytes : 0u) << wideToUtf8(c.path);
  }
}

// One byte at a time, each well within the read time-out: only the overall
// deadline ends it.
TEST_F(HostileAnswer, SlowDripEndsAtTheDeadline) {
  // One case drips the body and the other the head. The read limit is 2000 ms and the overall
  // limit 2500 ms, so the failure must be TooSlow, arriving between 2400 and 4500 ms.
  for (const wchar_t* kind : {L"drip", L"driphead"}) {
    std::wstring text;
    THttpFailure why = THttpFailure::None;
    const auto start = Clock::now();
    EXPECT_FALSE(request(std::wstring(L"/hostile/") + kind + L"/300/x?", text, why, {5000, 2000, 2500}))
        << wideToUtf8(kind);
    const long long took = msSince(start);
    EXPECT_EQ(why, THttpFailure::TooSlow) << wideToUtf8(kind);
    EXPECT_GE(took, 2400) << wideToUtf8(kind);
    EXPECT_LT(took, 4500) << wideToUtf8(kind);
  }
}

// --- The download into a file ------------------------------------------------

class Download : public HttpContract {
protected:
  // Every test downloads to the same temp path, which TearDown deletes. The callbacks record
  // announced totals, progress, pauses and notes for the checks.
  void SetUp() override {
    path = platform().tempFolder + L"contract_download.zip";
    downloader = std::make_unique<THttpDownloader>(platform().transport, *platform().files);
    downloader->timeouts = kTestTimeouts;
    downloader->OnWorkBegin = [this](std::int64_t total) { begun.push_back(total); };
    // Progress must rise strictly: a count equal to or below the last one clears monotonic.
    downloader->OnWork = [this](std::int64_t count) {
      if (count <= last) monotonic = false;
      last = count;
      ++works;
    };
    downloader->OnWorkEnd = [this] { ++ends; };
    downloader->OnPause = [this](unsigned ms) { pauses.push_back(ms); };
    downloader->OnNote = [this](const std::wstring& line) { notes.push_back(line); };
  }
  // A target of its own for each test: the server counts the answers to it.
  std::wstring gen(std::int64_t size, const std::wstring& options) {
    // gen(3000000, L"cut=1000000") gives base + "/gen/3000000?id=" + the running test's name +
    // "&cut=1000000".
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return platform().base + L"/gen/" + std::to_wstring(size) + L"?id=" + utf8ToWide(test->name()) + L"&" + options;
  }
  bool fileIsPattern(std::int64_t size) {
    std::int64_t offset = 0;
    bool same = true;
    const bool read = platform().readFile(path, [&](const std::string& block) {
      // offset counts every byte read, so a file with the right content but the wrong length still
      // fails.
      for (char c : block) same = same && static_cast<unsigned char>(c) == offset++ % 251;
    });
    return read && same && offset == size;
  }
  std::vector<unsigned> pauses;
  std::vector<std::wstring> notes;
  void TearDown() override {
    // The file is deleted before the platform, and with it the file store, is released.
    platform().files->deleteFile(path);
    HttpContract::TearDown();
  }
  // Puts a 5000000-byte file of 'x' at the path, so a test can see that a failure removes it and a
  // success replaces it.
  void writeOldFile() {
    auto old = platform().files->createForWrite(path);
    ASSERT_TRUE(old);
    const std::string text(5000000, 'x');
    old->write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    old->close();
  }
  std::wstring path;
  std::unique_ptr<THttpDownloader> downloader;
  std::vector<std::int64_t> begun;
  std::int64_t last = 0;
  long works = 0;
  int ends = 0;
  bool monotonic = true;
};

// Hashes size bytes of the 0 to 250 pattern. The block length, 251 * 4096 = 1028096, is a multiple
// of 251, so every block starts again at byte 0.
std::wstring patternSha256(std::int64_t size) {
  std::string block(251 * 4096, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 251);
  TSha256 hash;
  for (std::int64_t left = size; left > 0;) {
    // The last block is cut to what remains. For 3000000 bytes that is two whole blocks, then
    // 943808 bytes.
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    hash.update(reinterpret_cast<const std::uint8_t*>(block.data()), n);
    left -= static_cast<std::int64_t>(n);
  }
  return toHex(hash.finish());
}

// The package over a bad line: three breaks, each continued where it stopped,
// the progress going on from where it stood.
TEST_F(Download, LargeFileCutThreeTimesComesOutWhole) {
  constexpr std::int64_t k200MiB = 200LL * 1024 * 1024;
  // The server breaks the body at these offsets. Each break is resumed with a range request, so
  // the final answer is 206, the size is announced once, progress never goes back, and no pause is
  // taken.
  const std::int64_t cuts[] = {37LL * 1024 * 1024 + 12345, 101LL * 1024 * 1024 + 1, 173LL * 1024 * 1024 + 7777};
  downloader->ExpectedSha256 = patternSha256(k200MiB);
  const auto start = Clock::now();
  ASSERT_TRUE(downloader->downloadToFile(
      gen(k200MiB, L"cut=" + std::to_wstring(cuts[0]) + L"," + std::to_wstring(cuts[1]) + L"," +
                       std::to_wstring(cuts[2])),
      path));
  std::printf("200 MiB cut three times: %lld ms\n", msSince(start));
  EXPECT_EQ(downloader->responseCode(), 206);
  EXPECT_EQ(begun, std::vector<std::int64_t>{k200MiB});
  EXPECT_EQ(last, k200MiB);
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(pauses.empty());
  ASSERT_EQ(notes.size(), 3u);
  // Each resume note is filled with the offset where its break fell; the first is 37 MiB plus
  // 12345, which is 38809657.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(notes[i], fillPlaceholders(kNoteResume, {std::to_wstring(cuts[i]), L"1"}));
  EXPECT_TRUE(fileIsPattern(k200MiB));
}

TEST_F(Download, ResumeThatCannotContinueStartsOver) {
  struct Case { const wchar_t* options; const wchar_t* note; };
  // Each case breaks the body at 1000000 bytes, and the retry cannot continue it. The whole
  // 3000000 bytes are fetched again with status 200 and a second announced total.
  const Case cases[] = {
      {L"norange=1", kNoteRestartWhole},            // 200 to the range request
      {L"newetag=1", kNoteRestartWhole},            // If-Range no longer matches: the new file whole
      {L"newetag=1&validator=date", kNoteRestartWhole},  // the same by Last-Modified
      {L"newetag=1&ignoreifrange=1", kNoteRestartChanged},  // a part of the new file: asked for whole
  };
  for (const auto& c : cases) {
    begun.clear();
    notes.clear();
    const std::wstring url = gen(3000000, std::wstring(c.options) + L"&cut=1000000");
    ASSERT_TRUE(downloader->downloadToFile(url, path)) << wideToUtf8(c.options);
    EXPECT_EQ(downloader->responseCode(), 200) << wideToUtf8(c.options);
    EXPECT_EQ(begun, (std::vector<std::int64_t>{3000000, 3000000})) << wideToUtf8(c.options);
    ASSERT_EQ(notes.size(), 2u) << wideToUtf8(c.options);
    EXPECT_EQ(notes[1], c.note);
    EXPECT_TRUE(fileIsPattern(3000000)) << wideToUtf8(c.options);
  }
}

TEST_F(Download, ResumeWithoutValidatorKeepsToTheLength) {
  // With neither ETag nor Last-Modified, both breaks are still resumed, judged by the length
  // alone, and the size is announced only once.
  ASSERT_TRUE(downloader->downloadToFile(gen(3000000, L"validator=none&cut=1000000,2000000"), path));
  EXPECT_EQ(begun, std::vector<std::int64_t>{3000000});
  EXPECT_EQ(notes.size(), 2u);
  EXPECT_TRUE(fileIsPattern(3000000));
}

TEST_F(Download, AttemptsThatBringNothingEndItAfterTheStatedPauses) {
  struct Case { const wchar_t* options; std::vector<unsigned> pauses; };
  // Attempts that bring no new byte end the download after four pauses, doubling from 1000 ms. A
  // Content-Range that does not continue the file fails at once, with no pause.
  const Case cases[] = {
      {L"cut=1000000,0,0,0,0,0", {1000, 2000, 4000, 8000}},
      // Starting over never gets past the break: no new bytes either.
      {L"norange=1&cut=1000000,1000000,1000000,1000000,1000000,1000000", {1000, 2000, 4000, 8000}},
      {L"cut=1000000&badrange=1", {}},  // a Content-Range that does not continue the file
  };
  for (const auto& c : cases) {
    pauses.clear();
    // An old file sits at the path each time, to show that the failure removes it.
    writeOldFile();
    EXPECT_FALSE(downloader->downloadToFile(gen(3000000, c.options), path)) << wideToUtf8(c.options);
    EXPECT_EQ(pauses, c.pauses) << wideToUtf8(c.options);
    EXPECT_EQ(downloader->failure(), TDownloadFailure::Transfer) << wideToUtf8(c.options);
    EXPECT_EQ(platform().fileSize(path), -1) << wideToUtf8(c.options);
  }
}

TEST_F(Download, HashIsCheckedAsTheFileIsWritten) {
  struct Case { std::wstring expected; bool ok; };
  const std::wstring right = patternSha256(3000000);
  std::wstring upper = right;
  // Upper-case hex must match as well as lower case, and an empty expectation skips the check.
  for (wchar_t& ch : upper) ch = static_cast<wchar_t>(std::towupper(ch));
  const Case cases[] = {{right, true}, {upper, true}, {L"", true}, {std::wstring(64, L'0'), false}};
  int number = 0;
  for (const auto& c : cases) {
    downloader->ExpectedSha256 = c.expected;
    // All the cases share this test's id, so a different case value keeps each case's URL apart.
    const std::wstring url = gen(3000000, L"case=" + std::to_wstring(++number) + L"&cut=1500000");
    EXPECT_EQ(downloader->downloadToFile(url, path), c.ok) << wideToUtf8(c.expected);
    EXPECT_EQ(downloader->hashMismatch(), !c.ok);
    EXPECT_EQ(platform().fileSize(path), c.ok ? 3000000 : -1);
  }
}

// The size a signature vouches for: a file announced with another length is
// refused before its body, one that runs longer is cut off as soon as it
// passes the size, however the server sends it.
TEST_F(Download, SizeIsCheckedAsTheFileArrives) {
  struct Case { std::int64_t expected; const wchar_t* options; bool ok; std::int64_t mostReceived; };
  const Case cases[] = {
      {3000000, L"mode=length", true, 3000000},
      {3000000, L"mode=chunked", true, 3000000},
      {3000000, L"mode=length&cut=1500000", true, 3000000},  // continued: the range's total agrees
      {2999999, L"mode=length", false, 0},                   // announced longer
      {3000001, L"mode=length", false, 0},                   // announced shorter
      {1000000, L"mode=chunked", false, 1000000},            // not announced, and longer
      {3000001, L"mode=close", false, 3000000},              // not announced, and one byte short
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string shown = std::to_string(c.expected) + " " + wideToUtf8(c.options);
    // last is reset so that mostReceived bounds only this case's progress.
    last = 0;
    notes.clear();
    downloader->ExpectedSize = c.expected;
    const std::wstring url = gen(3000000, std::wstring(c.options) + L"&case=" + std::to_wstring(++number));
    EXPECT_EQ(downloader->downloadToFile(url, path), c.ok) << shown;
    EXPECT_LE(last, c.mostReceived) << shown;
    if (c.ok) {
      EXPECT_TRUE(fileIsPattern(3000000)) << shown;
      continue;
    }
    EXPECT_EQ(downloader->failure(), TDownloadFailure::SizeMismatch) << shown;
    // A size mismatch also reports hashMismatch, and the last note says what size was expected.
    EXPECT_TRUE(downloader->hashMismatch()) << "not the file expected: " << shown;
    EXPECT_EQ(platform().fileSize(path), -1) << shown;
    ASSERT_FALSE(notes.empty()) << shown;
    EXPECT_NE(notes.back().find(L"were expected"), std::wstring::npos) << wideToUtf8(notes.back());
  }
}

TEST_F(Download, ReplacesAnExistingFile) {
  writeOldFile();
  // A complete 1000-byte answer replaces the 5000000-byte old file instead of being resumed onto
  // it.
  ASSERT_TRUE(downloader->downloadToFile(platform().base + L"/gen/1000", path));
  EXPECT_EQ(platform().fileSize(path), 1000);
}

TEST_F(Download, UnknownLengthCountsBytes) {
  ASSERT_TRUE(downloader->downloadToFile(platform().base + L"/gen/200000?mode=chunked&chunk=1000", path));
  // With no length announced, the downloader reports a total of 0, where the transport's own sink
  // sees -1.
  EXPECT_EQ(begun, std::vector<std::int64_t>{0});
  EXPECT_EQ(last, 200000);
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(platform().fileSize(path), 200000);
}

TEST_F(Download, FailureDeletesTheFile) {
  // Error statuses, a body broken at its first byte and an endless redirect must each remove the
  // old file.
  const wchar_t* paths[] = {L"/status/404", L"/status/500", L"/gen/300000?broken=0", L"/loop"};
  for (const wchar_t* p : paths) {
    writeOldFile();
    EXPECT_FALSE(downloader->downloadToFile(platform().base + p, path)) << wideToUtf8(p);
    EXPECT_EQ(platform().fileSize(path), -1) << wideToUtf8(p);
  }
  // The last download, /loop, leaves the 302 of its final redirect as the response code.
  EXPECT_EQ(downloader->responseCode(), 302);
}

TEST_F(Download, StallIsContinuedAfterTheReadTimeout) {
  // The 500 ms read limit ends the first attempt during the stall. The download then resumes and
  // completes, leaving two notes.
  downloader->timeouts = {5000, 500};
  ASSERT_TRUE(downloader->downloadToFile(gen(300000, L"stall=100000"), path));
  EXPECT_EQ(notes.size(), 2u);
  EXPECT_TRUE(fileIsPattern(300000));
}

TEST_F(Download, StallThatNeverEndsFailsAndDeletesTheFile) {
  downloader->timeouts = {5000, 500};
  // Without range support, every retry starts over and stalls again; four pauses pass before the
  // failure.
  EXPECT_FALSE(downloader->downloadToFile(gen(1000000, L"stall=70000&norange=1"), path));
  EXPECT_GT(last, 0);
  EXPECT_EQ(pauses.size(), 4u);
  EXPECT_EQ(platform().fileSize(path), -1);
}

TEST_F(Download, ErrorInAProgressHandlerFailsTheDownload) {
  // An exception from OnWork does not leave downloadToFile. It becomes a failure that removes the
  // file.
  downloader->OnWork = [](std::int64_t) { throw std::runtime_error("handler"); };
  EXPECT_FALSE(downloader->downloadToFile(platform().base + L"/gen/300000", path));
  EXPECT_EQ(platform().fileSize(path), -1);
}

TEST_F(Download, RefusedConnectionFails) {
  // A refused connection fails the download and leaves no file behind.
  EXPECT_FALSE(downloader->downloadToFile(
      L"http://127.0.0.1:" + std::to_wstring(platform().closedPort) + L"/gen/10", path));
  EXPECT_EQ(platform().fileSize(path), -1);
}

}  // namespace
}  // namespace ws::testing
