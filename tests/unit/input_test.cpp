// Input sources, the line reader and buffered script input: reading scripts through each kind
// of source, joined lines, pushed alias text, and following a script's moved descriptor.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "alias.h"
#include "flags.h"
#include "input.h"
#include "parse/parse.h"
#include "parse/shell_input.h"
#include "shell.h"

namespace {

// A file in the temporary directory, removed with the object.
class temp_file {
public:
  // mkstemp writes the chosen name over the X characters, so the template must be a writable array
  // and path_ is taken after the call. The descriptor is closed again, so each reader opens the
  // file itself and starts at offset 0.
  explicit temp_file(const std::string &content) {
    char name[] = "/tmp/yosk-input-XXXXXX";
    int fd = mkstemp(name);
    path_ = name;
    if (!content.empty()) {
      EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    }
    close(fd);
  }
  ~temp_file() { unlink(path_.c_str()); }
  const std::string &path() const { return path_; }
  int open_read() const { return open(path_.c_str(), O_RDONLY); }
  // Opens the file as descriptor target.
  int open_at(int target) const {
    int fd = open_read();
    // If open already returned the target, dup2 would do nothing and the close would shut the very
    // descriptor wanted. Otherwise dup2 replaces whatever was open at target.
    if (fd != target) {
      dup2(fd, target);
      close(fd);
    }
    return target;
  }

private:
  std::string path_;
};

// The reader keeps its state in globals, so the fixture puts them back to a known start both
// before and after each test. A test that opens a descriptor for buffered reading hands it to
// remember, which has it closed at the end.
class InputTest : public testing::Test {
protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    for (int fd : opened_)
      close_buffered_fd(fd);
    reset();
  }

  // Popping a stream brings back the line number saved with it, so the stack is emptied before the
  // counters are zeroed. Pushed texts can refer to alias records and are dropped first, the
  // aliases last.
  static void reset() {
    free_pushed_string_input();
    while (stream_depth > 0)
      pop_stream();
    initialize_yosk_input();
    shell_input_line.reset();
    shell_input_line_index = shell_input_line_size = shell_input_line_len = 0;
    shell_input_line_terminator = 0;
    eol_ungetc_lookahead = 0;
    line_number = 0;
    current_command_line_count = 0;
    parser_state = 0;
    echo_input_at_read = 0;
    interactive = interactive_shell = 0;
    default_buffered_input = -1;
    yosk_input_fd_changed = 0;
    EOF_Reached = 0;
    delete_all_aliases();
  }

  // Everything the lexer would receive, up to end of input.
  static std::string read_all(int remove_quoted_newline = 1) {
    std::string out;
    // The result stays an int until it has been compared, because EOF does not fit in a char
    // beside all byte values.
    for (int c; (c = shell_getc(remove_quoted_newline)) != EOF;)
      out.push_back(static_cast<char>(c));
    return out;
  }

  // Returns the descriptor so that the call can wrap an open or dup in place.
  int remember(int fd) {
    opened_.push_back(fd);
    return fd;
  }

  std::vector<int> opened_;
};

// ----------------------------------------------------------------------------------------
// Each kind of source delivers the same script the same way.

enum class source_kind { string, stream, buffered_fd, pipe_fd };

struct script_case {
  const char *name;
  std::string script;
  std::string expected;
  // Counts input lines, not delivered ones: "joined_line" delivers one line but reads two.
  int lines;
};

// A last line without a newline is delivered with one added, while an empty script delivers
// nothing at all.
const script_case script_cases[] = {
    {"final_newline", "echo a\necho b\n", "echo a\necho b\n", 2},
    {"no_final_newline", "echo a\necho b", "echo a\necho b\n", 2},
    {"empty", "", "", 0},
    {"joined_line", "a\\\nb\n", "ab\n", 2},
};

class ScriptSource : public InputTest,
                     public testing::WithParamInterface<std::tuple<source_kind, script_case>> {
protected:
  // The stream is closed here, not in the test body, so it is also closed when an assertion ends
  // the test early.
  void TearDown() override {
    if (stream_)
      std::fclose(stream_);
    InputTest::TearDown();
  }
  FILE *stream_ = nullptr;
  // Holds the script in the fixture, so the characters stay valid until TearDown has reset the
  // input.
  std::string text_;
};

