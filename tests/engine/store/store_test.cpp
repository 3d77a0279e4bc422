/*
 * Tests eng::Store, which keeps ints and texts by key in a SQLite file, mostly by writing with one
 * store and reading the same file with a second. Damaged files are made by changing raw bytes or
 * through direct sqlite3 calls; the tests then look at the values, the files left beside the store
 * and the number of error lines together. One test forks a writer and kills it to check that a
 * write which has returned is kept. A store must be closed or out of scope before its file is read
 * or altered as bytes, since in WAL mode recent changes may still sit in the "-wal" file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "engine/core/log.h"
#include "engine/store/store.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces existing content, and the temporary stream is closed before the function returns.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Files in `dir` whose name starts with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  // Directory order is unspecified, so callers must not rely on which path comes first.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) out.push_back(e.path().string());
  }
  return out;
}

struct ValueCase {
  const char* name;
  std::function<void(eng::Store&)> writes;
  const char* key;
  // Both getters are asked for the same key in each case, so the one of the other type must answer
  // with its blank value: after storing the text "42", GetInt still gives 0.
  int want_int;
  std::string want_text;
  // Cases that leave this out get false, as missing members of an aggregate are value-initialised.
  bool want_has;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreValues : public testing::TestWithParam<ValueCase> {};

// Each case is checked on the open store and again after a reopen from the file.
TEST_P(StoreValues, ReadBackAndAfterReopen) {
  const ValueCase& c = GetParam();
  tt::TempDir dir;
  std::string path = dir.File("store.db");
  {
    eng::Store store;
    ASSERT_TRUE(store.Open(path));
    c.writes(store);
    EXPECT_EQ(store.GetInt(c.key), c.want_int);
    EXPECT_EQ(store.GetString(c.key), c.want_text);
    EXPECT_EQ(store.Has(c.key), c.want_has);
  }
  // The first store was destroyed at the end of the block above, so these answers cannot come from
  // anything it held in memory.
  eng::Store again;
  ASSERT_TRUE(again.Open(path));
  EXPECT_EQ(again.GetInt(c.key), c.want_int);
  EXPECT_EQ(again.GetString(c.key), c.want_text);
  EXPECT_EQ(again.Has(c.key), c.want_has);
}

// In utf8_and_nul the length is passed explicitly, because building a string from the bare literal
// would stop at the zero byte and never test it.
INSTANTIATE_TEST_SUITE_P(
    Store, StoreValues,
    testing::Values(
        ValueCase{
            "missing",
            [](eng::Store&) {},
            "point",
            0,
            "",
        },
        ValueCase{"int", [](eng::Store& s) { s.SetInt("point", 1234); }, "point", 1234, "", true},
        ValueCase{"negative_int", [](eng::Store& s) { s.SetInt("stage_s", -1); }, "stage_s", -1, "",
                  true},
        ValueCase{"int_limits", [](eng::Store& s) { s.SetInt("a", INT_MIN); }, "a", INT_MIN, "",
                  true},
        ValueCase{"text", [](eng::Store& s) { s.SetString("s_data", R"({"a":"x\"y","b":[1,2]})"); },
                  "s_data", 0, R"({"a":"x\"y","b":[1,2]})", true},
        ValueCase{"empty_text_is_stored", [](eng::Store& s) { s.SetString("fb", ""); }, "fb", 0, "",
                  true},
        ValueCase{"utf8_and_nul",
                  [](eng::Store& s) { s.SetString("n", std::string("Schwein \xC3\xBC\0x", 11)); },
                  "n", 0, std::string("Schwein \xC3\xBC\0x", 11), true},
        ValueCase{"numeric_text_is_not_an_int", [](eng::Store& s) { s.SetString("uid", "42"); },
                  "uid", 0, "42", true},
        ValueCase{"int_replaces_text",
                  [](eng::Store& s) {
                    // A key holds one value whatever its type: after the int is set, the old text
                    // must be gone, not merely hidden behind it.
                    s.SetString("k", "old");
                    s.SetInt("k", 7);
                  },
                  "k", 7, "", true},
        ValueCase{"text_replaces_int",
                  [](eng::Store& s) {
                    s.SetInt("k", 7);
                    s.SetString("k", "new");
                  },
                  "k", 0, "new", true},
        ValueCase{"overwrite_int",
                  [](eng::Store& s) {
                    s.SetInt("k", 1);
                    s.SetInt("k", 2);
                  },
                  "k", 2, "", true},
        ValueCase{
            "delete",
            [](eng::Store& s) {
              s.SetInt("k", 1);
              s.SetInt("other", 5);
              s.Delete("k");
            },
            "k",
            0,
            "",
        },
        ValueCase{
            "delete_all",
            [](eng::Store& s) {
              s.SetInt("k", 1);
              s.SetString("t", "x");
              s.DeleteAll();
            },
            "t",
            0,
            "",
        },
        ValueCase{
            "keys_are_exact",
            [](eng::Store& s) {
              // One key differs from "r1" in case and the other by a trailing space. Neither may
              // answer for it, so the case expects 0, "" and no entry.
              s.SetInt("R1", 9);
              s.SetInt("r1 ", 8);
            },
            "r1",
            0,
            "",
        }),
    [](const auto& info) { return std::string(info.param.name); });

// WAL is recorded in the file header (bytes 18 and 19 are 2), and a second connection
// sees synchronous=NORMAL only if the store sets it itself: check the file.
TEST(Store, FileIsInWalMode) {
  tt::TempDir dir;
  std::string path = dir.File("store.db");
  eng::Store store;
  ASSERT_TRUE(store.Open(path));
  store.SetInt("x", 1);
  // Closes before the raw read: when the last connection to a WAL database closes, SQLite normally
  // folds the log back into the main file.
  store.Close();
  std::string bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 20u);
  EXPECT_EQ(bytes[18], 2);
  EXPECT_EQ(bytes[19], 2);
}

// It keeps the device key and a login token, so other users of the machine may not read
// it, nor its journal; a file made readable by others is tightened on the next open.
TEST(Store, OnlyItsOwnerMayReadIt) {
  tt::TempDir dir;
  std::string path = dir.File("store.db");
  // Gives the nine permission bits, or -1 if stat fails, so a file that is not there cannot pass
  // for one with mode 0600.
  auto mode = [](const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };
  {
    eng::Store store;
    ASSERT_TRUE(store.Open(path));
    store.SetString("sn_token", "secret");
    EXPECT_EQ(mode(path), 0600);
    // Has to be checked while the store is open, since SQLite normally removes the log when the
    // last connection closes.
    EXPECT_EQ(mode(path + "-wal"), 0600);
  }
  // 0644 adds read permission for group and others, which the next Open must take away again.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  eng::Store again;
  ASSERT_TRUE(again.Open(path));
  EXPECT_EQ(mode(path), 0600);
  EXPECT_EQ(again.GetString("sn_token"), "secret");
}

TEST(Store, MakesItsFolder) {
  tt::TempDir dir;
  // Neither a nor b exists yet, so Open has to create more than one level.
  std::string path = dir.Path() + "/a/b/store.db";
  eng::Store store;
  ASSERT_TRUE(store.Open(path));
  store.SetInt("x", 3);
  EXPECT_EQ(store.Path(), path);
  EXPECT_TRUE(fs::exists(path));
}

TEST(Store, UnopenablePathFailsWithErrorsAndLosesNothing) {
  tt::TempDir dir;
  fs::create_directory(dir.File("taken"));  // a folder where the file should be
  eng::LogCapture log;
  eng::Store store;
  EXPECT_FALSE(store.Open(dir.File("taken")));
  EXPECT_FALSE(store.IsOpen());
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "store: cannot open"), 1);
  EXPECT_TRUE(fs::is_directory(dir.File("taken")));  // not moved aside
  // Without an open file a write is dropped with an error that names the key, and reads give the
  // same blank values as a missing key.
  store.SetInt("k", 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "store: not open, lost 'k'"), 1);
  EXPECT_EQ(store.GetInt("k"), 0);
  EXPECT_EQ(store.GetString("k"), "");
}

// Makes a valid store with many rows and then overwrites a page in the middle.
std::string CorruptStore(const std::string& path) {
  {
    eng::Store store;
    store.Open(path);
    // 400 texts of 200 bytes make at least 80000 bytes, so the range overwritten below surely lies
    // inside the file.
    for (int i = 0; i < 400; i++) store.SetString("key" + std::to_string(i), std::string(200, 'v'));
  }
  std::string bytes = ReadFile(path);
  // Bytes 4096 to 12287 are replaced. The first 4096 stay, SQLite header included, so the file
  // still looks like a database and the damage shows only further in.
  for (size_t i = 4096; i < 12288 && i < bytes.size(); i++) bytes[i] = '\xAB';
  // The damaged bytes are only returned; the file on disk is still good until the caller writes
  // them back.
  return bytes;
}

// A SQLite file of some other program: a kv table of another layout.
std::string ForeignStore(const std::string& path) {
  // Goes past eng::Store on purpose: the result is a sound database whose only fault is that its
  // kv table has other columns.
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE kv (name TEXT, blob BLOB); INSERT INTO kv VALUES ('a', 'b');",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ReadFile(path);
}

struct BadFileCase {
  const char* name;
  std::function<std::string(const std::string& path)> make;  // writes or returns the bytes
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
  *os << c.name;
}

class StoreBadFile : public testing::TestWithParam<BadFileCase> {};

TEST_P(StoreBadFile, MovedAsideAndFreshStoreStarted) {
  tt::TempDir dir;
  std::string path = dir.File("store.db");
  std::string bytes = GetParam().make(path);
  // Puts the case's bytes in place for makers that only return them; for a maker that also wrote
  // the file it repeats the same content or applies the damage.
  WriteFile(path, bytes);
  WriteFile(path + "-wal", "stale wal");  // must not be replayed into the fresh store

  eng::LogCapture log;
  eng::Store store;
  ASSERT_TRUE(store.Open(path));
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "is not a readable store"), 1);
  // Together with the line above this means one error in total, so the recovery may not log
  // further ones on its way.
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1);

  // The old file is kept byte for byte under a new name, and named in the error line.
  auto aside = FilesStartingWith(dir.Path(), "store.db.bad-");
  // The moved side files share the prefix, so they are filtered out to leave the main file alone.
  // Its name is then used to find the matching "-wal" copy.
  std::vector<std::string> mains;
  for (const auto& p : aside)
    if (!p.ends_with("-wal") && !p.ends_with("-shm")) mains.push_back(p);
  ASSERT_EQ(mains.size(), 1u);
  EXPECT_EQ(ReadFile(mains[0]), bytes);
  EXPECT_EQ(ReadFile(mains[0] + "-wal"), "stale wal");
  EXPECT_EQ(log.Count(eng::LogLevel::Error, mains[0]), 1);

  // Fresh and usable; rows that could still be read came along unchanged.
  EXPECT_FALSE(store.Has("a"));
  // Only the corrupt_pages case ever had key1, and whether it survives depends on which pages were
  // hit. So it may be missing, but if present it must be whole.
  if (store.Has("key1")) {
    EXPECT_EQ(store.GetString("key1"), std::string(200, 'v'));
  }
  store.SetInt("point", 5);
  store.Close();
  eng::Store again;
  ASSERT_TRUE(again.Open(path));
  EXPECT_EQ(again.GetInt("point"), 5);
  // The same capture has been running since before the first open, so a count still at 1 shows
  // that opening the fresh store again logged no error.
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreBadFile,
                         testing::Values(BadFileCase{"text",
                                                     [](const std::string&) {
                                                       return std::string("not a database\n");
                                                     }},
                                         BadFileCase{"binary_noise",
                                                     [](const std::string&) {
                                                       // The bytes come from a formula (7, 138, 13 and so
                                                       // on, modulo 256), so the noise is the same in each
                                                       // run and a failure can be repeated.
                                                       std::string s(8192, '\0');
                                                       for (size_t i = 0; i < s.size(); i++)
                                                         s[i] = static_cast<char>(i * 131 + 7);
                                                       return s;
                                                     }},
                                         BadFileCase{"sqlite_header_then_garbage",
                                                     [](const std::string&) {
                                                       // The length of 16 keeps the zero byte that ends
                                                       // SQLite's file signature, so the signature matches
                                                       // and only what follows is garbage.
                                                       return std::string("SQLite format 3\0", 16) +
                                                              std::string(4000, 'x');
                                                     }},
                                         BadFileCase{"corrupt_pages", CorruptStore},
                                         BadFileCase{"foreign_layout", ForeignStore}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lost index page fails the integrity check, but a scan of the table still reads every
// row: the fresh store starts with all of them, and the line says so.
TEST(Store, RowsOfADamagedFileAreCopiedIntoTheFreshStore) {
  tt::TempDir dir;
  std::string path = dir.File("store.db");
  {
    eng::Store store;
    ASSERT_TRUE(store.Open(path));
    store.SetString("devicekey", "0123456789abcdef");
    store.SetInt("uid", 4711);
    // These 300 rows plus devicekey and uid make the 302 that the log line must name below.
    // Changing the number of rows here means changing that text too.
    for (int i = 0; i < 300; i++) store.SetString("key" + std::to_string(i), std::string(50, 'v'));
  }
  int index_root = 0, page_size = 0;
  {
    // Asks SQLite itself where the index lies instead of assuming a page number, so the test does
    // not hang on the table layout.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'index'", -1, &st,
                       nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    index_root = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    page_size = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    // Closed before the bytes are read and rewritten, so no connection holds the old pages.
    sqlite3_close(db);
  }
  // Page 1 holds the file header and the schema. Overwriting it would ruin the whole file instead
  // of just the index.
  ASSERT_GT(index_root, 1);
  std::string bytes = ReadFile(path);
  // SQLite numbers pages from 1, hence the minus one: with root page 3 and a page size of 4096
  // this covers bytes 8192 to 12287.
  for (size_t i = static_cast<size_t>(index_root - 1) * page_size;
       i < static_cast<size_t>(index_root) * page_size && i < bytes.size(); i++)
    bytes[i] = '\xAB';
  WriteFile(path, bytes);

  eng::LogCapture log;
  eng::Store store;
  ASSERT_TRUE(store.Open(path));
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error,
                      "started a fresh store with the 302 of its rows that could still be read"),
            1)
      << (log.Lines().empty() ? "" : log.Lines()[0].text);
  EXPECT_EQ(store.GetString("devicekey"), "0123456789abcdef");
  EXPECT_EQ(store.GetInt("uid"), 4711);
  // The last row written, so the copy did not stop part of the way through.
  EXPECT_EQ(store.GetString("key299"), std::string(50, 'v'));
  size_t mains = 0;
  for (const auto& p : FilesStartingWith(dir.Path(), "store.db.bad-"))
    mains += !p.ends_with("-wal") && !p.ends_with("-shm");
  EXPECT_EQ(mains, 1u);
}

// Root writes anywhere; an immutable folder stops it too.
bool MakeReadOnly(const std::string& folder, bool on) {
  // 0555 keeps a normal user from creating, renaming or deleting entries in the folder. Root is
  // not bound by these bits and takes the chattr way, which can fail on some file systems; the
  // result tells the caller whether to skip.
  if (geteuid() != 0) return chmod(folder.c_str(), on ? 0555 : 0755) == 0;
  std::string cmd = std::string("chattr ") + (on ? "+i" : "-i") + " '" + folder + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

TEST(Store, ReadOnlyFolderOpensReadOnlyAndKeepsTheDeviceKey) {
  tt::TempDir dir;
  std::string folder = dir.File("ro");
  std::string path = folder + "/store.db";
  {
    eng::Store store;
    ASSERT_TRUE(store.Open(path));
    store.SetString("devicekey", "kept");
  }
  // Only the folder is locked, not the file's own mode. What fails is making files beside it, such
  // as SQLite's "-wal" and "-shm", or moving the store aside.
  if (!MakeReadOnly(folder, true)) GTEST_SKIP() << "cannot make a read-only folder here";
  // Declared after the temporary folder and before the second store, so on leaving, by skip or
  // failure too, the store closes first, then the folder is unlocked, and only then does dir go
  // away.
  struct Undo {
    std::string f;
    ~Undo() { MakeReadOnly(f, false); }
  } undo{folder};
  // Tries a real write, because the call above may report success without having any effect. If
  // the stream opens, the test would prove nothing.
  if (std::ofstream(folder + "/probe")) GTEST_SKIP() << "the folder is still writable";

  eng::LogCapture log;
  eng::Store store;
  ASSERT_TRUE(store.Open(path)) << (log.Lines().empty() ? "" : log.Lines().back().text);
  EXPECT_EQ(store.GetString("devicekey"), "kept");
  store.SetString("devicekey", "new");
  store.SetInt("uid", 3);
  EXPECT_EQ(store.GetString("devicekey"), "kept");
  // Two writes were refused above and the count is still 1: the error belongs to opening, and
  // refused writes add none.
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error, "opened it read-only: changes are not kept"), 1)
      << (log.Lines().empty() ? "" : log.Lines()[0].text);
  // A store that cannot be written is not a damaged one, so nothing may be moved aside.
  EXPECT_TRUE(FilesStartingWith(folder, "store.db.bad-").empty());
}

TEST(Store, TwoBadOpensInARowKeepBothFiles) {
  tt::TempDir dir;
  std::string path = dir.File("store.db");
  eng::LogCapture log;
  // Both rounds use the same path in quick succession, so the names given to the moved files must
  // differ even then; otherwise the second would replace the first.
  for (const char* junk : {"first junk", "second junk"}) {
    WriteFile(path, junk);
    eng::Store store;
    ASSERT_TRUE(store.Open(path));
  }
  auto aside = FilesStartingWith(dir.Path(), "store.db.bad-");
  ASSERT_EQ(aside.size(), 2u);
  // A set, because the directory listing may give the two files in either order.
  std::set<std::string> contents{ReadFile(aside[0]), ReadFile(aside[1])};
  EXPECT_EQ(contents, (std::set<std::string>{"first junk", "second junk"}));
}

// A child process writes in a loop and reports each write after the call returned; it
// is killed with SIGKILL right after a report. Every reported write must be in the file,
// and the file must open cleanly.
TEST(Store, KillRightAfterWriteLosesNothing) {
  tt::TempDir dir;
  std::string path = dir.File("store.db");
  // All trials share one file, so each child opens what the previous kill left behind.
  for (int trial = 0; trial < 10; trial++) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must never get back into the test code. It leaves by _exit or by the kill, so the
    // destructors of objects copied by fork, such as dir, do not run in it.
    if (pid == 0) {
      close(fds[0]);
      eng::SetLogToStderr(false);
      eng::Store store;
      if (!store.Open(path)) _exit(2);
      // Trial 0 counts from 1, trial 1 from 1001 and so on, which keeps the values of the trials
      // apart as long as a child makes fewer than 1000 rounds.
      for (int i = trial * 1000 + 1;; i++) {
        store.SetInt("n", i);
        store.SetString("t", std::to_string(i));
        // The report goes out only after both writes have returned, so a number the parent reads
        // stands for two finished writes.
        if (write(fds[1], &i, sizeof i) != sizeof i) _exit(3);
      }
    }
    // The parent must drop its own write end, or read would block forever instead of returning 0
    // if the child ended early.
    close(fds[1]);
    int last = 0, seen = 0;
    int wanted = 5 + trial * 13;  // kill at a different point each trial
    while (seen < wanted && read(fds[0], &last, sizeof last) == sizeof last) seen++;
    kill(pid, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so its file locks are released before the store is
    // opened here.
    waitpid(pid, &status, 0);
    close(fds[0]);
    // An exit by code means that Open failed (2) or the report could not be written (3), and then
    // no kill was tested.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child stopped on its own: " << status;
    ASSERT_EQ(seen, wanted);

    eng::LogCapture log;
    eng::Store store;
    ASSERT_TRUE(store.Open(path));
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
    // At least, not equal: the child may have finished more rounds before the signal arrived. The
    // two keys are written separately, so each is held against last and not against the other.
    EXPECT_GE(store.GetInt("n"), last) << "trial " << trial;
    EXPECT_GE(std::atoi(store.GetString("t").c_str()), last) << "trial " << trial;
  }
  EXPECT_TRUE(FilesStartingWith(dir.Path(), "store.db.bad-").empty());
}

// Puts one environment variable back as it was when the object dies, so changes do not leak into
// later tests. Only the pointer to the name is kept, so the name must outlive the object, as a
// literal does.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    // Tells an unset variable from an empty one, so the destructor can restore either state
    // exactly.
    had_ = v != nullptr;
    // Copies the text, because a later setenv may invalidate the pointer that getenv returned.
    if (had_) old_ = v;
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  // Null unsets the variable, while "" sets it to an empty value; the cases below need both.
  void Set(const char* value) {
    if (value)
      setenv(name_, value, 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST(Store, DefaultDataDirFollowsXdg) {
  // Both are saved before the first change and come back even if a check below fails.
  ScopedEnv xdg("XDG_DATA_HOME"), home("HOME");
  struct {
    const char* xdg;
    const char* home;
    const char* want;
  } cases[] = {
      {"/data/x", "/home/u", "/data/x/tumbleton"},
      {nullptr, "/home/u", "/home/u/.local/share/tumbleton"},
      {"", "/home/u", "/home/u/.local/share/tumbleton"},
      {"relative/dir", "/home/u", "/home/u/.local/share/tumbleton"},
  };
  // Only an absolute XDG path is used. Unset, empty and relative values all fall back to the
  // folder below HOME.
  for (const auto& c : cases) {
    xdg.Set(c.xdg);
    home.Set(c.home);
    EXPECT_EQ(eng::Store::DefaultDataDir(), c.want) << (c.xdg ? c.xdg : "(unset)");
  }
  // Relies on the environment of the last case still being set, so reordering the cases can change
  // what is expected here.
  EXPECT_EQ(eng::Store::DefaultPath(), std::string("/home/u/.local/share/tumbleton/store.db"));
}

TEST(Store, DefaultIsOneStore) {
  // Compares addresses: callers share one object, not equal copies.
  EXPECT_EQ(&eng::Store::Default(), &eng::Store::Default());
}

}  // namespace
