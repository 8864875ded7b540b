// Redirections performed on the test process's own descriptors: files, duplicates, moves,
// closes, undo records, {name} descriptors, here-documents and here-strings.
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "builtins/builtins.h"
#include "flags.h"
#include "general.h"
#include "parse/parse_text.h"
#include "redir.h"
#include "store_fixture.h"
#include "temp_dir.h"
#include "variables.h"

namespace {

// Parses real command text, performs its redirections on the test process itself and inspects the
// resulting descriptors with fcntl, read and write. A test usually calls perform, which parses and
// records undo steps, checks the effect, then calls undo to play the recorded steps back. The set
// of open descriptors is taken before and after each test, so one left open by the shell code or
// by the test itself fails it. Tests use low numbers such as 6 to 9 because saved and {name}
// descriptors are expected at 10 and above.
std::set<int> open_fds() {
  std::set<int> fds;
  DIR *d = opendir("/proc/self/fd");
  // Listing /proc/self/fd needs a descriptor of its own, which appears in the listing. It is left
  // out because it is closed again before the set is used.
  int self = dirfd(d);
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != self)
      fds.insert(std::atoi(e->d_name));
  closedir(d);
  return fds;
}

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string read_fd(int fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  // Reads from the current offset until end of file or an error, and leaves fd open for the caller
  // to undo or close.
  while ((n = read(fd, buf, sizeof buf)) > 0)
    out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// /dev/null open at fd, open across exec.
void open_at(int fd, int flags) {
  int tmp = open("/dev/null", flags);
  // The copy dup2 makes has close-on-exec clear, and the tests of saved descriptors rely on that
  // starting state.
  ASSERT_EQ(dup2(tmp, fd), fd);
  close(tmp);
}

// Ask only about an open descriptor: for a closed one F_GETFD returns -1, whose bits include
// FD_CLOEXEC, and the answer is true.
bool cloexec(int fd) { return fcntl(fd, F_GETFD) & FD_CLOEXEC; }

class RedirTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Taken after the base set-up, so descriptors opened there belong to the baseline.
    before_ = open_fds();
  }
  void TearDown() override {
    // The records are dropped here, not performed. A test that wants its descriptors restored
    // calls undo() before it ends.
    redirection_undo_list.reset();
    exec_redirection_undo_list.reset();
    noclobber = restricted = 0;
    StoreTest::TearDown();
    EXPECT_EQ(open_fds(), before_) << "descriptors leaked";
  }

  // The redirections of the one simple command text holds.
  redirect *parse(const std::string &text) {
    // parsed_ owns the commands, so the returned list stays valid only until the next parse() or
    // perform() replaces it.
    parsed_ = parse_text(text + "\n");
    EXPECT_EQ(parsed_.status, 0) << parsed_.errors;
    return parsed_.commands.at(0)->value.Simple->redirects.get();
  }

  // Performs the redirections of text with undo and returns the result.
  int perform(const std::string &text) {
    // The result is 0, an errno value such as ENOENT, or a REDIR_ERR_ code; RDF_UNDOABLE is what
    // fills redirection_undo_list.
    return do_redirections(parse(text), RDF_ACTIVE | RDF_UNDOABLE);
  }

  void undo() {
    // The list is moved out first, so the global is empty while its records are performed and the
    // local frees them afterwards. Without RDF_UNDOABLE, undoing records no further undo steps.
    std::unique_ptr<redirect> list = std::move(redirection_undo_list);
    exec_redirection_undo_list.reset();
    EXPECT_EQ(do_redirections(list.get(), RDF_ACTIVE), 0);
  }

  temp_dir dir_;
  parse_text_result parsed_;
  std::set<int> before_;
};

TEST_F(RedirTest, OutputToAFileIsUndone) {
  std::string f = dir_ / "out";
  ASSERT_EQ(perform("echo 7>" + f), 0);
  ASSERT_EQ(write(7, "abc", 3), 3);
  undo();
  EXPECT_EQ(fcntl(7, F_GETFD), -1) << "descriptor 7 was closed before and is closed after";
  EXPECT_EQ(slurp(f), "abc");
}

