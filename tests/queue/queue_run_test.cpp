// The worker of a queue: what it transfers, and how its run is controlled.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "queue/queue_fixture.h"
#include "support/loopback.h"
#include "support/messages.h"
#include "support/raw_server.h"
#include "support/web_server.h"

namespace {

constexpr DWORD kCanceledState = HTTP_QUEUE_FILE_FAILED + HTTP_QUEUE_FILE_CANCELED;
constexpr DWORD kLongWaitMs = 60000;
constexpr UINT kLongTimeout = 60;  // seconds

class QueueRunTest : public test::QueueTest {
 protected:
  // Answers every request for /held with half a body, and with the rest once the gate is open.
  test::RawServer server_{[this](test::Connection& connection) {
    while (const auto request = connection.ReadRequest()) {
      const bool held = request->starts_with("GET /held");
      const std::string answer = test::Response("200 OK", {}, body_);
      const std::size_t half = answer.size() - body_.size() / 2;
      connection.Send(answer.substr(0, held ? half : answer.size()));
      if (!held) continue;
      while (!open_ && server_.Pause(std::chrono::milliseconds(2))) continue;
      if (!connection.Send(answer.substr(half))) return;
    }
  }};
  const std::string body_ = test::Pattern(4096);
  std::atomic<bool> open_{false};
};

TEST_F(QueueRunTest, TransfersFilesInOrderWhateverHappensToOne) {
  const test::WebServer web;
  const test::RefusingPort refusing;
  const std::string content = test::Pattern(300000);
  web.AddFile("a.bin", content);
  web.AddFile("secret", "secret");
  folder_.Write("up.bin", content);
  const std::string port = std::to_string(web.port());
  const HQUEUE queue = Create(0, 5);
  Add(queue, "1", web.url("/a.bin?x=1"));
  Add(queue, "2", web.url("/no/such"));
  Add(queue, "3", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/x");
  Add(queue, "4", "http://user:password@127.0.0.1:" + port + "/basic/secret");
  Add(queue, "5", "http://user:wrong@127.0.0.1:" + port + "/basic/secret");
  Add(queue, "up.bin", web.url("/dav/put.bin"), HTTP_QUEUE_UPLOAD);
  Add(queue, "7", web.url("/a.bin"), 4);
  ASSERT_EQ(HttpAddQueuedFileExA(queue, HTTP_QUEUE_DOWNLOAD, "127.0.0.1", web.port(),
                                 HTTP_AUTH_BASIC, " user", " password", folder_.file("8").c_str(),
                                 "\\basic\\secret", 0, 0, nullptr),
            8u);

  test::QueueObserver observer;
  ASSERT_TRUE(Start(queue, &observer));
  DWORD elapsed = 0;
  DWORD error = 1;
  EXPECT_TRUE(HttpWaitForQueue(queue, kLongWaitMs, &elapsed, &error)) << std::hex << LastError();
  EXPECT_EQ(LastError(), 0u);
  EXPECT_EQ(error, 0u);
  EXPECT_GE(elapsed, 7u * 250);

  constexpr DWORD kErrors[] = {
      0, QV_ERROR_FILE_NOT_FOUND, QV_ERROR_CONNECTION_REFUSED, 0, QV_ERROR_ACCESS_DENIED, 0, 0, 0};
  for (DWORD id = 1; id <= 8; ++id) {
    const HTTPQUEUEDFILEA file = FileOf(queue, id);
    EXPECT_EQ(file.dwFileState, kErrors[id - 1] == 0 ? 1u : 2u) << id;
    if (kErrors[id - 1] == 0 || id == 3) {
      EXPECT_EQ(file.dwError, kErrors[id - 1]) << id;
    }
    EXPECT_EQ(file.dwError != 0, kErrors[id - 1] != 0) << id;
  }
  EXPECT_TRUE(folder_.Read("1") == content);
  EXPECT_EQ(folder_.Read("4"), "secret");
  EXPECT_EQ(folder_.Read("8"), "secret");
  EXPECT_TRUE(web.ReadDav("put.bin") == content);
  EXPECT_FALSE(std::filesystem::exists(folder_.file("7")));
  EXPECT_EQ(FileOf(queue, 6).qwBytesCopied, content.size());
  EXPECT_EQ(FileOf(queue, 2).qwBytesCopied, 0u);

  const HTTPQUEUESTATUS status = StatusOf(queue);
  EXPECT_EQ(status.dwQueueState, DWORD{HTTP_QUEUE_STOPPED});
  EXPECT_EQ(status.dwThreadId, 0u);
  EXPECT_EQ(status.dwWaitingFiles, 0u);
  EXPECT_EQ(status.dwCompletedFiles, 5u);
  EXPECT_EQ(status.dwFailedFiles, 3u);
  EXPECT_EQ(status.dwCurrentFile, 0u);
  EXPECT_EQ(status.qwLastBytes, 6u);
  EXPECT_EQ(status.qwTotalBytes, 2 * content.size() + 2 * 6);
  EXPECT_EQ(observer.Count(HTTP_EVENT_QUEUE), 2);
  EXPECT_EQ(observer.Count(HTTP_EVENT_UPLOAD), 1);
  EXPECT_GE(observer.Count(HTTP_EVENT_PROGRESS), 4);
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_STOPPED, HttpWaitForQueue(queue, 0, nullptr, nullptr));

  // Nothing is transferred again, until it is asked for.
  ASSERT_TRUE(Start(queue, &observer));
  EXPECT_TRUE(observer.WaitFor(HTTP_EVENT_QUEUE, 4));
  EXPECT_EQ(StatusOf(queue).qwTotalBytes, status.qwTotalBytes);
  EXPECT_TRUE(HttpResetQueue(queue, HTTP_QUEUE_FILE_FAILED));
  EXPECT_EQ(StatusOf(queue).dwWaitingFiles, 3u);
}

TEST_F(QueueRunTest, AFilterLeavesOtherFilesWaiting) {
  const HQUEUE queue = Create();
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_EMPTY, HttpStartQueue(queue, 0, 0, nullptr, 0));
  Add(queue, "1", server_.url("/x"));
  EXPECT_QUEUE_ERROR(QV_ERROR_INVALID_PARAMETER, HttpStartQueue(queue, 0, 1, nullptr, 0));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_STOPPED, HttpSuspendQueue(queue));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_STOPPED, HttpGetQueueThread(queue));
  EXPECT_EQ(HttpGetQueueClient(queue), INVALID_CLIENT);
  EXPECT_EQ(LastError(), QV_ERROR_QUEUE_STOPPED);
  ASSERT_TRUE(Start(queue, nullptr, HTTP_QUEUE_UPLOAD | HTTP_QUEUE_LOCALNAME));
  EXPECT_TRUE(WaitForWorkerEnd(queue));
  EXPECT_EQ(FileOf(queue, 1).dwFileState, HTTP_QUEUE_FILE_WAITING);
  ASSERT_TRUE(Start(queue, nullptr, HTTP_QUEUE_UPLOAD | HTTP_QUEUE_DOWNLOAD));
  EXPECT_TRUE(WaitForWorkerEnd(queue));
  EXPECT_EQ(FileOf(queue, 1).dwFileState, HTTP_QUEUE_FILE_COMPLETE);
}

