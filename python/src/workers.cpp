#include "workers.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace halvozeb {
namespace {

class Pool {
 public:
  void submit(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
      // One thread per waiting task, up to what has ever been asked for at once.
      if (idle_ < static_cast<int>(tasks_.size())) {
        std::thread(&Pool::serve, this).detach();
        ++idle_;
      }
    }
    wake_.notify_one();
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !tasks_.empty(); });
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      --idle_;
      lock.unlock();
      task();
      lock.lock();
      ++idle_;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  int idle_ = 0;
};

// The pool is never destroyed (its threads wait until the process ends); a
// child process made by fork starts a pool of its own, since the parent's
// threads are not in it.
Pool* pool = nullptr;
std::once_flag atfork;

Pool& thePool() {
  std::call_once(atfork, [] { pthread_atfork(nullptr, nullptr, [] { pool = nullptr; }); });
  static std::mutex creating;
  std::lock_guard<std::mutex> lock(creating);
  if (!pool) pool = new Pool;
  return *pool;
}

}  // namespace

void runParts(int parts, const std::function<void(int)>& work) {
  if (parts <= 1) {
    work(0);
    return;
  }
  std::mutex mutex;
  std::condition_variable finished;
  int running = parts - 1;
  Pool& threads = thePool();
  for (int part = 1; part < parts; ++part)
    threads.submit([&, part] {
      work(part);
      std::lock_guard<std::mutex> lock(mutex);
      if (--running == 0) finished.notify_one();
    });
  work(0);
  std::unique_lock<std::mutex> lock(mutex);
  finished.wait(lock, [&] { return running == 0; });
}

RowRange rowsOfPart(int64_t rows, int parts, int part) {
  const int64_t first = rows * part / parts, stop = rows * (part + 1) / parts;
  return {first, stop - first};
}

}  // namespace halvozeb
