// Bodies written to files as they arrive: a download batch given a folder for
// an address keeps that body on disk, unnamed until its caller names it; a cut
// or oversized transfer leaves nothing behind.
#include "core/file_io.h"
#include "support/temp_dir.h"
#include "web/retry.h"
#include "web/transfer.h"
#include "web/transfer_session.h"

#include "local_server.h"
#include "raw_http_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrani {
namespace {

using namespace std::chrono_literals;

size_t files_in(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// A PNG far larger than any read of the transfer, with every byte value in it.
Bytes large_png() {
  Bytes bytes("\x89PNG\r\n\x1A\n", 8);
  for (size_t i = 0; bytes.size() < 3 * 1024 * 1024 + 11; ++i)
    bytes.push_back(static_cast<char>(i * 7 % 251));
  return bytes;
}

RetryHooks hooks_into(TransferSession* session, const std::string& folder) {
  RetryHooks hooks;
  hooks.waits = {1ms, 1ms};
  hooks.session = session;
  // The second address keeps its body in memory.
  hooks.body_folder = [folder](size_t index) { return index == 1 ? std::string() : folder; };
  return hooks;
}

TEST(BodiesToFiles, ALargeBodyArrivesWholeInItsFileAndNotInMemory) {
  const Bytes picture = large_png();
  test::LocalServer server([&](httplib::Server& routes) {
    routes.Get(R"(/p/\d+)", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(picture, "image/png");
    });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("<html>not found</html>", "text/html");
    });
  });
  test::TempDir dir;
  TransferSession session;
  const std::vector<std::string> urls = {
      server.address("127.0.0.1", "/p/1"), server.address("127.0.0.1", "/p/2"),
      server.address("127.0.0.1", "/p/3"), server.address("127.0.0.1", "/missing")};
  std::vector<FetchAttempt> results = download_all(urls, hooks_into(&session, dir.path()));
  ASSERT_EQ(results.size(), urls.size());

  // Nothing is in the folder under any name before the caller names a file.
  EXPECT_EQ(files_in(dir.path()), 0u);
  EXPECT_EQ(results[1].body, picture);
  EXPECT_FALSE(results[1].body_file);
  for (const size_t i : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(results[i].complete);
    EXPECT_EQ(results[i].status, 200);
    EXPECT_TRUE(results[i].body.empty());
    ASSERT_TRUE(results[i].body_file);
    EXPECT_EQ(body_size(results[i]), picture.size());
    EXPECT_EQ(results[i].body_file->head(), picture.substr(0, PendingFile::kHeadBytes));
  }
  // An error page stays in memory: no file is made for it.
  EXPECT_EQ(results[3].status, 404);
  EXPECT_FALSE(results[3].body_file);
  EXPECT_EQ(results[3].body, "<html>not found</html>");

  std::string error;
  ASSERT_TRUE(results[0].body_file->name(dir.file("one.png"), &error)) << error;
  results[2] = FetchAttempt{};
  Bytes back;
  ASSERT_TRUE(read_file(dir.file("one.png"), back));
  EXPECT_EQ(back, picture);
  EXPECT_EQ(files_in(dir.path()), 1u);
}

// A body cut off part way (after bytes went to its file) and one past the size
// cap fail as any cut transfer does, and leave no file behind.
TEST(BodiesToFiles, ACutOrOversizedBodyLeavesNoFile) {
  const Bytes start(300'000, 'p');
  test::RawHttpServer cut([&](const test::RawRequest&) -> test::RawReply {
    return {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 1000000\r\n\r\n" +
                start,
            false, false};
  });
  test::LocalServer oversized([](httplib::Server& routes) {
    routes.Get("/huge", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("image/jpeg", [](size_t, httplib::DataSink& sink) {
        static const std::string chunk(1 << 20, 'h');
        for (size_t sent = 0; sent <= kMaxBodyBytes; sent += chunk.size()) {
          if (!sink.write(chunk.data(), chunk.size()))
            return false;
        }
        sink.done();
        return true;
      });
    });
  });
  test::TempDir dir;
  TransferSession session;
  RetryHooks hooks = hooks_into(&session, dir.path());
  hooks.body_folder = [&](size_t) { return dir.path(); };
  const std::vector<FetchAttempt> results =
      download_all({"http://127.0.0.1:" + std::to_string(cut.port()) + "/cut.jpg",
                    oversized.address("127.0.0.1", "/huge")},
                   hooks, /*with_retries=*/false);
  ASSERT_EQ(results.size(), 2u);
  for (const FetchAttempt& result : results) {
    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(result.body_file);
    EXPECT_TRUE(result.body.empty());
  }
  EXPECT_EQ(files_in(dir.path()), 0u);
  EXPECT_EQ(PendingFile::open_count(), 0);
}

} // namespace
} // namespace kestrani