TEST_F(RedirTest, SavedDescriptorsSitHighAndComeBackWithTheirCloseOnExecState) {
  std::string f = dir_ / "out";
  open_at(7, O_WRONLY);
  ASSERT_FALSE(cloexec(7));
  ASSERT_EQ(perform("echo 7>" + f), 0);
  ASSERT_NE(redirection_undo_list, nullptr);
  // The first undo record names the descriptor that holds the old 7. At 10 or above it cannot
  // collide with a single-digit descriptor named in a later redirection, and close-on-exec keeps
  // it from programs the shell starts.
  int saved = redirection_undo_list->target.dest;
  EXPECT_GE(saved, 10);
  EXPECT_TRUE(cloexec(saved));
  undo();
  EXPECT_FALSE(cloexec(7)) << "open across exec before, so open across exec after";
  EXPECT_EQ(fcntl(saved, F_GETFD), -1) << "the saving descriptor is closed";
  // Undo gives 7 back open, as the test had it, so the test must close it or TearDown reports a
  // leak.
  close(7);
}

TEST_F(RedirTest, AppendDupAndMove) {
  std::string f = dir_ / "log";
  { std::ofstream(f) << "one\n"; }
  // Redirections run left to right, so 6 is open on the file when 8 is made a duplicate of it. The
  // write through 8 therefore lands after the existing line.
  ASSERT_EQ(perform("echo 6>>" + f + " 8>&6"), 0);
  ASSERT_EQ(write(8, "two\n", 4), 4);
  undo();
  EXPECT_EQ(slurp(f), "one\ntwo\n");

  // Writing through 8 works although the move is spelled with <, since a duplicate keeps the
  // access mode of its source. The plain > truncated the log, so only x remains.
  ASSERT_EQ(perform("echo 6>" + f + " 8<&6-"), 0);
  EXPECT_EQ(fcntl(6, F_GETFD), -1) << "the move closes its source";
  ASSERT_EQ(write(8, "x", 1), 1);
  undo();
  EXPECT_EQ(slurp(f), "x");
}

TEST_F(RedirTest, MoveGivesBackTheDescriptorItClosed) {
  open_at(6, O_RDONLY);
  // Here 6 was open beforehand, so undo has two things to do: bring 6 back and close 9.
  ASSERT_EQ(perform("echo 9<&6-"), 0);
  EXPECT_EQ(fcntl(6, F_GETFD), -1);
  EXPECT_NE(fcntl(9, F_GETFD), -1);
  undo();
  EXPECT_NE(fcntl(6, F_GETFD), -1) << "descriptor 6 is open again";
  EXPECT_EQ(fcntl(9, F_GETFD), -1);
  close(6);
}

TEST_F(RedirTest, SameDescriptorDupIsANoOpAndCloseIsUndone) {
  open_at(6, O_RDONLY);
  ASSERT_EQ(perform("echo 6<&6"), 0);
  // Nothing changed, so there must be no undo record either.
  EXPECT_EQ(redirection_undo_list, nullptr);
  ASSERT_EQ(perform("echo 6<&-"), 0);
  EXPECT_EQ(fcntl(6, F_GETFD), -1);
  undo();
  EXPECT_NE(fcntl(6, F_GETFD), -1);
  close(6);
}

TEST_F(RedirTest, FailuresReportTheNameAndStopTheList) {
  testing::internal::CaptureStderr();
  // The directory "missing" does not exist, so opening 7 fails with ENOENT before the redirection
  // of 8 is reached.
  int r = perform("echo 7>" + (dir_ / "missing/x") + " 8>" + (dir_ / "never"));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, ENOENT);
  EXPECT_NE(err.find(dir_ / "missing/x" + ": No such file or directory"), std::string::npos) << err;
  EXPECT_FALSE(file_exists(dir_ / "never")) << "records after the failing one are not run";
  undo();

  testing::internal::CaptureStderr();
  // Nothing is open at 8, and the message names the descriptor number in place of a file.
  r = perform("echo 7>&8");
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, EBADF);
  EXPECT_NE(err.find("8: Bad file descriptor"), std::string::npos) << err;
  undo();
}

TEST_F(RedirTest, NoclobberRefusesOnlyRegularFilesForPlainOutput) {
  std::string f = dir_ / "keep";
  { std::ofstream(f) << "kept"; }
  noclobber = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(perform("echo 7>" + f), REDIR_ERR_NOCLOBBER);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(f + ": cannot overwrite existing file"), std::string::npos) << err;
  undo();
  EXPECT_EQ(slurp(f), "kept");
  // These three may open an existing file even under noclobber. The first, >|, truncates it, which
  // is why the file is empty at the end although nothing was written.
  for (std::string op : {">|", ">>", "<>"}) {
    EXPECT_EQ(perform("echo 7" + op + f), 0) << op;
    undo();
  }
  EXPECT_EQ(perform("echo 7>/dev/null"), 0);
  undo();
  EXPECT_EQ(slurp(f), "");
}