TEST_P(ScriptSource, DeliversLinesWithNewlinesAndCountsThem) {
  auto [kind, c] = GetParam();
  temp_file file(c.script);
  switch (kind) {
  case source_kind::string:
    text_ = c.script;
    with_input_from_string(text_.data(), "test");
    break;
  case source_kind::stream:
    stream_ = std::fopen(file.path().c_str(), "r");
    ASSERT_NE(stream_, nullptr);
    with_input_from_stream(stream_, "test");
    break;
  case source_kind::buffered_fd:
    with_input_from_buffered_stream(remember(file.open_read()), "test");
    break;
  case source_kind::pipe_fd: {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Everything is written before anyone reads, which works because the scripts are far smaller
    // than a pipe's buffer. The write end is then closed, or the reader would wait for more and
    // not see the end.
    ASSERT_EQ(write(fds[1], c.script.data(), c.script.size()),
              static_cast<ssize_t>(c.script.size()));
    close(fds[1]);
    with_input_from_buffered_stream(remember(fds[0]), "test");
    break;
  }
  }
  EXPECT_EQ(read_all(), c.expected);
  EXPECT_EQ(shell_getc(1), EOF) << "end of input stays the end";
  // Every line read raises the count, and the end of input is one more attempt.
  EXPECT_EQ(line_number, c.lines + 2);
}

std::string
script_case_name(const testing::TestParamInfo<std::tuple<source_kind, script_case>> &info) {
  // Indexed by the enum's value, so the order must follow source_kind. The names combine to, for
  // instance, "pipe_joined_line"; a test name may hold only letters, digits and underscores.
  static const char *const kinds[] = {"string", "stream", "buffered", "pipe"};
  return std::string(kinds[static_cast<int>(std::get<0>(info.param))]) + "_" +
         std::get<1>(info.param).name;
}

// Four sources times four scripts give 16 tests.
INSTANTIATE_TEST_SUITE_P(AllKinds, ScriptSource,
                         testing::Combine(testing::Values(source_kind::string, source_kind::stream,
                                                          source_kind::buffered_fd,
                                                          source_kind::pipe_fd),
                                          testing::ValuesIn(script_cases)),
                         script_case_name);

// Another program may leave standard input non-blocking; the reader puts it back to blocking
// and waits for the data instead of taking the empty pipe for the end of input.
TEST_F(InputTest, NonBlockingStreamIsSwitchedBackToBlocking) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  FILE *stream = fdopen(fds[0], "r");
  ASSERT_NE(stream, nullptr);
  // The data is written only once the reader has met the empty pipe and made it blocking, so
  // the reader always sees the empty non-blocking pipe first.
  std::thread writer([rfd = fds[0], wfd = fds[1]] {
    // The deadline keeps a reader that does not clear the flag from hanging the test: after ten
    // seconds the data is written anyway and the checks decide.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((fcntl(rfd, F_GETFL) & O_NONBLOCK) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(write(wfd, "ok\n", 3), 3);
    // Closing the write end is what lets read_all reach the end of input.
    close(wfd);
  });
  with_input_from_stream(stream, "stdin");
  EXPECT_EQ(read_all(), "ok\n");
  // The thread uses both descriptors, so it must have finished before the stream is closed;
  // destroying a thread that is still joinable would also end the program.
  writer.join();
  EXPECT_EQ(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
  std::fclose(stream);
}

// A character can go back only into a place already read. Before the first read there is none, so
// the call fails; afterwards 'q' takes the place of 'x' and the next fresh character is still 'y'.
TEST_F(InputTest, StreamUngetGoesBackIntoTheSharedBuffer) {
  temp_file file("xy");
  FILE *stream = std::fopen(file.path().c_str(), "r");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ungetc_with_restart('a', stream), EOF) << "nothing read yet";
  EXPECT_EQ(getc_with_restart(stream), 'x');
  EXPECT_EQ(ungetc_with_restart(EOF, stream), EOF);
  EXPECT_EQ(ungetc_with_restart('q', stream), 'q');
  EXPECT_EQ(getc_with_restart(stream), 'q');
  EXPECT_EQ(getc_with_restart(stream), 'y');
  EXPECT_EQ(getc_with_restart(stream), EOF);
  std::fclose(stream);
}

