#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wxp::program {

// The file name of the kept state in the data directory.
inline constexpr std::string_view kStateFileName = "state.ini";

// Values the program keeps across restarts, as an INI file of its own in the data directory.
// Sections belong to whoever fills them (the window's settings and positions, counters of other
// features); this class only holds, reads and writes them. Safe to use from any thread.
//
// Every value is written in double quotes, with control characters, '"', '\', ',', bytes that
// are not UTF-8 and the outer blanks of a list's items as \xHH, so any text reads back byte for
// byte (line breaks in a greeting, a comma inside a name of a list, " 福利群"). A hand-edited
// plain `Key=Value` still reads, and is written back in that form at the next write. The items
// of a list are never empty: an empty one is not kept.
class StateFile {
  public:
    enum class LoadStatus { Missing, Loaded, Unreadable };
    struct Load {
        LoadStatus status = LoadStatus::Missing;
        std::string problem;  // why the file could not be read; empty otherwise
    };

    explicit StateFile(std::filesystem::path file);
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    const std::filesystem::path& Path() const { return file_; }

    // Replaces the values held with the file's. A file that cannot be read (an I/O error, a
    // directory, a line the INI reader rejects) gives no values and stays where it is; the next
    // Write() first renames it to "<name>.bad", so it is never overwritten.
    Load Read();
    // The same for a file's text.
    Load ReadText(std::string_view text);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // A list written with SetList: the items in order; empty when the key is absent.
    std::vector<std::string> GetList(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    void SetList(std::string_view section, std::string_view key,
                 const std::vector<std::string>& items);

    // The file's text as Write() would write it.
    std::string Text() const;

    // Writes every value atomically: a temporary file beside the target, flushed to disk, then
    // renamed over it, so a crash leaves the old file or the new one, never half of one.
    bool Write();

  private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;  // escaped, in insertion order
    };

    Load ParseLocked(std::string_view text);
    const std::string* FindLocked(std::string_view section, std::string_view key) const;
    void SetLocked(std::string_view section, std::string_view key, std::string escaped);
    bool SetAsideUnreadable();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::vector<Section> sections_;
    bool unreadableInPlace_ = false;
    std::mutex writeMutex_;  // one write at a time: they share the temporary file
};

}  // namespace wxp::program
