// The dashboard through a real tovi-server on 127.0.0.1: who gets in, the
// rate limit on failures, never cached, and what /api/summary and
// /api/events.csv answer for reports the server itself stored.
#include <gtest/gtest.h>
#include <jansson.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/dashboard_access.h"
#include "server/event_rows.h"
#include "server/event_store.h"
#include "server/http_client.h"
#include "server/server_process.h"
#include "server/server_test_support.h"
#include "server/summary_period.h"
#include "support/sandbox.h"

namespace {

constexpr const char* kToken = "s3cret-Token-for-tests_0123";

std::string Base64(const std::string& text) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < text.size(); i += 3) {
    uint32_t chunk = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) chunk |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < text.size()) chunk |= static_cast<unsigned char>(text[i + 2]);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += i + 1 < text.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < text.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

const std::string kBearer = std::string("Authorization: Bearer ") + kToken;

class DashboardServerTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(box_.Path("parts"));
    box_.Write("parts/ToviSetup.exe", Pattern(3000, 0));
    box_.Write("parts/ToviSetup-1.bin", Pattern(2000, 1));
    box_.Write("token", std::string(kToken) + "\n");
    ASSERT_TRUE(
        server_.Start({"--port", "0", "--parts", box_.Path("parts"), "--db",
                       box_.Path("events.sqlite3"), "--dashboard-token-file", box_.Path("token")},
                      box_.Path("server.log")));
  }
  HttpAnswer Get(const std::string& target, const std::vector<std::string>& headers = {}) {
    return HttpGet(server_.Url(target), headers);
  }

  Sandbox box_;
  ServerProcess server_;
};

TEST_F(DashboardServerTest, OnlyTheTokenOpensItAndNothingIsCached) {
  // The accepted forms first, on every path; then the refused ones, ten
  // failures in all, which the address may make before it is locked out.
  const struct {
    std::string header;  // empty: no Authorization header
    long status;
    std::vector<std::string> targets;
  } kCases[] = {
      {kBearer, 200, {"/dashboard", "/api/summary", "/api/events.csv"}},
      {"Authorization: bearer " + std::string(kToken), 200, {"/api/summary"}},
      {"Authorization: Basic " + Base64(std::string("staff:") + kToken),
       200,
       {"/dashboard", "/api/summary", "/api/events.csv"}},
      {"Authorization: Basic " + Base64(std::string(":") + kToken), 200, {"/dashboard"}},
      {"", 401, {"/dashboard", "/api/summary", "/api/events.csv"}},
      {"Authorization: Bearer wrong-token-0123456789", 401, {"/api/summary"}},
      {"Authorization: Bearer " + std::string(kToken).substr(0, 10), 401, {"/api/summary"}},
      {"Authorization: Bearer " + std::string(kToken) + "x", 401, {"/api/summary"}},
      {"Authorization: Basic " + Base64(std::string("staff:") + kToken + "x"), 401, {"/dashboard"}},
      {"Authorization: Basic " + Base64(kToken), 401, {"/dashboard"}},  // no user:password
      {"Authorization: Basic !!!!", 401, {"/dashboard"}},
      {"Authorization: Digest " + std::string(kToken), 401, {"/api/events.csv"}},
  };
  for (const auto& c : kCases) {
    for (const std::string& target : c.targets) {
      SCOPED_TRACE(c.header + " " + target);
      std::vector<std::string> headers;
      if (!c.header.empty()) headers.push_back(c.header);
      const HttpAnswer answer = Get(target, headers);
      ASSERT_TRUE(answer.transferred);
      EXPECT_EQ(answer.status, c.status);
      EXPECT_EQ(answer.Header("cache-control"), "no-store");
      if (c.status == 401) {
        EXPECT_EQ(answer.Header("www-authenticate").rfind("Basic realm=", 0), 0u);
        EXPECT_EQ(answer.body.find("started"), std::string::npos);
      }
    }
  }
  EXPECT_EQ(ReadFileBytes(box_.Path("server.log")).find(kToken), std::string::npos);
}

TEST_F(DashboardServerTest, RepeatedFailuresLockTheAddressOut) {
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(Get("/api/summary", {"Authorization: Bearer guess-" + std::to_string(i)}).status,
              401);
  }
  // The eleventh attempt is refused even with the right token.
  const HttpAnswer locked = Get("/api/summary", {kBearer});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.Header("cache-control"), "no-store");
  const int retry = std::atoi(locked.Header("retry-after").c_str());
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 60);
  EXPECT_EQ(locked.body.find("started"), std::string::npos);
  // The statistics requests are not affected.
  EXPECT_EQ(Get("/finish?mid=m&game=29&distributor=0&bytes=1").status, 200);
}

