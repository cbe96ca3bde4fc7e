// tovi-server --signing-key: every communication file carries the
// publisher's signature of its exact bytes, and the program built with the
// matching key takes it and downloads the parts it names.
#include "stats/comm_file_signature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "server/http_client.h"
#include "server/server_process.h"
#include "stats/comm_file.h"
#include "stats/download_records.h"
#include "stats/parts_loop.h"
#include "stats/stats_requests.h"
#include "support/log_capture.h"
#include "support/sandbox.h"
#include "transfer/signature_check.h"

namespace {

namespace fs = std::filesystem;

// A key pair made for this test with openssl.
const char* const kPrivateKey =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "MHcCAQEEIPi8xI5ho2CtcVZz/7RV1rOlkFYcRqrFXzfiXWf8COXaoAoGCCqGSM49\n"
    "AwEHoUQDQgAE9MojXWVm8C8byGnsS16L3/dmNZeD3o51rCjPMGXQ8MOwE75ngce4\n"
    "6infAod0+Z3ziRmop82WSSEaFSuOHCmjog==\n"
    "-----END EC PRIVATE KEY-----\n";
const char* const kPublicKey =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE9MojXWVm8C8byGnsS16L3/dmNZeD\n"
    "3o51rCjPMGXQ8MOwE75ngce46infAod0+Z3ziRmop82WSSEaFSuOHCmjog==\n"
    "-----END PUBLIC KEY-----\n";

class SigningServerTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(box_.Path("parts"));
    fs::create_directories(box_.Path("down"));
    box_.Write("parts/ToviSetup.exe", std::string(3000, 's'));
    box_.Write("parts/ToviSetup-1.bin", std::string(2000, 'p'));
    box_.Write("key.pem", kPrivateKey);
  }
  void TearDown() override {
    SetPublisherKeyForTesting("");
    ResetDownloadRecordsForTesting();
  }

  bool Start(bool signing) {
    std::vector<std::string> args = {
        "--port", "0", "--parts", box_.Path("parts"), "--db", box_.Path("db.sqlite3"), "--quiet"};
    if (signing) {
      args.push_back("--signing-key");
      args.push_back(box_.Path("key.pem"));
    }
    return server_.Start(args, box_.Path("server.log"));
  }

  Sandbox box_;
  ServerProcess server_;
};

TEST_F(SigningServerTest, EveryCommFileIsSignedOverItsExactBytes) {
  ASSERT_TRUE(Start(true));
  for (const char* target :
       {"/start?mid=m&game=29&distributor=0", "/resume?mid=m&game=29&distributor=0"}) {
    const HttpAnswer answer = HttpGet(server_.Url(target));
    ASSERT_EQ(answer.status, 200) << target;
    const std::string signature = answer.Header("x-tovi-signature");
    ASSERT_FALSE(signature.empty()) << target;
    EXPECT_TRUE(VerifyEcdsaSignature(kPublicKey, answer.body, signature)) << target;
    EXPECT_FALSE(VerifyEcdsaSignature(kPublicKey, answer.body + " ", signature)) << target;
  }
  // Other answers are not signed.
  EXPECT_TRUE(HttpGet(server_.Url("/pause?mid=m&game=29&distributor=0&bytes=1&current_part=0"))
                  .Header("x-tovi-signature")
                  .empty());
}

TEST_F(SigningServerTest, WithoutTheOptionNoHeader) {
  ASSERT_TRUE(Start(false));
  const HttpAnswer answer = HttpGet(server_.Url("/start?mid=m&game=29&distributor=0"));
  ASSERT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.Header("x-tovi-signature").empty());
}

TEST_F(SigningServerTest, AKeyThatIsNoneStopsTheServer) {
  box_.Write("public.pem", kPublicKey);
  std::string output;
  for (const std::string& key : {box_.Path("missing.pem"), box_.Path("public.pem")}) {
    EXPECT_EQ(RunServerToEnd({"--port", "0", "--parts", box_.Path("parts"), "--db",
                              box_.Path("db.sqlite3"), "--signing-key", key},
                             output),
              1)
        << key;
  }
}

// The program with the matching key against the signing server: the signed
// file is taken and every part it names is downloaded and checked; against
// the same server without the key the file is refused.
TEST_F(SigningServerTest, ProgramWithTheKeyDownloadsFromTheSigningServer) {
  ASSERT_TRUE(Start(true));
  SetPublisherKeyForTesting(kPublicKey);
  ResetDownloadRecordsForTesting();
  TheStatsSettings.baseUrl = "http://" + server_.Address();
  TheStatsSettings.mid = "m";
  TheStatsSettings.game = "29";
  TheStatsSettings.distributor = "0";
  TheStatsSettings.commFilePath = box_.Path("comm290.tmp");
  LogCapture log;
  ASSERT_TRUE(LoadCommFileForStart(box_.Path("down/")));
  ASSERT_EQ(TheDownloadPlan.partCount, 2);
  EXPECT_TRUE(DownloadAllParts());
  EXPECT_EQ(box_.Read("down/ToviSetup.exe.q9tovi"), std::string(3000, 's'));
  EXPECT_EQ(box_.Read("down/ToviSetup-1.bin.q9tovi"), std::string(2000, 'p'));
  server_.Stop();

  ASSERT_TRUE(Start(false));
  TheStatsSettings.baseUrl = "http://" + server_.Address();
  EXPECT_FALSE(LoadCommFileForStart(box_.Path("down/")));
  EXPECT_EQ(log.Bodies().back(), "communication file refused: it carries no signature");
}

}  // namespace
