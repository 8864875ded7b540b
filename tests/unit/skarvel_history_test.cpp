// The line editor's history part: the expansion grammar, the history file, the list's cap.
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "lib/skarvel/history.h"
#include "temp_dir.h"

namespace {

// Each test starts from an empty list with the default characters.
class skarvel_history : public ::testing::Test {
protected:
  // Resets the globals that the expander and the list work from. It serves as TearDown too, so a
  // test that changes the expansion character or sets a cap leaves nothing behind for tests
  // outside this fixture.
  void SetUp() override {
    clear_history();
    unstifle_history();
    history_base = 1;
    history_expansion_char = '!';
    history_subst_char = '^';
    history_comment_char = '\0';
    history_quotes_inhibit_expansion = 1;
    history_inhibit_expansion_function = nullptr;
    history_write_timestamps = 0;
  }
  void TearDown() override { SetUp(); }
};

// Reads in binary, so that the comparisons see the exact bytes, newlines included.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// One line to expand with the return value expected: 0 when nothing was expanded, 1 when something
// was, 2 when :p asks for the result to be shown and not run, and -1 on an error. On an error the
// result holds the message instead of a line.
struct expand_case {
  const char *line;
  int status;
  const char *result;
};

TEST_F(skarvel_history, expansion_grammar) {
  // With the base at 1 these are events 1 to 4, so !1 is the ls line, !-2 the echo line and !! the
  // grep line. The words of the ls line count from 0: ls, -l, /usr/lib/libc.so.6, /tmp.
  for (const char *l : {"ls -l /usr/lib/libc.so.6 /tmp", "cat a.txt b.txt", "echo 'one two' three",
                        "grep foo bar.c | wc -l"})
    add_history(l);
  // Some rows differ by one character. On the ls line, 2* runs to the last word while 2- stops
  // before it, and -1 means words 0 to 1. Modifiers apply from left to right: :2:t:r:r goes from
  // libc.so.6 to libc.so to libc. In a replacement & stands for the text matched, so s/a/[&]/
  // makes cat into c[a]t. !# inserts the line so far: "a " is put in after "a ", and the blank
  // before b then makes two.
  const expand_case cases[] = {
      {"plain line", 0, "plain line"},
      {"!!", 1, "grep foo bar.c | wc -l"},
      {"!1", 1, "ls -l /usr/lib/libc.so.6 /tmp"},
      {"!-2", 1, "echo 'one two' three"},
      {"!cat", 1, "cat a.txt b.txt"},
      {"!?libc?", 1, "ls -l /usr/lib/libc.so.6 /tmp"},
      {"!?libc?:%", 1, "/usr/lib/libc.so.6"},
      {"!ls:0", 1, "ls"},
      {"!ls:2", 1, "/usr/lib/libc.so.6"},
      {"!ls:^", 1, "-l"},
      {"!ls:$", 1, "/tmp"},
      {"!ls:1-2", 1, "-l /usr/lib/libc.so.6"},
      {"!ls:*", 1, "-l /usr/lib/libc.so.6 /tmp"},
      {"!ls:2*", 1, "/usr/lib/libc.so.6 /tmp"},
      {"!ls:2-", 1, "/usr/lib/libc.so.6"},
      {"!ls:-1", 1, "ls -l"},
      {"x !$ y", 1, "x -l y"},
      {"!echo:1", 1, "'one two'"},
      {"!!:3", 1, "|"},
      {"!ls:2:h", 1, "/usr/lib"},
      {"!ls:2:t", 1, "libc.so.6"},
      {"!ls:2:r", 1, "/usr/lib/libc.so"},
      {"!ls:2:e", 1, ".6"},
      {"!ls:2:t:r:r", 1, "libc"},
      {"!cat:s/txt/md/", 1, "cat a.md b.txt"},
      {"!cat:gs/txt/md/", 1, "cat a.md b.md"},
      {"!cat:s/a/[&]/", 1, "c[a]t a.txt b.txt"},
      {"!cat:s/txt/md", 1, "cat a.md b.txt"},
      {"!cat:1:q", 1, "'a.txt'"},
      {"!echo:x", 1, "'echo' ''\\''one' 'two'\\''' 'three'"},
      {"!cat:p", 2, "cat a.txt b.txt"},
      {"^foo^baz^", 1, "grep baz bar.c | wc -l"},
      {"^wc^nl", 1, "grep foo bar.c | nl -l"},
      {"a !# b", 1, "a a  b"},
      {"'!!' stays", 0, "'!!' stays"},
      {"\\!! stays", 0, "\\!! stays"},
      {"say ! and x!= and !", 0, "say ! and x!= and !"},
      {"\"!!\"", 1, "\"grep foo bar.c | wc -l\""},
      {"!nosuch", -1, "!nosuch: event not found"},
      {"!99", -1, "!99: event not found"},
      {"!ls:9", -1, "!ls:9: bad word specifier"},
      {"!cat:s/zzz/y/", -1, "!cat:s/zzz/y/: substitution failed"},
      {"!!:z", -1, "!!:z: unrecognized history modifier"},
  };
  // Expanding adds nothing to the list: !! still means the grep line in the later rows.
  for (const expand_case &c : cases) {
    std::string out;
    EXPECT_EQ(history_expand(c.line, &out), c.status) << c.line;
    EXPECT_EQ(out, c.result) << c.line;
  }
}

TEST_F(skarvel_history, expansion_characters_and_hook) {
  add_history("make all");
  std::string out;
  history_expansion_char = '%';
  EXPECT_EQ(history_expand("%% !!", &out), 1);
  EXPECT_EQ(out, "make all !!");
  // A NUL expansion character turns expansion off, so the line comes back unchanged with status 0.
  history_expansion_char = '\0';
  EXPECT_EQ(history_expand("!!", &out), 0);
  EXPECT_EQ(out, "!!");
  history_expansion_char = '!';
  // Once a comment character is set, a history reference behind it is left alone.
  history_comment_char = '#';
  EXPECT_EQ(history_expand("x # !!", &out), 0);
  // The hook gets the line and the index of an expansion character, and a nonzero answer keeps
  // that one as plain text. In "ls [!a]* !!" the mark at index 4 follows a bracket at 3 and stays,
  // while the one at 9 is expanded. The test for i > 0 guards the look at the byte before.
  history_inhibit_expansion_function = [](std::string_view s, int i) {
    return i > 0 && s[static_cast<std::size_t>(i) - 1] == '[' ? 1 : 0;
  };
  EXPECT_EQ(history_expand("ls [!a]* !!", &out), 1);
  EXPECT_EQ(out, "ls [!a]* make all");
  EXPECT_EQ(history_expand("!!:&", &out), -1);
}

TEST_F(skarvel_history, tokenize_keeps_quotes_and_operators) {
  // Operators end a word without blanks around them, and the doubled ones stay whole. Quoted text
  // is one word and keeps its quotes.
  EXPECT_EQ(history_tokenize("a 'b c'>>f&&d|e \"x y\""),
            (std::vector<std::string>{"a", "'b c'", ">>", "f", "&&", "d", "|", "e", "\"x y\""}));
}

TEST_F(skarvel_history, stifled_list_drops_oldest_and_moves_numbers) {
  for (int i = 0; i < 5; i++)
    add_history("cmd" + std::to_string(i));
  // Cutting five entries to three drops cmd0 and cmd1 and moves the base from 1 to 3, so cmd2
  // keeps its number 3. Adding cmd5 then pushes out cmd2, and the base names cmd3.
  stifle_history(3);
  EXPECT_EQ(history_length, 3);
  EXPECT_EQ(history_base, 3);
  EXPECT_EQ(history_get(3)->line, "cmd2");
  add_history("cmd5");
  EXPECT_EQ(history_get(history_base)->line, "cmd3");
  // Gives back the cap that was in force, or -1 when there was none.
  EXPECT_EQ(unstifle_history(), 3);
  EXPECT_EQ(unstifle_history(), -1);
  // Puts the position past the newest entry, so that walking back starts with cmd5.
  using_history();
  EXPECT_EQ(previous_history()->line, "cmd5");
  EXPECT_EQ(previous_history()->line, "cmd4");
  // Replacing and removing take a position counted from 0, not an event number. The old entry
  // passes to the caller, and a position outside the list gives null.
  std::unique_ptr<hist_entry> old = replace_history_entry(0, "new", std::string("edited"));
  EXPECT_EQ(old->line, "cmd3");
  EXPECT_TRUE(history_list()[0]->data.has_value());
  EXPECT_EQ(remove_history(0)->line, "new");
  EXPECT_EQ(remove_history(10), nullptr);
}

TEST_F(skarvel_history, file_round_trip_with_time_stamps_and_new_file_mode) {
  temp_dir dir;
  std::string f = dir.path() + "/hist";
  add_history("first");
  // The time goes to the entry added last, so it has to be set before the next line is added.
  add_history_time("1700000000");
  add_history("two\nlines");
  add_history_time("1700000001");
  history_write_timestamps = 1;
  ASSERT_EQ(write_history(f.c_str()), 0);
  EXPECT_EQ(slurp(f), "#1700000000\nfirst\n#1700000001\ntwo\nlines\n");
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  clear_history();
  // The stamp lines mark where entries begin, which is how "two" and "lines" come back as one
  // entry.
  ASSERT_EQ(read_history(f.c_str()), 0);
  ASSERT_EQ(history_length, 2);
  EXPECT_EQ(history_list()[1]->line, "two\nlines");
  EXPECT_EQ(history_get_time(history_list()[0].get()), 1700000000);
  // Without stamps, every line is an entry and an entry has no time.
  spit(f, "a\nb\nc\nd\n");
  clear_history();
  // Lines count from 0 and the end is left out, so 1 to 3 reads b and c.
  ASSERT_EQ(read_history_range(f.c_str(), 1, 3), 0);
  ASSERT_EQ(history_length, 2);
  EXPECT_EQ(history_list()[0]->line, "b");
  EXPECT_EQ(history_get_time(history_list()[0].get()), 0);
  add_history("e");
  // Appends only the newest entry. Stamps are still switched on, but this entry has no time, so no
  // stamp line is written before it.
  ASSERT_EQ(append_history(1, f.c_str()), 0);
  EXPECT_EQ(slurp(f), "a\nb\nc\nd\ne\n");
  EXPECT_NE(read_history((dir.path() + "/missing").c_str()), 0);
}

TEST_F(skarvel_history, truncation_keeps_the_newest_entries_with_their_stamps) {
  temp_dir dir;
  std::string f = dir.path() + "/hist";
  spit(f, "#1\none\n#2\ntwo\n#3\nthree\n");
  // A mode other than the 0600 of a new file shows that truncation keeps the mode the file had.
  chmod(f.c_str(), 0640);
  // The limit counts entries, not lines: two entries with their stamps leave four of the six
  // lines. A limit above the number of entries changes nothing, and 0 empties the file.
  ASSERT_EQ(history_truncate_file(f.c_str(), 2), 0);
  EXPECT_EQ(slurp(f), "#2\ntwo\n#3\nthree\n");
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(history_truncate_file(f.c_str(), 5), 0);
  EXPECT_EQ(slurp(f), "#2\ntwo\n#3\nthree\n");
  ASSERT_EQ(history_truncate_file(f.c_str(), 0), 0);
  EXPECT_EQ(slurp(f), "");
  EXPECT_NE(history_truncate_file((dir.path() + "/missing").c_str(), 1), 0);
}

} // namespace
