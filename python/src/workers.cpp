#include "workers.h"

#include <HalvoZEB.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace halvozeb {
namespace {

// The tables a thread has used: bit k for order k, forward-order and
// bit-reversed-output tables apart (tier 0 keeps them separately).
thread_local uint64_t naturalTables = 0;
thread_local uint64_t bitrevTables = 0;

void releaseTables() {
  for (int order = 0; order < 64; ++order) {
    if (naturalTables >> order & 1) zebcFft(nullptr, order, FFT_RELEASE);
    if (bitrevTables >> order & 1) zebcFft(nullptr, order, FFT_RELEASE | FFT_OUT_BITREV);
  }
  naturalTables = bitrevTables = 0;
}

class Pool {
 public:
  // Queues the tasks and starts threads for those no idle thread can take,
  // up to the pool's limit. Returns how many tasks were queued: when no
  // thread is alive to run them (none could be started), none is, and the
  // caller runs them itself.
  std::size_t submit(std::vector<std::function<void()>>& tasks, int limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (idle_ + starting_ < static_cast<int>(tasks_.size() + tasks.size()) && threads_ < limit) {
      try {
        std::thread(&Pool::serve, this).detach();
      } catch (const std::exception&) {
        break;  // out of threads or memory: fewer threads take the tasks
      }
      ++threads_;
      ++starting_;
    }
    if (threads_ == 0) return 0;
    std::size_t pushed = 0;
    try {
      for (auto& task : tasks) {
        tasks_.push_back(std::move(task));
        ++pushed;
      }
    } catch (...) {
      for (; pushed > 0; --pushed) tasks_.pop_back();  // the caller runs them all
      return 0;
    }
    for (std::size_t k = 0; k < tasks.size(); ++k) wake_.notify_one();  // one waiting thread per task
    return tasks.size();
  }

  int threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

  void setIdle(std::chrono::duration<double> idle) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      idle_time_ = idle;
    }
    wake_.notify_all();  // idle threads measure their wait again
  }

  double idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_time_.count();
  }

 private:
  void serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    --starting_;
    ++idle_;
    for (;;) {
      auto since = std::chrono::steady_clock::now();
      while (tasks_.empty()) {
        if (wake_.wait_until(lock, since + idle_time_) == std::cv_status::timeout && tasks_.empty() &&
            std::chrono::steady_clock::now() >= since + idle_time_) {
          --idle_;
          --threads_;
          lock.unlock();
          releaseTables();
          return;
        }
      }
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      --idle_;
      lock.unlock();
      task();  // never throws: runParts catches what the work throws
      lock.lock();
      ++idle_;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  int threads_ = 0;   // alive, started or starting
  int starting_ = 0;  // started, not yet waiting for tasks
  int idle_ = 0;      // waiting for tasks
  std::chrono::duration<double> idle_time_{10.0};
};

// The pool is never destroyed (its threads end when idle or with the
// process); a child process made by fork starts a pool of its own, since
// the parent's threads are not in it.
Pool* pool = nullptr;
std::once_flag atfork;
std::mutex creating;

Pool& thePool() {
  std::call_once(atfork, [] { pthread_atfork(nullptr, nullptr, [] { pool = nullptr; }); });
  std::lock_guard<std::mutex> lock(creating);
  if (!pool) pool = new Pool;
  return *pool;
}

}  // namespace

int availableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

int poolThreads() { return thePool().threads(); }

void setIdleSeconds(double seconds) { thePool().setIdle(std::chrono::duration<double>(seconds)); }

double idleSeconds() { return thePool().idle(); }

void noteTables(int order, bool outBitrev) {
  (outBitrev ? bitrevTables : naturalTables) |= uint64_t{1} << order;
}

void runParts(int parts, const std::function<void(int)>& work) {
  if (parts <= 1) {
    work(0);
    return;
  }
  std::mutex mutex;
  std::condition_variable finished;
  std::exception_ptr failure;
  int running = parts - 1;
  auto run = [&](int part) {
    std::exception_ptr error;
    try {
      work(part);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (error && !failure) failure = error;
    if (--running == 0) finished.notify_one();
  };
  std::vector<std::function<void()>> tasks;
  std::size_t queued = 0;
  try {
    tasks.reserve(static_cast<std::size_t>(parts - 1));
    for (int part = 1; part < parts; ++part) tasks.emplace_back([&run, part] { run(part); });
    queued = thePool().submit(tasks, availableCpus() - 1);
  } catch (...) {
    // Tasks that could not be made or queued run here.
  }
  for (int part = static_cast<int>(queued) + 1; part < parts; ++part) run(part);
  std::exception_ptr own;
  try {
    work(0);
  } catch (...) {
    own = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(mutex);
  finished.wait(lock, [&] { return running == 0; });
  if (own) std::rethrow_exception(own);
  if (failure) std::rethrow_exception(failure);
}

RowRange rowsOfPart(int64_t rows, int parts, int part) {
  const int64_t first = rows * part / parts, stop = rows * (part + 1) / parts;
  return {first, stop - first};
}

}  // namespace halvozeb
