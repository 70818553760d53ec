/*
 * Tests for the save file, which holds 256 words of 4 bytes (1024 bytes) chained by
 * ScrambleSaveValues and undone by UnscrambleSaveWords. The tests check how values round-trip
 * through WriteSaveData and LoadSaveData, what start-up does with and without the save folder, and
 * how files that are too short, too long or unreadable are read. Writes that fail, and a writer
 * killed partway, must leave the previous whole save in place with no ".tmp" file behind. Several
 * tests change the working directory, the file size limit or the SIGXFSZ handler, and each one
 * puts them back before it asserts.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <random>
#include <signal.h>

#include "framework/SaveData.h"
#include "platform/Headless.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace {

// Random values fill only the first kPersistentValueCount entries and the rest of the
// kSaveWordCount words stay 0, so a table read back can be compared whole. A fixed seed gives the
// same table on every run.
std::vector<int> TableWith(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int> values(kSaveWordCount, 0);
  for (int i = 0; i < kPersistentValueCount; ++i) values[i] = static_cast<int>(rng());
  return values;
}

// Reads the bytes as little-endian 32-bit words; bytes 01 02 03 04 give 0x04030201. Up to three
// trailing bytes that do not make a whole word are dropped.
std::vector<std::uint32_t> WordsOf(const std::string& bytes) {
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
    words.push_back(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                    static_cast<unsigned char>(bytes[i + 2]) << 16 |
                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24);
  return words;
}

// Runs the program-wide start-up step in a scratch working directory.
class InDirectory {
 public:
  // Keeps the old working directory so the destructor can go back to it, even when an assertion
  // ends the test early.
  explicit InDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

}  // namespace

TEST(SaveScramble, ChainFormat) {
  std::vector<int> values = {0, 0, 5, -1};
  std::vector<std::uint32_t> words = ScrambleSaveValues(values);
  // Each word is the previous word XORed with the value, plus the addend; the first word starts
  // from the seed. For values {0, 0, 5, -1} the loop rebuilds all four words this way.
  std::uint32_t c = kSaveScrambleSeed;
  for (std::size_t i = 0; i < values.size(); ++i) {
    c = (c ^ static_cast<std::uint32_t>(values[i])) + kSaveScrambleAddend;
    EXPECT_EQ(words[i], c) << i;
  }
  EXPECT_EQ(UnscrambleSaveWords(words), values);
  // Every word depends on all values before it.
  std::vector<int> changed = values;
  // Only the second value changes, so the first word must stay the same and every word after it
  // must differ.
  changed[1] = 8;
  std::vector<std::uint32_t> other = ScrambleSaveValues(changed);
  EXPECT_EQ(other[0], words[0]);
  for (std::size_t i = 1; i < values.size(); ++i) EXPECT_NE(other[i], words[i]) << i;
}

TEST(SaveData, RoundTripKeepsEveryBit) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::string path = dir.File("savedata.dat");
  std::vector<int> table = TableWith(7);
  // The extremes and -1 check that every bit of a signed value survives scrambling and the file.
  table[0] = INT_MIN;
  table[1] = -1;
  table[2] = INT_MAX;
  RestorePersistentValues(table);
  std::vector<int> snapshot = SnapshotPersistentValues();
  ASSERT_EQ(snapshot.size(), 256u);
  // The snapshot always has 256 words, and the words past the persistent values are 0.
  for (int i = 248; i < 256; ++i) EXPECT_EQ(snapshot[i], 0);
  ASSERT_TRUE(WriteSaveData(snapshot, path));
  EXPECT_EQ(qvtest::ReadBytes(path).size(), 1024u);
  // A write that succeeds leaves no temporary file behind.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // The values are cleared first so that the comparison below can only pass through the values
  // read back from the file.
  ResetPersistentValues();
  std::vector<int> read;
  ASSERT_TRUE(LoadSaveData(read, path));
  EXPECT_EQ(read, snapshot);
  RestorePersistentValues(read);
  for (int i = 0; i < kPersistentValueCount; ++i) ASSERT_EQ(persistentValues[i], table[i]) << i;
}

TEST(SaveData, FreshStartCreatesTheZeroFile) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::filesystem::create_directories(dir.File("Data/SaveData"));
  InDirectory in(dir.Path());
  persistentValues[3] = 0;
  LoadOrCreateSaveData();
  std::string bytes = qvtest::ReadBytes(saveDataPath);
  ASSERT_EQ(bytes.size(), 1024u);
  // A new file holds scrambled zeros, not zero bytes: it unscrambles to 256 zeros and equals the
  // chain built from zeros.
  EXPECT_EQ(UnscrambleSaveWords(WordsOf(bytes)), std::vector<int>(256, 0));
  EXPECT_EQ(WordsOf(bytes), ScrambleSaveValues(std::vector<int>(256, 0)));
  for (int v : persistentValues) EXPECT_EQ(v, 0);
}

TEST(SaveData, StartUpReadsAnExistingFile) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::filesystem::create_directories(dir.File("Data/SaveData"));
  InDirectory in(dir.Path());
  std::vector<int> table(256, 0);
  table[20] = 1 << 3;  // scenario 5, section 3
  table[22] = 1 << 31;
  ASSERT_TRUE(WriteSaveData(table, saveDataPath));
  LoadOrCreateSaveData();
  EXPECT_EQ(persistentValues[20], 8);
  EXPECT_EQ(persistentValues[22], INT_MIN);
}

TEST(SaveData, WithoutTheDirectoryNothingIsWrittenAndTheTableStaysZero) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  InDirectory in(dir.Path());
  LoadOrCreateSaveData();
  // Start-up does not create the missing folders, so the later write has nowhere to go and fails.
  EXPECT_FALSE(std::filesystem::exists("Data"));
  for (int v : persistentValues) EXPECT_EQ(v, 0);
  EXPECT_FALSE(WriteSaveData(SnapshotPersistentValues(), saveDataPath));
}

TEST(SaveData, ShortLongAndOddSizedFiles) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::vector<int> table = TableWith(11);
  std::string full;
  for (std::uint32_t w : ScrambleSaveValues(table))
    for (int k = 0; k < 4; ++k) full += static_cast<char>(w >> (8 * k));
  struct Case {
    const char* name;
    std::size_t bytes;  // of the full file, or more
    std::size_t words;  // values read
  } cases[] = {{"empty", 0, 0},         {"one word", 4, 1},   {"cut in a word", 402, 100},
               {"247 words", 988, 247}, {"whole", 1024, 256}, {"longer", 4096, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File(std::string(c.name) + ".dat");
    std::string bytes = full;
    // Shortens the file or pads it with 0x5A bytes. For 402 bytes, 100 whole words are read and
    // the 2 extra bytes are ignored; for 4096 bytes only the first 256 words are read.
    bytes.resize(c.bytes, '\x5A');
    qvtest::WriteBytes(path, bytes);
    // The table is set to 77 and the vector to {1, 2, 3} beforehand, so a value that was not
    // replaced would show.
    RestorePersistentValues(std::vector<int>(kPersistentValueCount, 77));
    std::vector<int> read = {1, 2, 3};
    ASSERT_TRUE(LoadSaveData(read, path));
    ASSERT_EQ(read.size(), c.words);
    for (std::size_t i = 0; i < c.words && i < table.size(); ++i) ASSERT_EQ(read[i], table[i]) << i;
    // Reading a file replaces the whole table: what a short file lacks is 0.
    RestorePersistentValues(read);
    for (int i = 0; i < kPersistentValueCount; ++i)
      ASSERT_EQ(persistentValues[i], i < static_cast<int>(c.words) ? table[i] : 0) << i;
  }
}

TEST(SaveData, UnreadablePathLeavesTheVector) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::vector<int> values = {4, 5};
  EXPECT_FALSE(LoadSaveData(values, dir.File("absent.dat")));
  EXPECT_FALSE(LoadSaveData(values, dir.Path()));  // a directory is no save file
  // A read that fails leaves the caller's vector as it was.
  EXPECT_EQ(values, (std::vector<int>{4, 5}));
}

TEST(SaveData, FailedWritesReportFailureAndKeepThePreviousSave) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::string path = dir.File("savedata.dat");
  std::vector<int> before = TableWith(1), after = TableWith(2);
  ASSERT_TRUE(WriteSaveData(before, path));
  std::string saved = qvtest::ReadBytes(path);

  {  // The disk fills up in the middle of the write.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // 600 bytes is less than the 1024 of a save, so the write stops partway. SIGXFSZ is ignored so
    // that the write returns an error instead of killing the test; the limit and the handler are
    // put back before the checks.
    small.rlim_cur = 600;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    bool ok = WriteSaveData(after, path);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(qvtest::ReadBytes(path), saved);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
  {  // The temporary file cannot be made.
    std::filesystem::create_directory(path + ".tmp");
    // A ".tmp" folder that is not empty cannot be replaced by a file, so the temporary file cannot
    // be made.
    std::filesystem::create_directory(path + ".tmp/x");
    EXPECT_FALSE(WriteSaveData(after, path));
    EXPECT_EQ(qvtest::ReadBytes(path), saved);
    std::filesystem::remove_all(path + ".tmp");
  }
  {  // The rename fails: the save path is a directory.
    std::string blocked = dir.File("blocked");
    // A folder with content at the save path makes the final rename fail; it must be left as it
    // was, with no temporary file left beside it.
    std::filesystem::create_directories(blocked + "/inside");
    EXPECT_FALSE(WriteSaveData(after, blocked));
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    EXPECT_FALSE(std::filesystem::exists(blocked + ".tmp"));
  }
  {  // The directory is missing.
    EXPECT_FALSE(WriteSaveData(after, dir.File("missing/savedata.dat")));
  }
  std::vector<int> read;
  // After the four failed writes, the first save still reads back whole.
  ASSERT_TRUE(LoadSaveData(read, path));
  EXPECT_EQ(read, before);
}

TEST(SaveData, KillingTheWriterLeavesAWholeSave) {
  // A child rewrites the save again and again, alternating two tables, and is
  // killed at a random moment: the file is always one whole table.
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::string path = dir.File("savedata.dat");
  std::vector<int> a = TableWith(3), b = TableWith(4);
  ASSERT_TRUE(WriteSaveData(a, path));
  // The fixed seed gives the same kill delays on every run, each between 2 and 22 milliseconds.
  std::mt19937 rng(99);
  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never returns: it alternates the tables until SIGKILL ends it.
      for (int i = 0;; ++i) WriteSaveData(i % 2 ? a : b, path);
    }
    usleep(2000 + rng() % 20000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<int> read;
    ASSERT_TRUE(LoadSaveData(read, path));
    // Whenever the kill lands, the file is a whole 1024-byte save holding one of the two tables.
    ASSERT_EQ(qvtest::ReadBytes(path).size(), 1024u) << "round " << round;
    EXPECT_TRUE(read == a || read == b) << "round " << round;
  }
}

TEST(SaveData, AStaleTemporaryFileIsRemovedAtTheNextSave) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  const std::string path = dir.File("savedata.dat");
  const std::vector<int> table = TableWith(5);
  {  // Half a file left by a write that was cut short.
    // 300 bytes of 0x5A stand for a write that was cut short; the next save must replace them.
    qvtest::WriteBytes(path + ".tmp", std::string(300, '\x5a'));
    ASSERT_TRUE(WriteSaveData(table, path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::vector<int> read;
    ASSERT_TRUE(LoadSaveData(read, path));
    EXPECT_EQ(read, table);
  }
  {  // A link at the temporary name: the file it names is never written.
    const std::string other = dir.File("other.bin");
    qvtest::WriteBytes(other, "keep");
    std::filesystem::create_symlink(other, path + ".tmp");
    ASSERT_TRUE(WriteSaveData(TableWith(6), path));
    EXPECT_EQ(qvtest::ReadBytes(other), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    // symlink_status is used so that the check also catches a link whose target is gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
    std::vector<int> read;
    ASSERT_TRUE(LoadSaveData(read, path));
    EXPECT_EQ(read, TableWith(6));
  }
}

TEST(SaveData, AFileSizeLimitMakesTheSaveFailInsteadOfKillingTheProgram) {
  // A child started as the program starts, under a limit smaller than a save
  // file: its save fails with an error and it goes on.
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  std::filesystem::create_directories(dir.File("Data/SaveData"));
  // The file is written as start-up finds it, so the child's save finds the old save.
  const std::string path = dir.File(saveDataPath);
  ASSERT_TRUE(WriteSaveData(TableWith(7), path));
  const std::string before = qvtest::ReadBytes(path);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit codes 10 to 15 each name the check in the child that failed, because the child cannot
    // report through gtest.
    if (chdir(dir.Path().c_str()) != 0) _exit(10);
    struct rlimit small;
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 600;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(11);
    // With the signal ignored, a write past the limit returns an error. SavePersistentValues must
    // then report failure, mark the values unsaved, show exactly one message box and remove its
    // temporary file.
    IgnoreFileSizeLimitSignal();
    persistentValues[0] = 0x1F;
    const std::size_t boxes = headless::MessageBoxes().size();
    if (SavePersistentValues()) _exit(12);
    if (!persistentValuesUnsaved) _exit(13);
    if (headless::MessageBoxes().size() != boxes + 1) _exit(14);
    if (std::filesystem::exists(std::string(saveDataPath) + ".tmp")) _exit(15);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal means the size limit killed it instead of failing the save.
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(qvtest::ReadBytes(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}
