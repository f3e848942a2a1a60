/*
 * Writes small sample files, one per picture kind plus a text named .jpg and an empty file, into a
 * temporary directory named after the running test, and also gives a missing path and the
 * directory itself; the directory is removed when the object goes.
 */
#pragma once
// Small files of each kind the picture check tells apart, in a directory of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wxp::domain {

class PictureFiles {
  public:
    // Must be built inside a running test; leftovers of an earlier run are removed first.
    PictureFiles() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("wxp-" + std::string(info->test_suite_name()) + "-" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        using namespace std::string_literals;
        jpeg = Write("a.jpg", "\xFF\xD8\xFF\xE0rest"s);
        png = Write("图 b.png", "\x89PNG\r\n\x1A\n...."s);
        gif = Write("c.gif", "GIF89a..."s);
        bmp = Write("d.bmp", "BM\x36\x00\x01\x00\x00\x00\x00\x00\x36"s);
        text = Write("notes.jpg", "BMW is a car, not a picture"s);
        empty = Write("empty.png", ""s);
        missing = (dir_ / "missing.png").string();
        directory = dir_.string();
    }
    ~PictureFiles() {
        std::error_code ignored;
        // Errors are ignored so the destructor cannot throw.
        std::filesystem::remove_all(dir_, ignored);
    }
    PictureFiles(const PictureFiles&) = delete;
    PictureFiles& operator=(const PictureFiles&) = delete;

    std::string jpeg, png, gif, bmp, text, empty, missing, directory;

  private:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir_ / name;
        // Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path dir_;
};

}  // namespace wxp::domain
