// Opening sessions: hosts, URLs, ports, options, versions, and what goes wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvhttp12.h"
#include "support/loopback.h"
#include "support/raw_server.h"
#include "support_library/session_fixture.h"

namespace test {
namespace {

class ConnectTest : public SessionTest {
 protected:
  static bool HasOption(HCLIENT session, DWORD option) {
    BOOL enabled = FALSE;
    EXPECT_EQ(HttpGetOption(session, option, &enabled), 0);
    return enabled != FALSE;
  }
};

TEST_F(ConnectTest, RefusesBadArgumentsBeforeAnyNetworkActivity) {
  const RawServer server(OneConnection({}));
  const UINT port = server.port();
  const std::string long_label(64, 'a');
  struct Case {
    const char* host;
    UINT port;
    DWORD version;
    DWORD error;
  };
  const std::vector<Case> cases = {
      {nullptr, port, 0, QV_ERROR_INVALID_HOSTNAME},
      {"", port, 0, QV_ERROR_INVALID_HOSTNAME},
      {"http://", port, 0, QV_ERROR_INVALID_HOSTNAME},
      {long_label.c_str(), port, 0, QV_ERROR_INVALID_HOSTNAME},
      {"", port, 0x10002, QV_ERROR_INVALID_HOSTNAME},  // the host is looked at first
      {"127.0.0.1", port, 0x10002, QV_ERROR_INVALID_PROTOCOL_VERSION},
      {"127.0.0.1", port, 1, QV_ERROR_INVALID_PROTOCOL_VERSION},
      {"127.0.0.1", port, 0x40000, QV_ERROR_INVALID_PROTOCOL_VERSION},
      {"http://", port, 0x10002, QV_ERROR_INVALID_PROTOCOL_VERSION},  // before the URL is parsed
      {"127.0.0.1", 65536 + port, 0, QV_ERROR_INVALID_SERVICE_PORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.host ? c.host : "NULL") << " version " << c.version);
    EXPECT_EQ(HttpConnect(c.host, c.port, 5, 0, c.version, nullptr), INVALID_CLIENT);
    EXPECT_EQ(LastError(), c.error);
  }
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(ConnectTest, ProxiesAreRefusedAsUnsupported) {
  EXPECT_EQ(HttpConnect("127.0.0.1", 80, 1, HTTP_OPTION_PROXY, 0, nullptr), INVALID_CLIENT);
  EXPECT_EQ(LastError(), DWORD{QV_ERROR_FEATURE_NOT_SUPPORTED});
  // Port 443 decides nothing about security here, so that the connect itself is tried.
  const HCLIENT session = HttpConnect("127.0.0.1", 443, 1, HTTP_OPTION_TUNNEL, 0, nullptr);
  if (session == INVALID_CLIENT) {
    EXPECT_EQ(LastError(), DWORD{QV_ERROR_CONNECTION_REFUSED});
  } else {
    EXPECT_EQ(HttpDisconnect(session), 0);
  }
}

TEST_F(ConnectTest, HostMayBeNameAddressOrUrl) {
  const RawServer server(ConnectionForEach({}));
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string host;
    UINT port;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", server.port()},
      {"localhost", server.port()},
      {"  127.0.0.1  ", server.port()},
      {"http://127.0.0.1:" + port + "/path?query", 0},
      {"http://127.0.0.1:" + port, 80},  // 80 counts as not given
      {"http://user:secret@127.0.0.1:" + port, 0},
      {"http://127.0.0.1:1/", server.port()},  // the argument wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const HCLIENT session = HttpConnect(c.host.c_str(), c.port, 5, 0, 0, nullptr);
    ASSERT_NE(session, INVALID_CLIENT) << std::hex << LastError();
    EXPECT_EQ(HttpDisconnect(session), 0);
  }
  EXPECT_TRUE(server.WaitForConnections(cases.size()));
}

TEST_F(ConnectTest, NewSessionIsIdleAndHasItsArguments) {
  const RawServer server(OneConnection({}));
  const HCLIENT session =
      HttpConnect("127.0.0.1", server.port(), 0, HTTP_OPTION_KEEPALIVE | HTTP_OPTION_PREFER_IPV6,
                  HTTP_VERSION_10, nullptr);
  ASSERT_NE(session, INVALID_CLIENT);
  EXPECT_EQ(HttpGetStatus(session), HTTP_STATUS_IDLE);
  EXPECT_TRUE(HttpIsConnected(session));
  EXPECT_FALSE(HttpIsBlocking(session));
  EXPECT_EQ(HttpGetResultCode(session), 0);
  EXPECT_EQ(HttpGetTimeout(session), HTTP_TIMEOUT);
  EXPECT_TRUE(HasOption(session, HTTP_OPTION_KEEPALIVE));
  EXPECT_FALSE(HasOption(session, HTTP_OPTION_SECURE));
  EXPECT_FALSE(HasOption(session, HTTP_OPTION_PREFER_IPV6));  // the host has an IPv4 address
  EXPECT_EQ(HttpDisconnect(session), 0);

  const HCLIENT other = HttpConnect("127.0.0.1", server.port(), 7, 0, 0, nullptr);
  ASSERT_NE(other, INVALID_CLIENT);
  EXPECT_EQ(HttpGetTimeout(other), 7);
  EXPECT_EQ(HttpDisconnect(other), 0);
}

TEST_F(ConnectTest, Ipv6Loopback) {
  if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6";
  const RawServer server(
      ConnectionForEach({Response("200 OK", {}, "one"), Response("200 OK", {}, "two")}),
      Family::kIpv6);
  const std::string url = server.url("/");
  for (const char* host : {"::1", url.c_str()}) {
    SCOPED_TRACE(host);
    const HCLIENT session =
        HttpConnect(host, server.port(), 5, HTTP_OPTION_PREFER_IPV6, 0, nullptr);
    ASSERT_NE(session, INVALID_CLIENT) << std::hex << LastError();
    EXPECT_TRUE(HasOption(session, HTTP_OPTION_PREFER_IPV6));
    EXPECT_EQ(Get(session, "/").result, 200);
    EXPECT_EQ(HttpDisconnect(session), 0);
  }
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(HeaderOf(server.requests()[0], "Host"), "[::1]:" + std::to_string(server.port()));
}

TEST_F(ConnectTest, FailuresHaveTheirOwnErrors) {
  const RefusingPort refusing;
  EXPECT_EQ(HttpConnect("127.0.0.1", refusing.port(), 5, 0, 0, nullptr), INVALID_CLIENT);
  EXPECT_EQ(LastError(), DWORD{QV_ERROR_CONNECTION_REFUSED});
  const SilentPort silent;
  EXPECT_EQ(HttpConnect("127.0.0.1", silent.port(), 1, 0, 0, nullptr), INVALID_CLIENT);
  EXPECT_EQ(LastError(), DWORD{QV_ERROR_OPERATION_TIMEOUT});

  const RawServer server(OneConnection({}));
  HttpUninitialize();
  EXPECT_EQ(HttpConnect("127.0.0.1", server.port(), 5, 0, 0, nullptr), INVALID_CLIENT);
  EXPECT_EQ(LastError(), DWORD{QV_ERROR_NETWORK_NOT_INITIALIZED});
  EXPECT_EQ(HttpConnectUrl("", 5, 0), INVALID_CLIENT);
  EXPECT_EQ(LastError(), DWORD{QV_ERROR_NETWORK_NOT_INITIALIZED});
  ASSERT_TRUE(HttpInitialize(nullptr, 0));
}

TEST_F(ConnectTest, UrlsGiveHostPortAndCredentials) {
  const RawServer server(
      ConnectionForEach(std::vector<std::string>(5, Response("200 OK", {}, ""))));
  const std::string authority = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string url;
    DWORD options;
    std::optional<std::string> authorization;
  };
  const std::vector<Case> cases = {
      {"http://" + authority + "/path", 0, std::nullopt},
      {" \t http://" + authority, 0, std::nullopt},
      {authority + "/path", 0, std::nullopt},
      {"http://" + authority, HTTP_OPTION_SECURE, std::nullopt},  // the scheme decides
      {"http://user:password@" + authority + "/", 0, "Basic dXNlcjpwYXNzd29yZA=="},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    const HCLIENT session = HttpConnectUrl(cases[i].url.c_str(), 5, cases[i].options);
    ASSERT_NE(session, INVALID_CLIENT) << std::hex << LastError();
    EXPECT_EQ(Get(session, "/").result, 200);
    EXPECT_EQ(HttpDisconnect(session), 0);
    ASSERT_EQ(server.requests(i).size(), 1u);
    EXPECT_EQ(HeaderOf(server.requests(i)[0], "Authorization"), cases[i].authorization);
  }
}