struct JsonDecref {
  void operator()(json_t* value) const { json_decref(value); }
};

TEST_F(DashboardServerTest, TheServersOwnReportsShowInTheSummaryAndTheExport) {
  // Two machines today: one finishes after a pause and a resume; one (whose
  // identifier holds a comma, a quote and a byte that is not ASCII) runs.
  const std::string kOdd = "=x%2C%22%FF::1";
  for (const std::string& target : std::vector<std::string>{
           "/start?mid=done&game=29&distributor=0",
           "/update?mid=done&game=29&distributor=0&bytes=10&current_part=0",
           "/pause?mid=done&game=29&distributor=0&bytes=20&current_part=1",
           "/resume?mid=done&game=29&distributor=0",
           "/finish?mid=done&game=29&distributor=0&bytes=30",
           "/start?mid=" + kOdd + "&game=29&distributor=0",
           "/update?mid=" + kOdd + "&game=29&distributor=0&bytes=5&current_part=0"}) {
    ASSERT_EQ(Get(target).status, 200) << target;
  }
  // Yesterday and today, so a run across midnight still finds the events;
  // the figures are checked in the totals.
  const std::string today = DayText(std::time(nullptr));
  const std::string yesterday = DayText(std::time(nullptr) - 86400);
  const HttpAnswer summary = Get("/api/summary?from=" + yesterday + "&to=" + today, {kBearer});
  ASSERT_EQ(summary.status, 200);
  EXPECT_EQ(summary.Header("content-type"), "application/json");
  std::unique_ptr<json_t, JsonDecref> root(
      json_loadb(summary.body.data(), summary.body.size(), 0, nullptr));
  ASSERT_TRUE(root) << summary.body;
  EXPECT_STREQ(json_string_value(json_object_get(root.get(), "from")), yesterday.c_str());
  EXPECT_STREQ(json_string_value(json_object_get(root.get(), "to")), today.c_str());
  EXPECT_EQ(json_array_size(json_object_get(root.get(), "days")), 2u);
  json_t* totals = json_object_get(root.get(), "totals");
  EXPECT_EQ(json_integer_value(json_object_get(totals, "started")), 2);
  EXPECT_EQ(json_integer_value(json_object_get(totals, "finished")), 1);
  EXPECT_DOUBLE_EQ(json_real_value(json_object_get(totals, "completion_rate")), 0.5);
  json_t* pauses = json_object_get(root.get(), "pauses_and_resumes");
  EXPECT_DOUBLE_EQ(json_real_value(json_object_get(pauses, "median_pauses")), 1);
  EXPECT_DOUBLE_EQ(json_real_value(json_object_get(pauses, "share_with_resume")), 1);
  json_t* active = json_object_get(root.get(), "active_now");
  EXPECT_EQ(json_integer_value(json_object_get(active, "machines")), 1);
  EXPECT_EQ(json_integer_value(json_object_get(active, "window_seconds")), 600);
  EXPECT_EQ(json_integer_value(json_object_get(json_object_get(root.get(), "unfinished"), "count")),
            0);

  const HttpAnswer csv = Get("/api/events.csv", {kBearer});
  ASSERT_EQ(csv.status, 200);
  EXPECT_EQ(csv.Header("content-type"), "text/csv; charset=utf-8");
  std::vector<std::string> lines;
  for (size_t at = 0; at < csv.body.size();) {
    const size_t end = csv.body.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends in CRLF";
    lines.push_back(csv.body.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "id,time,mid,game,distributor,event,bytes,current_part");
  EXPECT_NE(lines[1].find(",done,29,0,start,,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[4].find(",done,29,0,resume,,1"), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find(",done,29,0,finish,30,"), std::string::npos) << lines[5];
  EXPECT_NE(lines[7].find(",%3Dx%2C%22%FF::1,29,0,update,5,0"), std::string::npos) << lines[7];

  const HttpAnswer limited = Get("/api/events.csv?limit=2", {kBearer});
  EXPECT_EQ(limited.body, lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
  const HttpAnswer past = Get("/api/events.csv?from=2020-01-01&to=2020-01-02", {kBearer});
  EXPECT_EQ(past.body, lines[0] + "\r\n");
}

TEST_F(DashboardServerTest, BadPeriodsAndLimitsAreRefused) {
  for (const char* target :
       {"/dashboard?from=2026-13-01", "/api/summary?to=yesterday",
        "/api/summary?from=2026-12-02&to=2026-12-01", "/api/summary?from=2020-01-01&to=2026-01-01",
        "/api/events.csv?limit=0", "/api/events.csv?limit=-5", "/api/events.csv?limit=1e3",
        "/dashboard?from=2026-12-01&from=2026-12-02"}) {
    const HttpAnswer answer = Get(target, {kBearer});
    EXPECT_EQ(answer.status, 400) << target;
    EXPECT_EQ(answer.body.rfind("bad request: ", 0), 0u) << target << ": " << answer.body;
    EXPECT_EQ(answer.Header("cache-control"), "no-store");
  }
}

TEST(DashboardExport, ALargePeriodComesWholeInPagesAndStopsAtTheLimit) {
  // 4500 events, one a minute from 2026-11-01: more than two of the export's
  // pages of 2000 and many chunks of the answer.
  Sandbox box;
  std::filesystem::create_directories(box.Path("parts"));
  box.Write("parts/ToviSetup.exe", Pattern(100, 0));
  box.Write("token", std::string(kToken) + "\n");
  const std::string db = box.Path("events.sqlite3");
  {
    std::string error;
    auto store = OpenEventStore(db, 1, 5000, error);
    ASSERT_TRUE(store) << error;
    store->Close();
  }
  std::time_t first = 0;
  ASSERT_TRUE(ParseDay("2026-11-01", first));
  std::vector<Row> rows;
  for (int i = 0; i < 4500; ++i) {
    rows.push_back({TimeText(first + i * 60), "m" + std::to_string(i % 7), "update", i % 4});
  }
  ASSERT_TRUE(InsertEventRows(db, rows));
  ServerProcess server;
  ASSERT_TRUE(server.Start({"--port", "0", "--parts", box.Path("parts"), "--db", db,
                            "--dashboard-token-file", box.Path("token")},
                           box.Path("server.log")));
  const struct {
    std::string query;
    size_t events;
  } kCases[] = {
      {"from=2026-11-01&to=2026-11-30", 4500},
      {"from=2026-11-01&to=2026-11-30&limit=2001", 2001},
      {"from=2026-11-02&to=2026-11-02", 1440},  // one day of minutes
      {"from=2026-11-01&to=2026-11-30&limit=100000000", 4500},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.query);
    const HttpAnswer csv = HttpGet(server.Url("/api/events.csv?" + c.query), {kBearer});
    ASSERT_EQ(csv.status, 200);
    size_t lines = 0;
    std::string previous;
    for (size_t at = csv.body.find("\r\n") + 2; at < csv.body.size();) {
      const size_t end = csv.body.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      const std::string line = csv.body.substr(at, end - at);
      const std::string time = line.substr(line.find(',') + 1, 24);
      EXPECT_LT(previous, time);  // in time order, none twice
      previous = time;
      ++lines;
      at = end + 2;
    }
    EXPECT_EQ(lines, c.events);
  }
}

TEST(DashboardReads, AreNotCountedAsReports) {
  // Reports are limited per address; the publisher reading the dashboard
  // from that address is not a report and spends none of its allowance.
  Sandbox box;
  std::filesystem::create_directories(box.Path("parts"));
  box.Write("parts/ToviSetup.exe", Pattern(1000, 0));
  box.Write("token", std::string(kToken) + "\n");
  ServerProcess server;
  ASSERT_TRUE(server.Start(
      {"--port", "0", "--parts", box.Path("parts"), "--db", box.Path("events.sqlite3"),
       "--dashboard-token-file", box.Path("token"), "--report-rate", "1", "--report-burst", "2"},
      box.Path("server.log")));
  for (int round = 0; round < 3; ++round) {
    for (const char* target : {"/dashboard", "/api/summary", "/api/events.csv"}) {
      EXPECT_EQ(HttpGet(server.Url(target), {kBearer}).status, 200) << target;
    }
  }
  const std::string report = "/update?mid=m&game=29&distributor=0&bytes=1&current_part=0";
  EXPECT_EQ(HttpGet(server.Url(report)).status, 200);
  EXPECT_EQ(HttpGet(server.Url(report)).status, 200);
}

TEST(DashboardOff, WithoutATokenFileThePathsDoNotExist) {
  Sandbox box;
  std::filesystem::create_directories(box.Path("parts"));
  box.Write("parts/ToviSetup.exe", Pattern(100, 0));
  ServerProcess server;
  ASSERT_TRUE(server.Start(
      {"--port", "0", "--parts", box.Path("parts"), "--db", box.Path("events.sqlite3")},
      box.Path("server.log")));
  for (const char* target : {"/dashboard", "/api/summary", "/api/events.csv"}) {
    EXPECT_EQ(HttpGet(server.Url(target), {kBearer}).status, 404) << target;
  }
}

TEST(DashboardOff, AnUnusableTokenFileStopsTheServer) {
  Sandbox box;
  std::filesystem::create_directories(box.Path("parts"));
  box.Write("parts/ToviSetup.exe", Pattern(100, 0));
  box.Write("short", "too-short\n");
  box.Write("blank", "has a blank in it 0123456789\n");
  box.Write("empty", "");
  for (const std::string& file : std::vector<std::string>{"short", "blank", "empty", "missing"}) {
    std::string output;
    EXPECT_EQ(RunServerToEnd({"--port", "0", "--parts", box.Path("parts"), "--db",
                              box.Path("events.sqlite3"), "--dashboard-token-file", box.Path(file)},
                             output),
              1)
        << file;
    EXPECT_EQ(output.find("listening"), std::string::npos) << file;
  }
  // The same command line with a good token file does start.
  box.Write("good", std::string(kToken) + "\n");
  ServerProcess server;
  EXPECT_TRUE(server.Start({"--port", "0", "--parts", box.Path("parts"), "--db",
                            box.Path("events.sqlite3"), "--dashboard-token-file", box.Path("good")},
                           box.Path("server.log")));
}

TEST(DashboardAccessCheck, FailuresAreCountedPerAddressAndWindow) {
  using namespace std::chrono;
  DashboardAccess access(kToken, 3, seconds(60));
  const auto t0 = DashboardAccess::Clock::time_point() + hours(1);
  const std::string right = std::string("Bearer ") + kToken;
  EXPECT_EQ(access.Check(right, "a", t0), AccessVerdict::kAllowed);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(access.Check("Bearer x", "a", t0), AccessVerdict::kDenied);
  EXPECT_EQ(access.Check(right, "a", t0 + seconds(59)), AccessVerdict::kLimited);
  EXPECT_EQ(access.RetryAfterSeconds("a", t0 + seconds(59)), 1);
  EXPECT_EQ(access.RetryAfterSeconds("a", t0 + seconds(10)), 50);
  EXPECT_EQ(access.Check(right, "b", t0 + seconds(59)),
            AccessVerdict::kAllowed);  // another address
  EXPECT_EQ(access.Check(right, "a", t0 + seconds(60)), AccessVerdict::kAllowed);  // window over
  // Successes do not wipe failures: two more, then one short of the limit.
  EXPECT_EQ(access.Check("", "a", t0 + seconds(61)), AccessVerdict::kDenied);
  EXPECT_EQ(access.Check(right, "a", t0 + seconds(62)), AccessVerdict::kAllowed);
  EXPECT_EQ(access.Check("", "a", t0 + seconds(63)), AccessVerdict::kDenied);
  EXPECT_EQ(access.Check("", "a", t0 + seconds(64)), AccessVerdict::kDenied);
  EXPECT_EQ(access.Check(right, "a", t0 + seconds(65)), AccessVerdict::kLimited);
}

TEST(DashboardAccessCheck, PresentedSecrets) {
  const struct {
    const char* header;
    const char* secret;
  } kCases[] = {
      {"Bearer abc", "abc"},     {"BEARER  abc ", "abc"}, {"Basic dTpwdw==", "pw"},  // u:pw
      {"basic OnB3", "pw"},                                                          // :pw
      {"Basic dTpwOnc=", "p:w"},  // u:p:w, the password may hold a colon
      {"Basic dXB3", ""},         // "upw": no colon
      {"Basic dTpwdw", ""},       // padding missing
      {"Basic dTp=dw==", ""},     // padding inside
      {"Bearerabc", ""},         {"Token abc", ""},       {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(PresentedSecret(c.header), c.secret) << c.header;
}

}  // namespace