TEST_F(QueueRunTest, SuspensionTakesEffectBetweenFiles) {
  const HQUEUE queue = Create();
  for (const char* name : {"1", "2", "3"}) Add(queue, name, server_.url("/held"));
  test::QueueObserver observer;
  ASSERT_TRUE(Start(queue, &observer));
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_FALSE(HttpWaitForQueue(queue, 0, nullptr, nullptr));
  EXPECT_EQ(LastError(), 0u);
  EXPECT_QUEUE_ERROR(QV_ERROR_OPERATION_TIMEOUT, HttpWaitForQueue(queue, 1, nullptr, nullptr));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpRemoveQueuedFile(queue, 3));
  ASSERT_TRUE(HttpSuspendQueue(queue));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_LOCKED, HttpRemoveQueuedFile(queue, 1));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_PAUSED, HttpWaitForQueue(queue, 1, nullptr, nullptr));
  open_ = true;
  ASSERT_TRUE(observer.WaitFor(HTTP_EVENT_QUEUE, 2));
  EXPECT_EQ(FileOf(queue, 1).dwFileState, HTTP_QUEUE_FILE_COMPLETE);
  EXPECT_EQ(StatusOf(queue).dwCurrentFile, 0u);
  EXPECT_EQ(HttpGetQueueClient(queue), INVALID_CLIENT);
  EXPECT_EQ(LastError(), QV_ERROR_NO_QUEUED_TRANSFER);
  EXPECT_TRUE(HttpRemoveQueuedFile(queue, 2));
  Add(queue, "4", server_.url("/x"));
  ASSERT_TRUE(HttpResumeQueue(queue));
  EXPECT_TRUE(HttpWaitForQueue(queue, kLongWaitMs, nullptr, nullptr));
  EXPECT_EQ(StatusOf(queue).dwCompletedFiles, 3u);
  EXPECT_EQ(server_.requests().size(), 3u);
  EXPECT_EQ(observer.Count(HTTP_EVENT_QUEUE), 4);
}