TEST_F(RedirTest, RestrictedShellRefusesOutputAndNetworkNames) {
  restricted = 1;
  std::string f = dir_ / "r";
  { std::ofstream(f) << "in"; }
  testing::internal::CaptureStderr();
  EXPECT_EQ(perform("echo 7>" + f), REDIR_ERR_RESTRICTED);
  // <> opens for writing as well as reading, so it is refused like plain output. The /dev/tcp name
  // is refused even for input, while reading an ordinary file is still allowed.
  EXPECT_EQ(perform("echo 7<>" + f), REDIR_ERR_RESTRICTED);
  EXPECT_EQ(perform("echo 7</dev/tcp/127.0.0.1/1"), REDIR_ERR_RESTRICTED);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/dev/tcp/127.0.0.1/1: restricted: cannot redirect output"), std::string::npos)
      << err;
  EXPECT_EQ(perform("echo 7<" + f), 0);
  undo();
}

TEST_F(RedirTest, VarnameDescriptorsStayOpenAndCloseThroughTheVariable) {
  std::string f = dir_ / "v";
  ASSERT_EQ(perform("echo {fd}>" + f), 0);
  const std::string *v = get_string_value("fd");
  ASSERT_NE(v, nullptr);
  int fd = std::stoi(*v);
  EXPECT_GE(fd, 10);
  undo();
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "a {name} descriptor is never undone";
  // The descriptor to close is read from the variable: with fd holding 10, {fd}>&- closes 10.
  ASSERT_EQ(perform("echo {fd}>&-"), 0);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  undo();
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "closed for the command only";
  // Without RDF_UNDOABLE the close is permanent, as exec needs, and it also satisfies the leak
  // check.
  ASSERT_EQ(do_redirections(parse("exec {fd}>&-"), RDF_ACTIVE), 0);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);

  // A value that is not a number names no descriptor, so the close is refused as ambiguous.
  bind_variable("fd", "x", 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(perform("echo {fd}>&-"), REDIR_ERR_AMBIGUOUS);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("fd: ambiguous redirect"),
            std::string::npos);
  undo();
}

TEST_F(RedirTest, ReadonlyVarnameLeavesNoDescriptor) {
  shell_variable *v = bind_variable("ro", "1", 0);
  v->attributes |= ATTR_READONLY;
  testing::internal::CaptureStderr();
  // The assignment to ro fails, and TearDown's comparison then shows that no descriptor for the
  // file stayed open.
  EXPECT_EQ(perform("echo {ro}>" + (dir_ / "x")), REDIR_ERR_VARASSIGN);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ro: cannot assign fd to variable"),
            std::string::npos);
  undo();
}

TEST_F(RedirTest, HereDocumentsAreReadFromAnUnlinkedFile) {
  std::string tmp = dir_.mkdirs("tmp");
  bind_variable("TMPDIR", tmp, 0);
  // The quoted delimiter keeps the body literal, so $HOME and the backquotes arrive unexpanded.
  ASSERT_EQ(perform("cat 7<<'EOF'\n$HOME `x`\nEOF"), 0);
  EXPECT_EQ(fcntl(7, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(read_fd(7), "$HOME `x`\n");
  undo();
  // A here-string supplies the newline itself: word is read back as five bytes.
  ASSERT_EQ(perform("cat 7<<<word"), 0);
  EXPECT_EQ(read_fd(7), "word\n");
  undo();
  // TMPDIR points to a directory made for this test, so a temporary file that was not unlinked
  // would show up here.
  DIR *d = opendir(tmp.c_str());
  int entries = 0;
  while (dirent *e = readdir(d))
    entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 0) << "no sh-thd file is left behind";
}

TEST_F(RedirTest, StdinRedirectsCountsWhatReplacesStandardInput) {
  // Five of the seven count: <a, 0<&3, <<<x, 0<&- and {n}<d. 3<b and >c act on descriptors 3 and
  // 1.
  EXPECT_EQ(stdin_redirects(parse("cat <a 0<&3 3<b <<<x >c 0<&- {n}<d")), 5);
  EXPECT_EQ(stdin_redirects(parse("cat 0<&3-")), 0) << "a move is not counted";
}

} // namespace
