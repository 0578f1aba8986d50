// Credentials go to the server for which they were set, and nowhere else after a redirect.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qvhttp12.h"
#include "support/raw_server.h"
#include "support/web_server.h"
#include "support_library/session_fixture.h"

namespace test {
namespace {

struct Way {
  const char* what;
  const char* header;
  std::string value;
  std::function<void(HCLIENT)> set;
};

std::vector<Way> Ways() {
  return {
      {"user and password", "Authorization", "Basic dXNlcjpwYXNzd29yZA==",
       [](HCLIENT s) { HttpAuthenticate(s, HTTP_AUTH_BASIC, "user", "password"); }},
      {"bearer token", "Authorization", "Bearer token",
       [](HCLIENT s) { HttpSetBearerToken(s, "token"); }},
      {"Authorization header", "Authorization", "Custom secret",
       [](HCLIENT s) { HttpSetRequestHeader(s, "authorization", "Custom secret"); }},
      {"list of headers", "Authorization", "Custom secret",
       [](HCLIENT s) { HttpAddRequestHeaders(s, "Authorization: Custom secret\r\nX-A: b"); }},
      {"Cookie header", "Cookie", "id=secret",
       [](HCLIENT s) { HttpSetRequestHeader(s, "Cookie", "id=secret"); }},
      {"cookie", "Cookie", "id=secret", [](HCLIENT s) { HttpSetCookie(s, "id", "secret"); }},
  };
}

std::string Redirect(const std::string& location) {
  return Response("302 Found", {"Location: " + location}, "");
}

class CredentialOriginTest : public SessionTest {
 protected:
  static constexpr DWORD kOptions = HTTP_OPTION_REDIRECT | HTTP_OPTION_KEEPALIVE;

  static std::optional<std::string> Sent(const RawServer& server, std::size_t request,
                                         const Way& way) {
    const std::vector<std::string> requests = server.requests();
    if (request >= requests.size()) return "no request";
    return HeaderOf(requests[request], way.header);
  }

  std::atomic<unsigned> port_{0};  // of a server that has to name itself
};

TEST_F(CredentialOriginTest, RedirectsOnTheSameServerKeepThem) {
  for (const Way& way : Ways()) {
    SCOPED_TRACE(way.what);
    const RawServer server([&](Connection& connection) {
      if (!connection.ReadRequest()) return;
      const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/url";
      const std::string replies[] = {Redirect("/path"), Redirect(url), Response("200 OK", {}, "")};
      connection.Send(replies[connection.index()]);
    });
    port_ = server.port();
    const HCLIENT session = Connect(server.port(), kOptions);
    way.set(session);
    EXPECT_EQ(Get(session, "/").result, 200);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Sent(server, i, way), way.value);
    HttpDisconnect(session);
  }
}

TEST_F(CredentialOriginTest, AnotherPortOrHostNameGetsNone) {
  const std::string ok = Response("200 OK", {}, "");
  for (const Way& way : Ways()) {
    for (const bool other_port : {true, false}) {
      SCOPED_TRACE(std::string(way.what) + (other_port ? ", port" : ", host"));
      const RawServer other(OneConnection(std::vector<std::string>(3, ok)));
      const RawServer server([&](Connection& connection) {
        const std::string target = other_port ? "127.0.0.1:" + std::to_string(other.port())
                                              : "localhost:" + std::to_string(port_);
        const std::string redirect = Redirect("http://" + target + "/");
        while (connection.ReadRequest()) {
          connection.Send(connection.index() == 0 ? redirect : ok);
        }
      });
      port_ = server.port();
      const HCLIENT session = Connect(server.port(), kOptions);
      way.set(session);
      EXPECT_EQ(Get(session, "/").result, 200);
      EXPECT_EQ(Sent(server, 0, way), way.value);
      const RawServer& led_to = other_port ? other : server;
      const std::size_t redirected = other_port ? 0 : 1;
      EXPECT_EQ(Sent(led_to, redirected, way), std::nullopt);
      EXPECT_EQ(Get(session, "/").result, 200);  // later requests lead there, too
      EXPECT_EQ(Sent(led_to, redirected + 1, way), std::nullopt);
      // Credentials set now are for the server that the session leads to now.
      way.set(session);
      EXPECT_EQ(Get(session, "/").result, 200);
      EXPECT_EQ(Sent(led_to, redirected + 2, way), way.value);
      HttpDisconnect(session);
    }
  }
}

TEST_F(CredentialOriginTest, BackAtTheirServerTheyAreSentAgain) {
  for (const Way& way : Ways()) {
    SCOPED_TRACE(way.what);
    const RawServer other([&](Connection& connection) {
      if (!connection.ReadRequest()) return;
      connection.Send(Redirect("http://127.0.0.1:" + std::to_string(port_) + "/back"));
    });
    const RawServer server(
        ConnectionForEach({Redirect(other.url("/")), Response("200 OK", {}, "")}));
    port_ = server.port();
    const HCLIENT session = Connect(server.port(), kOptions);
    way.set(session);
    EXPECT_EQ(Get(session, "/").result, 200);
    EXPECT_EQ(Sent(server, 0, way), way.value);
    EXPECT_EQ(Sent(other, 0, way), std::nullopt);
    EXPECT_EQ(Sent(server, 1, way), way.value);
    HttpDisconnect(session);
  }
}

TEST_F(CredentialOriginTest, RealServerAsksForUserAndPassword) {
  const WebServer web;
  web.AddFile("secret.txt", "secret");
  const HCLIENT session = Connect(web.port(), kOptions);
  EXPECT_EQ(Get(session, "/basic/secret.txt").result, HTTP_ERROR);
  EXPECT_EQ(LastError(), DWORD{QV_ERROR_COMMAND_NOT_AUTHORIZED});
  EXPECT_EQ(HttpAuthenticate(session, HTTP_AUTH_BASIC, WebServer::kUser, WebServer::kPassword), 0);
  EXPECT_EQ(Get(session, "/basic/secret.txt").body, "secret");
  EXPECT_EQ(Get(session, "/redirect/302/basic/secret.txt").body, "secret");
  EXPECT_EQ(HttpAuthenticate(session, HTTP_AUTH_NONE, nullptr, nullptr), 0);
  EXPECT_EQ(Get(session, "/basic/secret.txt").result, HTTP_ERROR);
}

}  // namespace
}  // namespace test