TEST_F(InputTest, NulBytesInAScriptAreDropped) {
  using namespace std::string_literals;
  // Lines are taken from the buffer eight bytes at a time: NUL bytes and newlines before, at and
  // after such a boundary, and a last line without a newline.
  struct {
    // The cases use the string-literal suffix because a plain C string would end at the first NUL.
    // In the third, the first newline is the eighth byte, the last of a load; in the second, a NUL
    // is the ninth, the first of the next.
    std::string script, lines;
  } cases[] = {
      {"ec\0ho\n\0"s, "echo\n"},
      {"echo abc\0def ghi\0\0\njk\n"s, "echo abcdef ghi\njk\n"},
      {"0123456\n89abcdef\n\0\0\0\0\0\0\0\0x\n"s, "0123456\n89abcdef\nx\n"},
      {"\n\n01234567890123456789\0"s, "\n\n01234567890123456789\n"},
  };
  for (const auto &c : cases) {
    temp_file file(c.script);
    with_input_from_buffered_stream(remember(file.open_read()), "script");
    EXPECT_EQ(read_all(), c.lines);
    // The input is reset before the next round installs a new source; the descriptors stay open
    // until TearDown closes them.
    reset();
  }
}

// With 0 the reader passes both characters of the pair through, where the default argument of
// read_all would join the lines.
TEST_F(InputTest, BackslashNewlineKeptWithoutRemoval) {
  std::string text = "a\\\nb\n";
  with_input_from_string(text.data(), "test");
  EXPECT_EQ(read_all(0), "a\\\nb\n");
}

TEST_F(InputTest, JoinedLineRaisesLineNumberOnceMore) {
  std::string text = "a\\\nb\n";
  with_input_from_string(text.data(), "test");
  EXPECT_EQ(shell_getc(1), 'a');
  EXPECT_EQ(line_number, 1);
  // Getting 'b' means crossing the removed newline, which reads the second input line and raises
  // the count although the lexer still sees one line.
  EXPECT_EQ(shell_getc(1), 'b');
  EXPECT_EQ(line_number, 2);
}

// yy_getc reads the source directly, below the line buffer, so no newline is added after "ab". The
// character pushed back is read in place of the 'a' already taken, and 'b' follows as before.
TEST_F(InputTest, StringSourceUngetsIntoTheString) {
  EXPECT_STREQ(yy_input_name(), "stdin");
  std::string text = "ab";
  with_input_from_string(text.data(), "name");
  EXPECT_STREQ(yy_input_name(), "name");
  EXPECT_EQ(yy_getc(), 'a');
  EXPECT_EQ(yy_ungetc('x'), 'x');
  EXPECT_EQ(yy_getc(), 'x');
  EXPECT_EQ(yy_getc(), 'b');
  EXPECT_EQ(yy_getc(), EOF);
}

TEST_F(InputTest, UngetAtLineStartUsesLookahead) {
  std::string text = "ab\n";
  with_input_from_string(text.data(), "test");
  // No line has been read yet, so there is no earlier position to step back to and the character
  // waits in the one-place lookahead. The second unget happens inside a line, so 'q' stands in for
  // the 'a' just read.
  shell_ungetc('z');
  EXPECT_EQ(shell_getc(1), 'z');
  EXPECT_EQ(shell_getc(1), 'a');
  shell_ungetc('q');
  EXPECT_EQ(shell_getc(1), 'q');
  EXPECT_EQ(shell_getc(1), 'b');
}

// The newline that ends a comment is a token of its own to the lexer, so it must still be there
// after the skip.
TEST_F(InputTest, DiscardUntilLeavesTheStopCharacter) {
  std::string text = "# comment\nx\n";
  with_input_from_string(text.data(), "test");
  discard_until('\n');
  EXPECT_EQ(shell_getc(0), '\n');
  EXPECT_EQ(shell_getc(0), 'x');
}

TEST_F(InputTest, VerboseEchoesEachLineOnce) {
  std::string text = "echo a\n\nb";
  with_input_from_string(text.data(), "test");
  echo_input_at_read = 1;
  // Capturing has to begin before the first read, since each line is echoed as it is read. The
  // last line is echoed with the newline added to it.
  testing::internal::CaptureStderr();
  read_all();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "echo a\n\nb\n");
}

