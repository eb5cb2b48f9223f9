// The errors the real file system returns: each failure the tool tells apart
// has its own kind, and every error keeps the system's number that messages
// print.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Each test gets a directory named after the process id, cleared before it is made and again after
// the test, holding a regular file, a directory and a FIFO to open.
class RealFileErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("iniseal-files-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    std::ofstream(m_dir / "file") << "k=1\n";
    fs::create_directory(m_dir / "dir");
    // Asserted, since without the FIFO the fifo case would report a missing file instead.
    ASSERT_EQ(mkfifo((m_dir / "fifo").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::u16string Path(const char* name) const { return (m_dir / name).u16string(); }

  fs::path m_dir;
};

// A directory and a FIFO both open (the FIFO without waiting, since OpenForReading opens
// non-blocking) and are refused after fstat, so both come back as NotRegularFile carrying EINVAL;
// a missing name keeps ENOENT.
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
    // A file comes back exactly when no error does.
    EXPECT_EQ(file != nullptr, !error.Failed()) << c.name;
  }
}

TEST_F(RealFileErrors, CreateNewRefusesATakenNameAndAnUnsafeDirectory) {
  platform::FileSystem& real = platform::RealFileSystem();
  // The name is taken, so creating it fails with EEXIST whichever way CreateLocked goes.
  platform::Result<std::unique_ptr<platform::File>> taken = real.CreateNew(Path("file"));
  EXPECT_EQ(taken.error.Kind(), ErrorKind::FileExists);
  EXPECT_EQ(taken.error.Code(), EEXIST);

  // Mode 0777 lets others write with no sticky bit, so CreateNew refuses before anything is
  // created.
  fs::permissions(m_dir / "dir", fs::perms::all);  // written by others, no sticky bit
  platform::Result<std::unique_ptr<platform::File>> unsafe = real.CreateNew(Path("dir/new"));
  EXPECT_EQ(unsafe.error.Kind(), ErrorKind::UnsafeDirectory);
  EXPECT_FALSE(fs::exists(m_dir / "dir" / "new"));

  platform::Result<std::unique_ptr<platform::File>> created = real.CreateNew(Path("new"));
  ASSERT_FALSE(created.Failed());
  EXPECT_FALSE(created.value->Close().Failed());
  // Disarms the interrupt slot that CreateNew took, before the name is removed.
  platform::ForgetOnInterrupt(Path("new").c_str());
  EXPECT_FALSE(real.Remove(Path("new")).Failed());
  // A second removal finds no name and reports ENOENT.
  EXPECT_EQ(real.Remove(Path("new")).Code(), ENOENT);
}

// A run's temporary file is locked from its creation until its object goes,
// past Close: a later run's tidying leaves it alone until then, and takes
// only the names and files a run leaves.
TEST_F(RealFileErrors, StaleTemporaryFilesGoLiveOnesStay) {
  platform::FileSystem& real = platform::RealFileSystem();
  platform::Result<std::unique_ptr<platform::File>> live = real.CreateNew(Path("t.$$$.12.3"));
  ASSERT_FALSE(live.Failed());
  platform::ForgetOnInterrupt(Path("t.$$$.12.3").c_str());
  // Unlocked regular files of ours with one name each: they stay only because their names are not
  // taken as temporary names of the base.
  const char* const others[] = {"t.$$$.12", "t.$$$.1.2.3", "t.$$$.x.1", "t.$$$x", "t.$$", "file"};
  for (const char* name : others)
    std::ofstream(m_dir / name) << "k=1\n";
  std::ofstream(m_dir / "t.$$$") << "left behind\n";
  // A symbolic link, a file with a second name and a directory each fail IsOwnLoneFile (not
  // regular, two links, not regular), so they stay whatever their names.
  fs::create_symlink(m_dir / "file", m_dir / "t.$$$.1.1");
  std::ofstream(m_dir / "t.$$$.2.2") << "linked\n";
  fs::create_hard_link(m_dir / "t.$$$.2.2", m_dir / "linked");
  fs::create_directory(m_dir / "t.$$$.3.3");

  // Close leaves the lock held, since CreateNew asks for it past close, so the tidying below
  // cannot lock the live file.
  EXPECT_FALSE(live.value->Close().Failed());
  real.RemoveStaleTemporaryFiles(m_dir.u16string(), u"t.$$$");
  EXPECT_FALSE(fs::exists(m_dir / "t.$$$"));
  EXPECT_TRUE(fs::exists(m_dir / "t.$$$.12.3")) << "a live run's file";
  for (const char* name : others)
    EXPECT_TRUE(fs::exists(m_dir / name)) << name;
  EXPECT_TRUE(fs::is_symlink(m_dir / "t.$$$.1.1"));
  EXPECT_TRUE(fs::exists(m_dir / "t.$$$.2.2"));
  EXPECT_TRUE(fs::is_directory(m_dir / "t.$$$.3.3"));

  // Destroying the object releases the lock, and the file now counts as stale.
  live.value.reset();
  real.RemoveStaleTemporaryFiles(m_dir.u16string(), u"t.$$$");
  EXPECT_FALSE(fs::exists(m_dir / "t.$$$.12.3")) << "its run is over";
}

// Another process's lock, as a live run of another program build holds it.
TEST_F(RealFileErrors, StaleTemporaryFileLockedElsewhereStays) {
  std::ofstream(m_dir / "t.$$$") << "k=1\n";
  int fd = open((m_dir / "t.$$$").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // flock locks belong to the open file description, so this lock blocks RemoveIfStale's own open
  // even within one process.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  platform::RealFileSystem().RemoveStaleTemporaryFiles(m_dir.u16string(), u"t.$$$");
  EXPECT_TRUE(fs::exists(m_dir / "t.$$$"));
  close(fd);
  platform::RealFileSystem().RemoveStaleTemporaryFiles(m_dir.u16string(), u"t.$$$");
  EXPECT_FALSE(fs::exists(m_dir / "t.$$$"));
}

}  // namespace
