#pragma once

// What the headless tests share: the simulated service on loopback HTTPS, a data directory, and
// an output stream that the test may read while workers write to it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>

#include "sim/service.h"

namespace wxp::program::testing {

using namespace std::chrono_literals;

// A stream buffer that collects everything written, readable from another thread.
class LockedSink final : public std::streambuf {
  public:
    std::string Text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        std::lock_guard lock(mutex_);
        text_ += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard lock(mutex_);
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Real-time polling for something the workers bring about.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("wxp-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The service with its real long polls (a login poll or sync check is held until there is news),
// and its CA in a file of the data directory for the configuration to name.
struct ServiceWorld {
    ServiceWorld() {
        EXPECT_TRUE(service->Start());
        EXPECT_TRUE(service->WriteCaFile(caFile.string()));
    }

    std::string IniText() const { return service->IniSnippet(caFile.string()); }

    TempDir dir;
    std::filesystem::path caFile = dir.Path() / "sim-ca.pem";
    std::unique_ptr<sim::Service> service = std::make_unique<sim::Service>();
};

}  // namespace wxp::program::testing