TEST_F(InputTest, SecondaryLineKeepsEscapes) {
  std::string text = "a\\\\b\\\nc\nrest\n";
  with_input_from_string(text.data(), "test");
  // The first two backslashes are an escaped backslash and stay as they are; only the one right
  // before the newline joins the lines. The count below is 1 although two input lines went into
  // the result.
  const std::string *line = read_secondary_line(1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(*line, "a\\\\bc\n");
  EXPECT_EQ(line_number, 1);
  ASSERT_NE(line = read_secondary_line(0), nullptr);
  EXPECT_EQ(*line, "rest\n");
  EXPECT_EQ(read_secondary_line(0), nullptr);
}

TEST_F(InputTest, LongLineBufferIsReleasedBeforeTheNextLine) {
  std::string text(40000, 'x');
  text += "\nshort\n";
  with_input_from_string(text.data(), "test");
  // 40001 calls take the 40000 characters and the newline, so the long line is used up but no
  // further line has been requested. The large buffer is therefore still held, and it shrinks only
  // with the read that fetches "short".
  for (int i = 0; i <= 40000; i++)
    shell_getc(1);
  EXPECT_GE(shell_input_line_size, 32768u);
  EXPECT_EQ(shell_getc(1), 's');
  EXPECT_LT(shell_input_line_size, 32768u);
}

// ----------------------------------------------------------------------------------------
// Pushed strings and alias text.

TEST_F(InputTest, PushedAliasTextIsReadFirstAndMarksTheAlias) {
  std::string text = "ll x\n";
  with_input_from_string(text.data(), "test");
  add_alias("ll", "ls -l ");
  alias *ap = find_alias("ll");
  EXPECT_EQ(shell_getc(1), 'l');
  EXPECT_EQ(shell_getc(1), 'l');
  // The word "ll" has been consumed, so the value now stands in its place and the rest of the
  // line, " x", waits beneath it. Marking the alias as being expanded is what keeps its own name
  // in the text from being expanded again.
  push_string(std::string("ls -l "), ap->flags & AF_EXPAND_NEXT, ap);
  EXPECT_TRUE(ap->flags & AF_BEING_EXPANDED);
  EXPECT_EQ(parser_expanding_alias(), 1);
  std::string got;
  // Six reads take exactly the value; the seventh, below, finds it used up and goes back to the
  // line.
  for (int i = 0; i < 6; i++)
    got.push_back(static_cast<char>(shell_getc(1)));
  EXPECT_EQ(got, "ls -l ");
  // The trailing blank of the value makes the next word an alias candidate.
  EXPECT_EQ(shell_getc(1), ' ');
  EXPECT_TRUE(parser_state & PS_ALIAS_NEXT);
  EXPECT_FALSE(ap->flags & AF_BEING_EXPANDED);
  EXPECT_EQ(parser_expanding_alias(), 0);
  EXPECT_EQ(read_all(), "x\n");
}

TEST_F(InputTest, AliasTextWithoutTrailingBlankClearsAliasNext) {
  std::string text = "a b\n";
  with_input_from_string(text.data(), "test");
  shell_getc(1);
  // Set beforehand so that the clearing shows: when pushed text without the expand-next flag runs
  // out, the state is turned off, not left alone.
  parser_state |= PS_ALIAS_NEXT;
  push_string(std::string("c"), 0, nullptr);
  EXPECT_EQ(shell_getc(1), 'c');
  EXPECT_EQ(shell_getc(1), ' ');
  EXPECT_FALSE(parser_state & PS_ALIAS_NEXT);
}

TEST_F(InputTest, NestedAliasTextsEndingTogetherReturnToTheLine) {
  std::string text = "a\n";
  with_input_from_string(text.data(), "test");
  EXPECT_EQ(shell_getc(1), 'a');
  push_string(std::string("b"), 0, nullptr);
  EXPECT_EQ(shell_getc(1), 'b');
  // "b" is already used up when "c" is pushed over it, so the read after 'c' has to leave two
  // levels in one call to reach the newline.
  push_string(std::string("c"), 0, nullptr);
  EXPECT_EQ(shell_getc(1), 'c');
  EXPECT_EQ(shell_getc(1), '\n');
  EXPECT_EQ(pushed_string_list, nullptr);
}

TEST_F(InputTest, BackslashNewlineEndingAliasTextContinuesWithTheLine) {
  std::string text = "a rest\n";
  with_input_from_string(text.data(), "test");
  add_alias("a", "echo \\\n");
  EXPECT_EQ(shell_getc(1), 'a');
  push_string(std::string("echo \\\n"), 0, find_alias("a"));
  // The value's blank comes before the removed pair and the line's own blank after it, which gives
  // two blanks.
  EXPECT_EQ(read_all(), "echo  rest\n");
  // The line itself counts 1, the newline removed in the alias text 1, and the attempt that met
  // the end of input 1.
  EXPECT_EQ(line_number, 3);
}

// Neither text has been read, so the marks cannot go away by running out; dropping the list has to
// clear them, or the aliases would stay blocked from expansion.
TEST_F(InputTest, DiscardingPushedStringsClearsEveryMark) {
  add_alias("a", "x");
  add_alias("b", "y");
  push_string(std::string("x"), 0, find_alias("a"));
  push_string(std::string("y"), 0, find_alias("b"));
  free_pushed_string_input();
  EXPECT_EQ(pushed_string_list, nullptr);
  EXPECT_FALSE(find_alias("a")->flags & AF_BEING_EXPANDED);
  EXPECT_FALSE(find_alias("b")->flags & AF_BEING_EXPANDED);
}

// An alias that removes itself while its own text is being read: the pushed text must not
// keep a reference to the released record (run under the sanitizers).
TEST_F(InputTest, RemovingAnAliasWhoseTextIsBeingRead) {
  std::string text = "x\n";
  with_input_from_string(text.data(), "test");
  add_alias("x", "unalias x\necho hi");
  EXPECT_EQ(shell_getc(1), 'x');
  push_string(std::string("unalias x\necho hi "), 0, find_alias("x"));
  std::string got;
  // Stops after the first line of the alias text, the point at which the shell would run "unalias
  // x" with the second line still pending.
  for (int c; (c = shell_getc(1)) != '\n';)
    got.push_back(static_cast<char>(c));
  EXPECT_EQ(got, "unalias x");
  EXPECT_EQ(remove_alias("x"), 0);
  EXPECT_EQ(find_alias("x"), nullptr);
  // The remaining text is still delivered without its alias, followed by the newline of the
  // original line.
  EXPECT_EQ(read_all(), "echo hi \n");
  add_alias("y", "1");
  push_string(std::string("1"), 0, find_alias("y"));
  delete_all_aliases();
  // The string source is already at its end, so nothing follows the pushed "1", not even a
  // newline.
  EXPECT_EQ(read_all(), "1");
}

TEST_F(InputTest, SourceMarkerIsNotPoppedAtTheEndOfTheLine) {
  std::string outer = "outer\n";
  with_input_from_string(outer.data(), "test");
  add_alias("e", "eval");
  EXPECT_EQ(shell_getc(1), 'o');
  push_string(std::string("eval "), 0, find_alias("e"));
  push_stream(0);
  ASSERT_EQ(parser_expanding_alias(), 1);
  // Puts a marker over the alias text, so the evaluated string neither counts as alias expansion
  // nor runs on into that text.
  parser_save_alias();
  EXPECT_EQ(parser_expanding_alias(), 0);
  std::string inner = "l1\nl2\n";
  with_input_from_string(inner.data(), "eval");
  std::string got;
  for (int i = 0; i < 6; i++)
    got.push_back(static_cast<char>(shell_getc(1)));
  EXPECT_EQ(got, "l1\nl2\n");
  // The used-up string ends there: it is not continued with the alias text under the marker.
  EXPECT_EQ(shell_getc(1), EOF);
  // Undone in the reverse order of setting up: first the marker, then the stream. Reading then
  // resumes with the 'e' of the pushed "eval ", ahead of the rest of "outer".
  parser_restore_alias();
  pop_stream();
  EXPECT_EQ(parser_expanding_alias(), 1);
  EXPECT_EQ(shell_getc(1), 'e');
}

// ----------------------------------------------------------------------------------------
// The stream stack.

TEST_F(InputTest, PopStreamOfAnEmptyStackOnlySetsEndOfInput) {
  pop_stream();
  EXPECT_EQ(EOF_Reached, 1);
  EXPECT_EQ(yosk_input.kind, IK_NONE);
}

TEST_F(InputTest, StreamStackRestoresSourceNameAndLineNumber) {
  std::string outer = "o\n";
  with_input_from_string(outer.data(), "outer");
  line_number = 7;
  push_stream(1);
  EXPECT_EQ(line_number, 0);
  EXPECT_EQ(stream_on_stack(IK_STRING), 1);
  EXPECT_EQ(stream_on_stack(IK_STREAM), 0);
  std::string inner = "i\n";
  with_input_from_string(inner.data(), "inner");
  EXPECT_STREQ(yy_input_name(), "inner");
  pop_stream();
  EXPECT_EQ(line_number, 7);
  EXPECT_STREQ(yy_input_name(), "outer");
  EXPECT_EQ(yy_getc(), 'o');
}

TEST_F(InputTest, TokenStateRoundTrip) {
  last_read_token = 1;
  token_before_that = 2;
  two_tokens_ago = 3;
  current_token = 4;
  auto saved = save_token_state();
  // Cleared in between, so that the values checked below can come only from the saved copy. The
  // copy remains owned by the caller's pointer.
  last_read_token = token_before_that = two_tokens_ago = current_token = 0;
  restore_token_state(saved.get());
  EXPECT_EQ(last_read_token, 1);
  EXPECT_EQ(token_before_that, 2);
  EXPECT_EQ(two_tokens_ago, 3);
  EXPECT_EQ(current_token, 4);
  EXPECT_EQ(restore_token_state(nullptr), nullptr);
}

TEST_F(InputTest, RewindInputStringRereadsTheRestOfTheLine) {
  std::string text = "abc\ndef\n";
  with_input_from_string(text.data(), "test");
  EXPECT_EQ(shell_getc(1), 'a');
  // The first read moved the whole line "abc\n" into the line buffer, so the string already stands
  // at "def". Rewinding steps back over the three unread characters, and direct reads continue
  // with 'b'.
  rewind_input_string();
  EXPECT_EQ(yy_getc(), 'b');
  EXPECT_EQ(yy_getc(), 'c');
  EXPECT_EQ(yy_getc(), '\n');
  EXPECT_EQ(yy_getc(), 'd');
}

// ----------------------------------------------------------------------------------------
// Buffered script input.

struct size_case {
  std::size_t file_size;
  // The expected buffer size: the file's own size for small files, 8176 for large ones, and 1 for
  // an empty file, which is then marked unbuffered.
  std::uint64_t capacity;
};

class BufferSize : public InputTest, public testing::WithParamInterface<size_case> {};

TEST_P(BufferSize, FollowsTheFileSize) {
  temp_file file(std::string(GetParam().file_size, 'x'));
  buffered_stream *bp = fd_to_buffered_stream(remember(file.open_read()));
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(bp->capacity, GetParam().capacity);
  EXPECT_EQ(bp->flags & BS_UNBUFFERED, GetParam().capacity == 1 ? BS_UNBUFFERED : 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BufferSize,
                         testing::Values(size_case{100, 100}, size_case{100000, 8176},
                                         size_case{0, 1}));

TEST_F(InputTest, PipeIsReadOneByteAtATime) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "a\nrest\n", 7), 7);
  close(fds[1]);
  with_input_from_buffered_stream(remember(fds[0]), "pipe");
  // A pipe cannot be moved back with lseek, so bytes read ahead would be lost to any command
  // sharing it. Reading single bytes leaves the pipe exactly after the line.
  EXPECT_EQ(get_buffered_stream(fds[0])->capacity, 1u);
  EXPECT_EQ(shell_getc(1), 'a');
  EXPECT_EQ(shell_getc(1), '\n');
  // A command started now finds the rest of the pipe unread.
  char buf[16];
  // Seven bytes were written and the line "a\n" took two, so five remain.
  EXPECT_EQ(read(fds[0], buf, sizeof buf), 5);
}