TEST_F(ConnectTest, BadUrlsAreRefused) {
  struct Case {
    const char* url;
    DWORD options;
    DWORD error;
  };
  const std::vector<Case> cases = {
      {nullptr, 0, QV_ERROR_INVALID_RESOURCE},
      {"", 0, QV_ERROR_INVALID_RESOURCE},
      {" \t ", 0, QV_ERROR_INVALID_RESOURCE},
      {"http://", 0, QV_ERROR_INVALID_HOSTNAME},
      {"http://[::1/", 0, QV_ERROR_INVALID_RESOURCE},
      {"http://127.0.0.1:12x/", 0, QV_ERROR_INVALID_RESOURCE},
      {"http://127.0.0.1/", HTTP_OPTION_PROXY, QV_ERROR_FEATURE_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url ? c.url : "NULL");
    EXPECT_EQ(HttpConnectUrl(c.url, 1, c.options), INVALID_CLIENT);
    EXPECT_EQ(LastError(), c.error);
  }
}

TEST_F(ConnectTest, WideFormsConnectToo) {
  const RawServer server(ConnectionForEach({}));
  const HCLIENT session = HttpConnectW(u"127.0.0.1", server.port(), 5, 0, 0, nullptr);
  ASSERT_NE(session, INVALID_CLIENT);
  EXPECT_EQ(HttpDisconnect(session), 0);
  const std::string url = server.url("/");
  const std::u16string wide(url.begin(), url.end());
  const HCLIENT other = HttpConnectUrlW(wide.c_str(), 5, 0);
  ASSERT_NE(other, INVALID_CLIENT);
  EXPECT_EQ(HttpDisconnect(other), 0);
  EXPECT_EQ(HttpConnectW(nullptr, server.port(), 5, 0, 0, nullptr), INVALID_CLIENT);
  EXPECT_EQ(LastError(), DWORD{QV_ERROR_INVALID_HOSTNAME});
}

}  // namespace
}  // namespace test