TEST_F(QueueRunTest, CancelEndsTheFileInProgressOnly) {
  const HQUEUE queue = Create();
  for (const char* name : {"1", "2", "3"})
    Add(queue, name, server_.url(name[0] == '1' ? "/held" : "/x"));
  ASSERT_TRUE(Start(queue));
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_TRUE(HttpCancelQueuedFile(queue, 2));
  EXPECT_TRUE(HttpCancelQueuedFile(queue, 0));
  EXPECT_TRUE(HttpWaitForQueue(queue, kLongWaitMs, nullptr, nullptr));
  EXPECT_EQ(FileOf(queue, 1).dwFileState, kCanceledState);
  EXPECT_EQ(FileOf(queue, 1).dwError, QV_ERROR_OPERATION_CANCELED);
  EXPECT_EQ(FileOf(queue, 2).dwFileState, kCanceledState);
  EXPECT_EQ(FileOf(queue, 3).dwFileState, HTTP_QUEUE_FILE_COMPLETE);
  const HTTPQUEUESTATUS status = StatusOf(queue);
  EXPECT_EQ(status.dwFailedFiles, 2u);
  EXPECT_EQ(status.dwCompletedFiles, 1u);
  EXPECT_EQ(status.dwWaitingFiles, 0u);
}

TEST_F(QueueRunTest, AFileThatIsConnectingCanBeCancelled) {
  const test::SilentPort silent;
  const HQUEUE queue = Create(0, kLongTimeout);
  Add(queue, "1", "http://127.0.0.1:" + std::to_string(silent.port()) + "/x");
  ASSERT_TRUE(Start(queue));
  ASSERT_TRUE(WaitForCurrentFile(queue, 1));
  EXPECT_EQ(HttpGetQueueClient(queue), INVALID_CLIENT);
  EXPECT_EQ(LastError(), QV_ERROR_NO_QUEUED_TRANSFER);
  EXPECT_TRUE(HttpCancelQueuedFile(queue, 0));
  EXPECT_EQ(FileOf(queue, 1).dwFileState, kCanceledState);
  EXPECT_QUEUE_ERROR(QV_ERROR_INVALID_QUEUE_FILE, HttpCancelQueuedFile(queue, 0));
  EXPECT_TRUE(HttpWaitForQueue(queue, kLongWaitMs, nullptr, nullptr));
  EXPECT_EQ(FileOf(queue, 1).dwFileState, kCanceledState);
  EXPECT_EQ(FileOf(queue, 1).dwError, QV_ERROR_OPERATION_CANCELED);
  EXPECT_LT(FileOf(queue, 1).dwTimeElapsed, kLongTimeout * 1000);  // it did not wait for its time
  EXPECT_EQ(StatusOf(queue).dwFailedFiles, 1u);
  EXPECT_EQ(StatusOf(queue).dwWaitingFiles, 0u);
}

