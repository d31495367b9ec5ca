// Streamed responses: the head first, then the body piece by piece, with a
// slow reader pausing the transfer, silence ending it, and bodies as sent.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <string>

#include "fetch/content_decoder.h"
#include "fetch/fetch_test_support.h"
#include "fetch/http_transport.h"
#include "testing/compression.h"
#include "testing/fixture_server.h"

namespace quarnel::fetch {
namespace {

using quarnel::testing::FixtureServer;
using quarnel::testing::Response;
using fetch::testing::run;

// What one transfer gave. `failure` is set only by the piece that ends the body; a transfer that
// fails before its head leaves its reason in response.head.failure.
struct Read {
  StreamedResponse response;
  std::string body;
  std::size_t pieces = 0;
  std::size_t largest_piece = 0;
  std::optional<SendError> failure;
};

// The URL and headers are taken by value and so live in the coroutine's frame. The transport is
// only referenced and must outlive the run.
boost::asio::awaitable<Read> read_all(HttpTransport& transport, std::string url,
                                      std::vector<std::string> headers = {}) {
  Read out;
  TransportRequest request{std::move(url), std::move(headers), 0, std::nullopt};
  out.response = co_await transport.open(std::move(request));
  // Without a body there is nothing to read, and next() must not be called; the caller finds the
  // reason in the head.
  if (!out.response.body) co_return out;
  for (;;) {
    BodyStream::Piece piece = co_await out.response.body->next();
    // The end piece comes last, after both good and broken bodies; only its failure tells them
    // apart.
    if (piece.end) {
      out.failure = piece.failure;
      break;
    }
    ++out.pieces;
    out.largest_piece = std::max(out.largest_piece, piece.bytes.size());
    out.body += piece.bytes;
  }
  co_return out;
}

std::unique_ptr<HttpTransport> make_transport(boost::asio::io_context& ctx, TransportSettings settings) {
  // Overrides whatever the caller passed, so idle_timeout is the one time limit that a test here
  // sets itself.
  settings.timeout_secs = 0;
  auto made = HttpTransport::create(ctx.get_executor(), std::move(settings));
  // A fatal ASSERT is not possible here, because it needs a function that returns void.
  EXPECT_TRUE(made.ok());
  return std::move(*made);
}

TEST(BodyStream, HeadThenWholeBody) {
  FixtureServer server;
  Response big = Response::text(200, "");
  big.generated_size = 3 * 1024 * 1024;
  server.serve("/big", big);
  server.serve("/small", Response::text(201, "hello").header("ETag", "\"e1\""));
  boost::asio::io_context ctx;
  auto transport = make_transport(ctx, {});

  Read small = run(ctx, read_all(*transport, server.url("/small")));
  EXPECT_TRUE(small.response.head.got_response);
  EXPECT_EQ(small.response.head.status, 201);
  EXPECT_EQ(small.response.head.status_line, "HTTP/1.1 201 Created");
  EXPECT_EQ(small.body, "hello");
  EXPECT_FALSE(small.failure);

  // The second request goes through the same transport, after the first body was read to its end.
  Read big_read = run(ctx, read_all(*transport, server.url("/big")));
  EXPECT_EQ(big_read.body.size(), 3u * 1024 * 1024);
  EXPECT_FALSE(big_read.failure);
}

// A reader that never keeps up still gets pieces of bounded size: the
// transfer waits for it instead of buffering the body.
TEST(BodyStream, SlowReaderPausesTheTransfer) {
  FixtureServer server;
  Response big = Response::text(200, "");
  big.generated_size = 8 * 1024 * 1024;
  server.serve("/big", big);
  boost::asio::io_context ctx;
  auto transport = make_transport(ctx, {});
  // The coroutine uses the lambda's captures by reference, so the lambda must stay alive until the
  // run is over. As a named local it does; a temporary called on the spot could be gone at the
  // first suspension.
  auto slow_read = [&]() -> boost::asio::awaitable<Read> {
    Read out;
    TransportRequest request{server.url("/big"), {}, 0, std::nullopt};
    out.response = co_await transport->open(std::move(request));
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    for (;;) {
      // Lets the server write far ahead of the reader.
      timer.expires_after(std::chrono::milliseconds(2));
      co_await timer.async_wait(boost::asio::use_awaitable);
      auto piece = co_await out.response.body->next();
      if (piece.end) break;
      out.largest_piece = std::max(out.largest_piece, piece.bytes.size());
      out.body += piece.bytes;
    }
    co_return out;
  };
  Read read = run(ctx, slow_read());
  EXPECT_EQ(read.body.size(), 8u * 1024 * 1024);
  // A piece may pass 256 KiB by at most one libcurl write. With the usual 16 KiB write size that
  // is 278,528 bytes, so the 8 MiB body has to arrive in at least 31 pieces.
  EXPECT_LE(read.largest_piece, 256u * 1024 + CURL_MAX_WRITE_SIZE);
}

TEST(BodyStream, SilenceEndsTheTransferAsATimeout) {
  FixtureServer server;
  Response stalled = Response::text(200, std::string(1000, 'x'));
  // The server announces 1,000 bytes' worth of text but goes silent after 100. Those 100 must
  // still reach the reader before the timeout is reported.
  stalled.stall_after = 100;
  server.serve("/stall", stalled);
  Response late = Response::text(200, "late");
  // The head comes 2,000 ms late against an idle limit of 150 ms, so silence before the head is
  // tested as well as silence within the body.
  late.header_delay = std::chrono::milliseconds(2000);
  server.serve("/late", late);
  boost::asio::io_context ctx;
  TransportSettings settings;
  settings.idle_timeout = std::chrono::milliseconds(150);
  auto transport = make_transport(ctx, settings);

  Read stall = run(ctx, read_all(*transport, server.url("/stall")));
  EXPECT_EQ(stall.body.size(), 100u);
  ASSERT_TRUE(stall.failure);
  EXPECT_EQ(stall.failure->kind, FetchErrorKind::timeout) << stall.failure->message;

  Read no_head = run(ctx, read_all(*transport, server.url("/late")));
  // No head means no body stream, so this timeout can only be reported in the head.
  EXPECT_FALSE(no_head.response.body);
  ASSERT_TRUE(no_head.response.head.failure);
  EXPECT_EQ(no_head.response.head.failure->kind, FetchErrorKind::timeout);
}

// A decoded stream ends whole only when its compressed stream does.
TEST(BodyStream, DecodedBodiesEndWithTheirCompressedStream) {
  FixtureServer server;
  std::string text;
  // The numbers repeat only after 10,007 steps, so the text stays poorly compressible and half of
  // its gzip stream still holds plenty to decode.
  for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919 % 10007) + " ";
  Response whole = quarnel::testing::encoded_response("gzip", text);
  Response cut = whole;
  // Half the compressed bytes leave a stream that starts well and never reaches its end marker.
  cut.body.resize(whole.body.size() / 2);
  server.serve("/whole", whole);
  server.serve("/cut", cut);
  boost::asio::io_context ctx;
  auto transport = make_transport(ctx, {});

