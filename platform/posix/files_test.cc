// The errors the real file system returns: each failure the tool tells apart
// has its own kind, and every error keeps the system's number that messages
// print.

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;

class RealFileErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("iniseal-files-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    std::ofstream(m_dir / "file") << "k=1\n";
    fs::create_directory(m_dir / "dir");
    ASSERT_EQ(mkfifo((m_dir / "fifo").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::u16string Path(const char* name) const { return (m_dir / name).u16string(); }

  fs::path m_dir;
};

TEST_F(RealFileErrors, OpenForReadingTellsWhatIsNoFile) {
  const struct {
    const char* name;
    ErrorKind kind;
    int code;
  } cases[] = {
      {"file", ErrorKind::None, 0},
      {"dir", ErrorKind::NotRegularFile, EINVAL},
      {"fifo", ErrorKind::NotRegularFile, EINVAL},
      {"missing", ErrorKind::System, ENOENT},
  };
  for (const auto& c : cases) {
    auto [file, error] = platform::RealFileSystem().OpenForReading(Path(c.name));
    EXPECT_EQ(error.Kind(), c.kind) << c.name;
    EXPECT_EQ(error.Code(), c.code) << c.name;
    EXPECT_EQ(file != nullptr, !error.Failed()) << c.name;
  }
}

TEST_F(RealFileErrors, CreateNewRefusesATakenNameAndAnUnsafeDirectory) {
  platform::FileSystem& real = platform::RealFileSystem();
  platform::Result<std::unique_ptr<platform::File>> taken = real.CreateNew(Path("file"));
  EXPECT_EQ(taken.error.Kind(), ErrorKind::FileExists);
  EXPECT_EQ(taken.error.Code(), EEXIST);

  fs::permissions(m_dir / "dir", fs::perms::all);  // written by others, no sticky bit
  platform::Result<std::unique_ptr<platform::File>> unsafe = real.CreateNew(Path("dir/new"));
  EXPECT_EQ(unsafe.error.Kind(), ErrorKind::UnsafeDirectory);
  EXPECT_FALSE(fs::exists(m_dir / "dir" / "new"));

  platform::Result<std::unique_ptr<platform::File>> created = real.CreateNew(Path("new"));
  ASSERT_FALSE(created.Failed());
  EXPECT_FALSE(created.value->Close().Failed());
  platform::RemoveOnInterrupt(nullptr);
  EXPECT_FALSE(real.Remove(Path("new")).Failed());
  EXPECT_EQ(real.Remove(Path("new")).Code(), ENOENT);
}

}  // namespace
