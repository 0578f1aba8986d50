// Downloads and uploads by URL in one call, and the comparison of sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/loopback.h"
#include "support/messages.h"
#include "support/raw_server.h"
#include "support/temp_dir.h"
#include "support/web_server.h"
#include "support_library/session_fixture.h"
#include "tls/tls_fixture.h"

namespace {

using test::RawServer;

class OneCallFileTest : public test::SessionTest {
 protected:
  std::string Path(const std::string& name) const { return directory_.file(name); }

  BOOL Download(const std::string& local, const std::string& url, DWORD options = 0) {
    HttpSetLastError(0);
    return HttpDownloadFileA(local.c_str(), url.c_str(), 5, options, nullptr, nullptr, 0);
  }

  test::TempDir directory_;
};

TEST_F(OneCallFileTest, DownloadsPathAndQueryOverAConnectionOfItsOwn) {
  RawServer server(RawServer::Script{{{test::Response("200 OK", {}, "content")}}});
  const std::string url = "http://user:pa%20ss@127.0.0.1:" + std::to_string(server.port());
  EXPECT_TRUE(Download(Path("a"), url + "/x/../b?c=d", HTTP_OPTION_KEEPALIVE | HTTP_OPTION_SECURE))
      << std::hex << LastError();
  EXPECT_EQ(LastError(), 0u);
  EXPECT_EQ(directory_.Read("a"), "content");
  EXPECT_TRUE(server.WaitForEnds(1));
  const std::string request = server.requests()[0];
  EXPECT_EQ(test::FirstLineOf(request), "GET /b?c=d HTTP/1.1");
  EXPECT_EQ(test::HeaderOf(request, "Connection"), "Close");
  EXPECT_EQ(test::HeaderOf(request, "Authorization"), "Basic dXNlcjpwYSUyMHNz");
}

TEST_F(OneCallFileTest, ReadsLocalNamesOnce) {
  test::WebServer web;
  web.AddFile("a.txt", "text");
  const std::string folder = directory_.path().string();
  setenv("QV_TEST_FOLDER", folder.c_str(), 1);
  setenv("QV_TEST_OUTER", "a%QV_TEST_INNER%", 1);
  setenv("QV_TEST_INNER", "wrong", 1);
  const struct {
    std::string name;
    const char* file;
  } cases[] = {{folder + "/plain", "plain"},
               {"%QV_TEST_FOLDER%/expanded", "expanded"},
               {"file://" + folder + "/from%20url", "from url"},
               {folder + "/%QV_TEST_OUTER%", "a%QV_TEST_INNER%"}};
  for (const auto& entry : cases) {
    EXPECT_TRUE(Download(entry.name, web.url("/a.txt"))) << entry.name << std::hex << LastError();
    EXPECT_EQ(directory_.Read(entry.file), "text") << entry.name;
  }
  const std::string wide_name = Path("wide");
  const std::string url = web.url("/a.txt");
  EXPECT_TRUE(HttpDownloadFileW(std::u16string(wide_name.begin(), wide_name.end()).c_str(),
                                std::u16string(url.begin(), url.end()).c_str(), 0, 0, nullptr,
                                nullptr, 0));
  EXPECT_EQ(directory_.Read("wide"), "text");
  for (const char* name : {"QV_TEST_FOLDER", "QV_TEST_OUTER", "QV_TEST_INNER"}) unsetenv(name);
}

TEST_F(OneCallFileTest, RefusesWithoutConnecting) {
  RawServer server(RawServer::Script{{}});
  const std::string good = server.url("/a");
  const std::string local = Path("a");
  const std::string long_name = "%TEMP%/" + std::string(300, 'a');
  const struct {
    const char* local;
    const char* url;
    DWORD options;
    DWORD error;
  } cases[] = {{nullptr, good.c_str(), 0, QV_ERROR_INVALID_FILE_NAME},
               {"", good.c_str(), 0, QV_ERROR_INVALID_FILE_NAME},
               {long_name.c_str(), good.c_str(), 0, QV_ERROR_INVALID_FILE_NAME},
               {local.c_str(), nullptr, 0, QV_ERROR_INVALID_RESOURCE},
               {local.c_str(), "", 0, QV_ERROR_INVALID_RESOURCE},
               {local.c_str(), "ftp://127.0.0.1/a", 0, QV_ERROR_INVALID_RESOURCE},
               {local.c_str(), "http:///a", 0, QV_ERROR_INVALID_HOSTNAME},
               {local.c_str(), good.c_str(), HTTP_OPTION_PROXY, QV_ERROR_FEATURE_NOT_SUPPORTED}};
  for (const auto& entry : cases) {
    HTTPTRANSFERSTATUSEX status{1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(
        HttpDownloadFileExA(entry.local, entry.url, 5, entry.options, &status, nullptr, 0));
    EXPECT_EQ(LastError(), entry.error) << &entry - cases;
    EXPECT_EQ(status.dwBytesTotal + status.dwBytesCopied, 0u);
    EXPECT_FALSE(HttpUploadFileA(entry.local, entry.url, 5, entry.options, nullptr, nullptr, 0));
    EXPECT_EQ(LastError(), entry.error) << &entry - cases;
  }
  EXPECT_EQ(server.connections(), 0u);
  HttpUninitialize();
  EXPECT_FALSE(Download(local, good));
  EXPECT_EQ(LastError(), QV_ERROR_NETWORK_NOT_INITIALIZED);
  ASSERT_TRUE(HttpInitializeA(nullptr, 0));
}

TEST_F(OneCallFileTest, StatusTellsSizesBeyond32Bits) {
  const RawServer::Exchange huge{test::Head("200 OK", {"Content-Length: 5368709120"}) + "beginning",
                                 RawServer::How::kClose};
  RawServer server(RawServer::Script{{huge}, {huge}});
  HTTPTRANSFERSTATUSEX whole{};
  HTTPTRANSFERSTATUS narrow{};
  const std::string url = server.url("/huge");
  EXPECT_TRUE(HttpDownloadFileExA(Path("a").c_str(), url.c_str(), 5, 0, &whole, nullptr, 0));
  EXPECT_TRUE(HttpDownloadFileA(Path("a").c_str(), url.c_str(), 5, 0, &narrow, nullptr, 0));
  EXPECT_EQ(whole.dwBytesTotal, 5368709120u);
  EXPECT_EQ(whole.dwBytesCopied, 9u);
  EXPECT_EQ(narrow.dwBytesTotal, 0xFFFFFFFFu);
  EXPECT_EQ(narrow.dwBytesCopied, 9u);
}

TEST_F(OneCallFileTest, FailuresCloseTheSession) {
  RawServer server(RawServer::Script{{{test::Response("404 No", {}, "page")}},
                                     {{"HTTP/1.1 200 OK\r\nContent-Length: zz\r\n\r\n"}}});
  EXPECT_FALSE(Download(Path("a"), server.url("/a")));
  EXPECT_EQ(LastError(), QV_ERROR_RESOURCE_NOT_FOUND);
  EXPECT_TRUE(server.WaitForEnds(1));
  EXPECT_FALSE(Download(Path("a"), server.url("/a")));
  EXPECT_EQ(LastError(), QV_ERROR_INVALID_SERVER_RESPONSE);
  EXPECT_TRUE(server.WaitForEnds(2));
  const test::RefusingPort closed;
  EXPECT_FALSE(Download(Path("a"), "http://127.0.0.1:" + std::to_string(closed.port()) + "/"));
  EXPECT_EQ(LastError(), QV_ERROR_CONNECTION_REFUSED);
}

struct Calls {
  int progress = 0;
  bool disconnect = false;
};

void CALLBACK Count(HCLIENT client, UINT event, DWORD, DWORD_PTR parameter) {
  auto* calls = reinterpret_cast<Calls*>(parameter);
  if (event == HTTP_EVENT_PROGRESS) ++calls->progress;
  if (calls->disconnect) HttpDisconnect(client);
}

TEST_F(OneCallFileTest, TheCallbackHearsOfProgressAndMayCloseTheSession) {
  test::WebServer web;
  web.AddFile("a.bin", test::Pattern(1 << 20));
  const std::string url = web.url("/a.bin");
  Calls calls;
  EXPECT_TRUE(HttpDownloadFileA(Path("a").c_str(), url.c_str(), 5, 0, nullptr, Count,
                                reinterpret_cast<DWORD_PTR>(&calls)));
  EXPECT_GE(calls.progress, 1);
  calls.disconnect = true;
  EXPECT_FALSE(HttpDownloadFileA(Path("b").c_str(), url.c_str(), 5, 0, nullptr, Count,
                                 reinterpret_cast<DWORD_PTR>(&calls)));
  EXPECT_EQ(LastError(), QV_ERROR_INVALID_HANDLE);
}

TEST_F(OneCallFileTest, Uploads) {
  test::WebServer web;
  const std::string bytes = test::Pattern(1 << 20);
  const std::string local = directory_.Write("up", bytes);
  const std::string url = web.url("/dav/up.bin");
  HTTPTRANSFERSTATUSEX status{};
  EXPECT_TRUE(HttpUploadFileExA(local.c_str(), url.c_str(), 0, 0, &status, nullptr, 0))
      << std::hex << LastError();
  EXPECT_TRUE(web.ReadDav("up.bin") == bytes);
  EXPECT_EQ(status.dwBytesTotal, bytes.size());
  EXPECT_EQ(status.dwBytesCopied, bytes.size());
  EXPECT_FALSE(HttpUploadFileA(Path("missing").c_str(), url.c_str(), 0, 0, nullptr, nullptr, 0));
  EXPECT_EQ(LastError(), QV_ERROR_FILE_NOT_FOUND);
  const std::string folder = directory_.path().string();
  EXPECT_FALSE(HttpUploadFileA(folder.c_str(), url.c_str(), 0, 0, nullptr, nullptr, 0));
  EXPECT_EQ(LastError(), QV_ERROR_INVALID_FILE_TYPE);
}

TEST_F(OneCallFileTest, VerifiesSizes) {
  test::WebServer web;
  web.AddFile("ten", "0123456789");
  web.AddFile("empty", "");
  const HCLIENT client = Connect(web.port(), HTTP_OPTION_KEEPALIVE);
  directory_.Write("ten", "abcdefghij");
  directory_.Write("eleven", "abcdefghijk");
  directory_.Write("empty", "");
  const std::string folder = directory_.path().string();
  const struct {
    std::string local;
    const char* remote;
    DWORD reserved;
    DWORD error;
  } cases[] = {{Path("ten"), "/ten", 0, 0},
               {"file://" + Path("ten"), "/ten", 0, 0},
               {Path("empty"), "/empty", 0, 0},
               {Path("eleven"), "/ten", 0, QV_ERROR_FILE_SIZE_MISMATCH},
               {Path("empty"), "/ten", 0, QV_ERROR_FILE_SIZE_MISMATCH},
               {Path("ten"), "/missing", 0, QV_ERROR_RESOURCE_NOT_FOUND},
               {Path("missing"), "/ten", 0, QV_ERROR_FILE_NOT_FOUND},
               {folder, "/ten", 0, QV_ERROR_ACCESS_DENIED},
               {Path("ten"), "/ten", 1, QV_ERROR_INVALID_PARAMETER},
               {"", "/ten", 0, QV_ERROR_INVALID_FILE_NAME},
               {Path("ten"), "", 0, QV_ERROR_INVALID_RESOURCE}};
  for (const auto& entry : cases) {
    HttpSetLastError(0);
    const BOOL same = HttpVerifyFileA(client, entry.local.c_str(), entry.remote, entry.reserved);
    EXPECT_EQ(same != FALSE, entry.error == 0) << &entry - cases;
    EXPECT_EQ(LastError(), entry.error) << &entry - cases;
  }
  EXPECT_FALSE(HttpVerifyFileA(INVALID_CLIENT, "a", "b", 0));
  EXPECT_EQ(LastError(), QV_ERROR_INVALID_HANDLE);
}

using OneCallSecureTest = test::TlsTest;

TEST_F(OneCallSecureTest, AServerWithABadCertificateGetsNoRequest) {
  const std::string local = directory_.file("a");
  std::atomic<int> requests = 0;
  const auto answer = [&requests](test::TlsConnection& connection) {
    if (!connection.ReadRequest()) return;
    ++requests;
    connection.Send(test::Response("200 OK", {}, "secret"));
    connection.WaitForCloseNotify();
  };
  test::TlsServer good(Signed(), answer);
  test::TlsServerOptions unknown;
  unknown.identity = test::MakeIdentity({}, nullptr);
  test::TlsServer bad(unknown, answer);
  const auto url = [](const test::TlsServer& server) {
    return "https://me:password@127.0.0.1:" + std::to_string(server.port()) + "/a";
  };
  const auto download = [&](const test::TlsServer& server, DWORD options) {
    HttpSetLastError(0);
    return HttpDownloadFileA(local.c_str(), url(server).c_str(), 5, options, nullptr, nullptr, 0);
  };
  EXPECT_TRUE(download(good, 0)) << std::hex << LastError();
  EXPECT_EQ(directory_.Read("a"), "secret");
  EXPECT_EQ(requests, 1);
  EXPECT_FALSE(download(bad, 0));
  EXPECT_EQ(LastError(), QV_ERROR_SECURITY_CERTIFICATE);
  DWORD length = 0;
  EXPECT_EQ(
      HttpSubmitRequestA(HTTP_REQUEST_DEFAULT, url(bad).c_str(), nullptr, "x", 1, nullptr, &length),
      HTTP_ERROR);
  EXPECT_EQ(LastError(), QV_ERROR_SECURITY_CERTIFICATE);
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(download(bad, HTTP_OPTION_TRUSTEDSITE)) << std::hex << LastError();
  EXPECT_EQ(LastError(), 0u);
  EXPECT_EQ(requests, 2);
}

}  // namespace