  Read read = run(ctx, read_all(*transport, server.url("/whole")));
  // The message is read only when the check fails, so the empty optional of a good read is not
  // dereferenced.
  EXPECT_FALSE(read.failure) << read.failure->message;
  EXPECT_EQ(read.body, text);

  Read broken = run(ctx, read_all(*transport, server.url("/cut")));
  ASSERT_TRUE(broken.failure);
  EXPECT_EQ(broken.failure->message, broken_body_message("gzip", kStreamEndsEarly));
  // What was decoded before the break is still delivered and must be a true beginning of the text,
  // though not all of it.
  EXPECT_TRUE(text.starts_with(broken.body));
  EXPECT_LT(broken.body.size(), text.size());
}

TEST(BodyStream, BodiesAsSentWithoutDecoding) {
  FixtureServer server;
  server.serve("/z", quarnel::testing::encoded_response("gzip", "<p>plain</p>"));
  boost::asio::io_context ctx;
  TransportSettings settings;
  settings.decode_content = false;
  auto transport = make_transport(ctx, settings);
  // The fixture sends gzip whatever the request asks for, so the body shows that decoding is off
  // and the recorded request shows that the caller's header was sent.
  Read read = run(ctx, read_all(*transport, server.url("/z"), {"Accept-Encoding: identity"}));
  // Compares with a second compression of the same text, which relies on gzip_compress giving the
  // same bytes each time.
  EXPECT_EQ(read.body, quarnel::testing::gzip_compress("<p>plain</p>"));
  EXPECT_EQ(server.requests_for("/z").at(0).header("Accept-Encoding"), "identity");
}

// Dropping the body half-way abandons that transfer; the next one works.
TEST(BodyStream, DroppedBodyLeavesTheTransportUsable) {
  FixtureServer server;
  Response big = Response::text(200, "");
  // At 16 MiB the body is far from complete when its first piece has been read.
  big.generated_size = 16 * 1024 * 1024;
  server.serve("/big", big);
  server.serve("/ok", Response::text(200, "ok"));
  boost::asio::io_context ctx;
  auto transport = make_transport(ctx, {});
  auto partial = [&]() -> boost::asio::awaitable<std::size_t> {
    TransportRequest request{server.url("/big"), {}, 0, std::nullopt};
    auto response = co_await transport->open(std::move(request));
    auto piece = co_await response.body->next();
    // The response, with its body stream, is a local of the coroutine and is destroyed with it,
    // while the transfer is still under way.
    co_return piece.bytes.size();
  };
  EXPECT_GT(run(ctx, partial()), 0u);
  // Uses the same transport and context again, so anything left behind by the dropped transfer
  // would show here.
  Read ok = run(ctx, read_all(*transport, server.url("/ok")));
  EXPECT_EQ(ok.body, "ok");
}

}  // namespace
}  // namespace quarnel::fetch
