/*
 * Turns SIGINT and SIGTERM into awaitable events through one asio signal set, filled on
 * construction, with a flag that sends waits straight back when nothing is caught.
 */
#include "cli/commands/interrupts.h"

#include <csignal>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quarnel::cli {

struct InterruptListener::Impl {
  explicit Impl(const boost::asio::any_io_executor& executor) : signals(executor) {}
  boost::asio::signal_set signals;
  bool installed = true;
};

InterruptListener::InterruptListener(const boost::asio::any_io_executor& executor)
    : impl_(std::make_unique<Impl>(executor)) {
  boost::system::error_code error;
  impl_->signals.add(SIGINT, error);
  // Skipped after a failure, so `error` keeps the first one.
  if (!error) impl_->signals.add(SIGTERM, error);
  impl_->installed = !error;
}

InterruptListener::~InterruptListener() = default;

void InterruptListener::stop() {
  boost::system::error_code ignored;
  impl_->signals.clear(ignored);
  impl_->signals.cancel(ignored);
  impl_->installed = false;
}

boost::asio::awaitable<void> InterruptListener::next() {
  if (!impl_->installed) co_return;
  // as_tuple hands a cancellation back as a value, so stop() ends this wait without an exception.
  co_await impl_->signals.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
}

}  // namespace quarnel::cli
