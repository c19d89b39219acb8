#pragma once
// A fresh directory under the system's temporary directory ($TMPDIR, or /tmp), removed with
// everything in it when the object ends. Made the current directory on request, for code that
// reads relative paths such as the settings file search; the previous current directory comes
// back when the object ends.
#include <string>

class TempDir {
  public:
    enum class Enter { no, yes };

    // `prefix` starts the directory's name; throws std::runtime_error when it cannot be made.
    explicit TempDir(const std::string& prefix = "kolvu-test", Enter enter = Enter::no);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes `text` to `name` (relative to the directory), making the folders on the way; the
    // file's full path.
    std::string write(const std::string& name, const std::string& text) const;

  private:
    std::string path_;
    std::string previous_;  // the current directory before, when this one was entered
};
