/* A C program uses the library: it links, and results, error slot and memory work as from C++. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qvhttp12.h"

enum { kTextSize = 256, kTimeoutSeconds = 20 };

static int failures = 0;

static void Check(int condition, const char* text, int line) {
  if (condition) return;
  ++failures;
  printf("line %d: not true: %s (last error 0x%08X)\n", line, text, (unsigned)HttpGetLastError());
}
#define CHECK(condition) Check((condition) != 0, #condition, __LINE__)

static void CheckErrorTexts(void) {
  char text[kTextSize];
  const INT length = HttpGetErrorString(QV_ERROR_CONNECTION_REFUSED, text, kTextSize);
  CHECK(length > 0 && (size_t)length == strlen(text));
  CHECK(strcmp(text, "The connection has been refused by the remote host") == 0);
  CHECK(HttpGetErrorString(QV_ERROR_CONNECTION_REFUSED, NULL, 0) == length);

  WCHAR wide[kTextSize];
  CHECK(HttpGetErrorStringW(QV_ERROR_CONNECTION_REFUSED, wide, kTextSize) == length);
  CHECK(wide[0] == u'T' && wide[length] == 0);
}

static void CheckUrl(void) {
  LPHTTPURLCOMPONENTS url = NULL;
  CHECK(HttpParseUrl("http://me:secret@example.com:8080/a/b?c=d", 0, &url));
  if (url == NULL) return;
  CHECK(url->nScheme == HTTP_SCHEME_HTTP);
  CHECK(url->nPort == 8080);
  CHECK(strcmp(url->lpszHostName, "example.com") == 0);
  CHECK(strcmp(url->lpszResource, "/a/b") == 0);
  CHECK(url->lpszQuery != NULL && strcmp(url->lpszQuery, "c=d") == 0);
  CHECK(url->lpszUserName != NULL && strcmp(url->lpszUserName, "me") == 0);
  CHECK(url->lpszPassword != NULL && strcmp(url->lpszPassword, "secret") == 0);
  CHECK(HttpFreeUrl(url));
}

/* A socket that is bound and does not listen keeps its port closed. */
static int BindClosedPort(UINT* port) {
  struct sockaddr_in address;
  socklen_t length = sizeof(address);
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || bind(fd, (struct sockaddr*)&address, length) != 0 ||
      getsockname(fd, (struct sockaddr*)&address, &length) != 0) {
    perror("cannot bind a port");
    ++failures;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

static void CheckConnections(void) {
  UINT port = 0;
  const int fd = BindClosedPort(&port);
  HttpSetLastError(0);
  const HCLIENT client =
      HttpConnect("127.0.0.1", port, kTimeoutSeconds, HTTP_OPTION_NONE, HTTP_VERSION_DEFAULT, NULL);
  CHECK(client == INVALID_CLIENT);
  CHECK(HttpGetLastError() == QV_ERROR_CONNECTION_REFUSED);
  if (fd >= 0) close(fd);

  CHECK(HttpDisconnect(INVALID_CLIENT) == HTTP_ERROR);
  CHECK(HttpGetLastError() == QV_ERROR_INVALID_HANDLE);
}

int main(void) {
  CHECK(HttpInitialize(NULL, 0));
  CHECK(HttpGetLastError() == 0);
  CheckErrorTexts();
  CheckUrl();
  CheckConnections();
  HttpUninitialize();
  CHECK(HttpConnect("127.0.0.1", 0, kTimeoutSeconds, 0, 0, NULL) == INVALID_CLIENT);
  CHECK(HttpGetLastError() == QV_ERROR_NETWORK_NOT_INITIALIZED);
  if (failures == 0) puts("all right");
  return failures == 0 ? 0 : 1;
}