TEST_F(QueueRunTest, AStoppedWorkerFinishesItsFile) {
  const HQUEUE queue = Create();
  for (const char* name : {"1", "2"}) Add(queue, name, server_.url("/held"));
  ASSERT_TRUE(Start(queue));
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_TRUE(HttpStopQueue(queue));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_STOPPED, HttpStopQueue(queue));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_STOPPED, HttpResumeQueue(queue));
  // Until it has, nothing may pull the file away from under it.
  EXPECT_EQ(HttpGetThreadQueue(HttpGetQueueThread(queue)), queue);
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpStartQueue(queue, 0, 0, nullptr, 0));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpClearQueue(queue));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpResetQueue(queue, 0));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpDeleteQueue(queue));
  open_ = true;
  EXPECT_TRUE(WaitForWorkerEnd(queue));
  EXPECT_EQ(StatusOf(queue).dwCompletedFiles, 1u);
  ASSERT_TRUE(Start(queue));
  EXPECT_TRUE(HttpWaitForQueue(queue, kLongWaitMs, nullptr, nullptr));
  EXPECT_EQ(StatusOf(queue).dwCompletedFiles, 2u);
  EXPECT_EQ(FileOf(queue, 2).qwBytesCopied, body_.size());
}

TEST_F(QueueRunTest, DeletionWaitsForTheWorker) {
  const HQUEUE queue = Create();
  for (const char* name : {"1", "2"}) Add(queue, name, server_.url("/held"));
  std::atomic<bool> deleted{false};
  std::atomic<int> late{0};
  test::QueueObserver observer([&](UINT_PTR, UINT) { late += deleted ? 1 : 0; });
  ASSERT_TRUE(Start(queue, &observer));
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpDeleteQueue(queue));
  EXPECT_EQ(StatusOf(queue).dwTotalFiles, 2u);
  EXPECT_TRUE(HttpCancelQueuedFile(queue, 0));
  EXPECT_TRUE(test::WaitUntil([&] { return HttpDeleteQueue(queue) != FALSE; }));
  deleted = true;
  EXPECT_EQ(HttpGetQueueStatus(queue, nullptr), HTTP_ERROR);
  EXPECT_EQ(observer.Count(HTTP_EVENT_QUEUE), 2);
  EXPECT_EQ(late, 0);
}

TEST_F(QueueRunTest, ACallbackFindsItsQueueAndItsSession) {
  const HQUEUE queue = Create();
  Add(queue, "1", server_.url("/x"));
  int progress = 0;
  const auto look = [&](UINT_PTR handle, UINT event) {
    if (event == HTTP_EVENT_QUEUE) {
      EXPECT_EQ(handle, queue);
      return;
    }
    ++progress;
    EXPECT_EQ(HttpGetThreadQueue(0), queue);
    EXPECT_EQ(HttpGetQueueThread(0), GetCurrentThreadId());
    EXPECT_EQ(HttpGetQueueClient(0), handle);
    EXPECT_EQ(HttpGetQueueClient(queue), handle);
    EXPECT_QUEUE_ERROR(QV_ERROR_THREAD_DEADLOCK, HttpWaitForQueue(queue, 1000, nullptr, nullptr));
    EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpStartQueue(queue, 0, 0, nullptr, 0));
    EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING,
                       HttpAddQueuedFileA(queue, 1, "x", "http://h.example/", 0, 0));
    EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpRemoveQueuedFile(queue, 1));
    EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpClearQueue(queue));
    EXPECT_TRUE(HttpSuspendQueue(queue));
    EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_LOCKED, HttpRemoveQueuedFile(queue, 1));
    EXPECT_QUEUE_ERROR(QV_ERROR_QUEUE_RUNNING, HttpResetQueue(queue, 0));
    EXPECT_EQ(HttpFindQueuedFileA(queue, "x", 0, 0), 1u);
    EXPECT_TRUE(HttpResumeQueue(queue));
  };
  test::QueueObserver observer(look);
  ASSERT_TRUE(Start(queue, &observer));
  EXPECT_TRUE(observer.WaitFor(HTTP_EVENT_QUEUE, 2));
  EXPECT_GT(progress, 0);
  EXPECT_EQ(StatusOf(queue).dwCompletedFiles, 1u);
  EXPECT_EQ(HttpGetThreadQueue(0), INVALID_QUEUE);
  EXPECT_EQ(LastError(), QV_ERROR_INVALID_PARAMETER);
  EXPECT_QUEUE_ERROR(QV_ERROR_INVALID_QUEUE_HANDLE, HttpGetQueueThread(0));
}

}  // namespace
