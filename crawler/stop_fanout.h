// StopFanout: how a stop reaches the crawl's URL tasks. Each task registers
// how to cancel it while it runs; a stop runs every registered cancel once
// and refuses later registrations. One stop reaches every task without a race
// against the stop per URL, whose losing side would end by throwing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace quarnel::crawler {

class StopFanout {
 public:
  // Removes its cancel when destroyed.
  class Registration {
   public:
    Registration(StopFanout& fanout, std::uint64_t id) : fanout_(&fanout), id_(id) {}
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { fanout_->remove(id_); }

   private:
    StopFanout* fanout_;
    std::uint64_t id_;
  };

  // None when the stop has come already: the task is then not to start.
  // `cancel` may run on any thread and must not call back into the fanout.
  std::unique_ptr<Registration> add(std::function<void()> cancel);
  // Runs every registered cancel; later registrations are refused.
  void stop();
  // A new run of the crawl takes registrations again.
  void reset();

 private:
  void remove(std::uint64_t id);

  std::mutex mutex_;
  bool stopped_ = false;
  std::uint64_t next_id_ = 0;
  std::unordered_map<std::uint64_t, std::function<void()>> cancels_;
};

}  // namespace quarnel::crawler
