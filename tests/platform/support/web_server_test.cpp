// The locations that the other tests count on behave as web_server.h says.
#include "support/web_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <optional>
#include <string>

#include "support/loopback.h"
#include "support/messages.h"

namespace test {
namespace {

// Sends a request with "Connection: close" and returns everything that comes.
std::string Ask(const WebServer& server, const std::string& line, const HeaderLines& headers = {},
                const std::string& body = "") {
  const UniqueFd socket = ConnectLoopback(server.port());
  std::string request = line + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
  for (const std::string& header : headers) request += header + "\r\n";
  request += "\r\n" + body;
  EXPECT_EQ(send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string reply;
  char block[4096];
  for (ssize_t count; (count = recv(socket.get(), block, sizeof(block), 0)) > 0;) {
    reply.append(block, static_cast<std::size_t>(count));
  }
  return reply;
}

TEST(WebServer, AnswersAsItsHeaderSays) {
  const WebServer server;
  server.AddFile("sub/a.txt", "hello");
  const std::string here = "http://localhost:" + std::to_string(server.port());
  struct Case {
    const char* line;
    HeaderLines headers;
    const char* status;
    const char* header;
    std::optional<std::string> value;
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {"GET /sub/a.txt", {}, "200", "Content-Length", "5", "hello"},
      {"GET /sub/a.txt", {"Range: bytes=1-2"}, "206", "Content-Range", "bytes 1-2/5", "el"},
      {"GET /chunked/sub/a.txt", {}, "200", "Transfer-Encoding", "chunked", Chunked({"hello"})},
      {"GET /untilclose/sub/a.txt", {}, "200", "Content-Length", std::nullopt, "hello"},
      {"GET /gzip/sub/a.txt", {"Accept-Encoding: gzip"}, "200", "Content-Encoding", "gzip", {}},
      {"GET /slow/sub/a.txt", {}, "200", "Content-Type", "text/plain", "hello"},
      {"GET /close/sub/a.txt", {}, "200", "Connection", "close", "hello"},
      {"GET /basic/sub/a.txt", {}, "401", "WWW-Authenticate", "Basic realm=\"test\"", {}},
      {"GET /basic/sub/a.txt",
       {"Authorization: Basic dXNlcjpwYXNzd29yZA=="},
       "200",
       "Content-Length",
       "5",
       "hello"},
      {"GET /redirect/301/sub/a.txt", {}, "301", "Location", here + "/sub/a.txt", {}},
      {"GET /relative/308/x?y=z", {}, "308", "Location", "/x?y=z", {}},
      {"GET /status/204", {}, "204", "Content-Length", std::nullopt, ""},
      {"GET /status/503", {}, "503", "Content-Type", "text/html", {}},
      {"GET /cookie/a/b", {}, "200", "Set-Cookie", "a=b; path=/", ""},
      {"GET /missing", {}, "404", "Content-Type", "text/html", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string reply = Ask(server, c.line, c.headers);
    EXPECT_EQ(FirstLineOf(reply).substr(9, 3), c.status);
    EXPECT_EQ(HeaderOf(reply, c.header), c.value);
    EXPECT_EQ(c.body.value_or(BodyOf(reply)), BodyOf(reply));
  }
  ASSERT_TRUE(server.WaitForAccesses(std::size(cases)));
  const std::vector<Access> log = server.access_log();
  EXPECT_EQ(log[1].status, 206);
  EXPECT_EQ(log[1].request_line, "GET /sub/a.txt HTTP/1.1");
  EXPECT_EQ(log[1].request, 1u);
  EXPECT_NE(log[1].connection, log[0].connection);
}

TEST(WebServer, EchoesHeadersAndStoresFiles) {
  const WebServer server;
  const std::string echo =
      Ask(server, "POST /headers?q=1", {"X-Test: some value", "Content-Length: 2"}, "ab");
  EXPECT_EQ(WebServer::HeadersPage(echo, "Method"), "POST");
  EXPECT_EQ(WebServer::HeadersPage(echo, "Uri"), "/headers?q=1");
  EXPECT_EQ(WebServer::HeadersPage(echo, "X-Test"), "some value");
  EXPECT_EQ(WebServer::HeadersPage(echo, "Cookie"), "");

  const std::string content = Pattern(100000);
  const std::string length = "Content-Length: " + std::to_string(content.size());
  EXPECT_TRUE(Ask(server, "PUT /dav/new/file.bin", {length}, content).starts_with("HTTP/1.1 201"));
  EXPECT_EQ(server.ReadDav("new/file.bin"), content);
  EXPECT_EQ(BodyOf(Ask(server, "GET /dav/new/file.bin")), content);
  EXPECT_TRUE(Ask(server, "DELETE /dav/new/file.bin").starts_with("HTTP/1.1 204"));
  EXPECT_FALSE(server.HasDav("new/file.bin"));
}

}  // namespace
}  // namespace test
