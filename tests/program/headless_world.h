#pragma once

// What the headless tests share: the simulated service on loopback HTTPS, a data directory, and
// an output stream that the test may read while workers write to it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>

#include "sim/service.h"
#include "support/eventually.h"
#include "support/service_start.h"
#include "support/temp_dir.h"

namespace wxp::program::testing {

using namespace std::chrono_literals;
using test::Eventually;
using test::TempDir;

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

// The service with its real long polls (a login poll or sync check is held until there is news),
// and its CA in a file of the data directory for the configuration to name.
struct ServiceWorld {
    ServiceWorld() { EXPECT_TRUE(service->WriteCaFile(caFile.string())); }

    std::string IniText() const { return service->IniSnippet(caFile.string()); }

    TempDir dir;
    std::filesystem::path caFile = dir.Path() / "sim-ca.pem";
    std::unique_ptr<sim::Service> service = test::StartService();
};

}  // namespace wxp::program::testing