TEST_F(InputTest, SyncMovesTheOffsetBackOverUnusedBytes) {
  temp_file file("line one\nline two\n");
  int fd = remember(file.open_read());
  with_input_from_buffered_stream(fd, "script");
  EXPECT_EQ(shell_getc(1), 'l');
  EXPECT_EQ(sync_buffered_stream(fd), 0);
  // The buffer took in all 18 bytes of the file. Only 'l' has been handed out, but its whole line
  // of 9 bytes has left the buffer and counts as used, so the offset goes back from 18 to 9.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 9) << "just after the line the shell has consumed";
  EXPECT_EQ(sync_buffered_stream(99), -1);
  // Cleared first, so that EBADF can come only from the call being tested.
  errno = 0;
  EXPECT_EQ(close_buffered_fd(-1), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(InputTest, RedirectionOntoScriptDescriptorMovesItAndReadingContinues) {
  temp_file file("echo one\necho two\n");
  ASSERT_EQ(file.open_at(3), 3);
  default_buffered_input = 3;
  with_input_from_buffered_stream(3, "script");
  EXPECT_EQ(shell_getc(1), 'e');
  // A redirection is about to take descriptor 3, so the script moves to one at 10 or above, out of
  // the range scripts commonly use. Close-on-exec is set on the new one, so started programs do
  // not inherit it.
  ASSERT_EQ(check_yosk_input(3), 0);
  int moved = yosk_input.location.buffered_fd;
  // Only the new number is remembered, because the move has already closed 3.
  remember(moved);
  EXPECT_GE(moved, 10);
  EXPECT_EQ(default_buffered_input, moved);
  EXPECT_EQ(fcntl(moved, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(fcntl(3, F_GETFD), -1) << "the old descriptor is closed";
  EXPECT_EQ(fd_is_yosk_input(moved), 1);
  EXPECT_EQ(fd_is_yosk_input(3), 0);
  // The rest of the current line is in the line buffer; the next line comes from the
  // moved descriptor.
  EXPECT_EQ(read_all(), "cho one\necho two\n");
}

TEST_F(InputTest, ScriptDescriptorMovedWhileAStringIsRead) {
  temp_file file("first\nsecond\n");
  temp_file other("other\n");
  ASSERT_EQ(file.open_at(5), 5);
  default_buffered_input = 5;
  with_input_from_buffered_stream(5, "script");
  EXPECT_EQ(yy_getc(), 'f');
  // An evaluated string redirects onto the script's descriptor.
  push_stream(0);
  std::string text = "exec 5<other";
  with_input_from_string(text.data(), "eval");
  ASSERT_EQ(check_yosk_input(5), 0);
  int moved = default_buffered_input;
  remember(moved);
  EXPECT_GE(moved, 10);
  // The current source is the string, so the script's saved entry cannot be updated through
  // yosk_input. The flag records that the descriptor changed, and pop_stream applies the new
  // number and clears it.
  EXPECT_EQ(yosk_input_fd_changed, 1);
  // Another file now sits at the old number, so any leftover use of 5 would show up as "other" in
  // the text read below.
  ASSERT_EQ(other.open_at(5), 5);
  remember(5);
  pop_stream();
  EXPECT_EQ(yosk_input_fd_changed, 0);
  EXPECT_EQ(yosk_input.location.buffered_fd, moved);
  ASSERT_NE(get_buffered_stream(moved), nullptr);
  EXPECT_EQ(get_buffered_stream(moved)->fd, moved);
  std::string rest;
  for (int c; (c = yy_getc()) != EOF;)
    rest.push_back(static_cast<char>(c));
  EXPECT_EQ(rest, "irst\nsecond\n");
}

TEST_F(InputTest, DuplicatedStreamOwnsItsBuffer) {
  temp_file file("abcdef\n");
  int fd = remember(file.open_read());
  with_input_from_buffered_stream(fd, "script");
  EXPECT_EQ(buffered_getchar(), 'a');
  // dup gives both descriptors one shared file offset, already past the buffered bytes. The new
  // stream can go on with 'b' only because it gets the buffer and the position along with the
  // descriptor.
  int fd2 = remember(dup(fd));
  ASSERT_GE(fd2, 0);
  EXPECT_EQ(duplicate_buffered_stream(fd, fd2), fd2);
  // Duplicating a descriptor onto itself returns 0, not the number, and leaves the stream usable.
  EXPECT_EQ(duplicate_buffered_stream(fd, fd), 0);
  buffered_stream *copy = get_buffered_stream(fd2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->fd, fd2);
  EXPECT_EQ(copy->position, 1u);
  // Releasing the original leaves the copy's buffer whole.
  free_buffered_stream(get_buffered_stream(fd));
  EXPECT_EQ(get_buffered_stream(fd), nullptr);
  // Points the reader at the duplicate by hand, since the stream it was using has just been
  // released.
  yosk_input.location.buffered_fd = fd2;
  EXPECT_EQ(buffered_getchar(), 'b');
  EXPECT_EQ(buffered_ungetchar('B'), 'B');
  EXPECT_EQ(buffered_getchar(), 'B');
}

} // namespace
