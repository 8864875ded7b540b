// The ${ } operators on parsed words: prefix and suffix removal, substrings, pattern
// substitution, case modification and lengths, over scalars, elements, arrays and the
// positional parameters, in single-byte and UTF-8 locales; the internal quoting of results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrayfunc.h"
#include "builtins/common.h"
#include "command.h"
#include "execute_cmd.h"
#include "flags.h"
#include "lib/glob/strmatch.h"
#include "locale_guard.h"
#include "make_cmd.h"
#include "parse/parse.h"
#include "sig.h"
#include "expansion_fixture.h"
#include "subst.h"

namespace {

// Most tests set variables, arrays or positional parameters, expand a line and compare the words,
// written one per bracket pair, so splitting and quoting are checked along with the operator.
// Errors leave the expansion as an exception, which jump_code turns into a number. The tests share
// shell globals such as extended_glob and the compatibility level, so any switch turned on must be
// put back for later tests. The last tests call the helpers directly, and one compares pattern
// removal with a brute-force search.
class SubstOpsTest : public ExpansionTest {
protected:
  void TearDown() override {
    // Several tests turn this on. Resetting it here also covers a test that leaves early through a
    // failed assertion.
    extended_glob = 0;
    ExpansionTest::TearDown();
  }

  static void set_array(const char *name, const char *list) {
    assign_array_from_string(name, list, 0);
  }
  // The jump an expansion left by, 0 when it returned.
  static int jump_code(std::string_view line) {
    // 0 means that the expansion returned, so the tests can tell an error only by a code other
    // than 0.
    try {
      expand(line);
    } catch (const top_level_unwind &u) {
      return u.code;
    }
    return 0;
  }

  struct line_case {
    const char *line;
    const char *words;
  };
  // Cases run in order against the same shell state, so an assignment in one is visible to the
  // next. A mismatch is reported and the rest still run.
  void check(std::initializer_list<line_case> cases) {
    for (const line_case &c : cases)
      EXPECT_EQ(expand(c.line), c.words) << c.line;
  }
};

TEST_F(SubstOpsTest, PrefixAndSuffixRemoval) {
  set("x", "foo.tar.gz");
  set("s", "*star");
  set("d", "123abc");
  // A quoted or escaped star is literal, so it strips the real "*" from "*star". In "${x%.[!t]*}"
  // the suffix cannot begin at ".tar", which leaves ".gz" to be cut. The extended pattern on
  // digits changes nothing yet, because extended_glob is off.
  check({
      {"${x%.*} ${x%%.*} ${x#*.} ${x##*.}", "[foo.tar][foo][tar.gz][gz]"},
      {"\"${x#*}\" \"${x##*}\" \"${x%*}\" \"${x%%*}\"", "[foo.tar.gz][][foo.tar.gz][]"},
      {"${s#\"*\"} ${s#\\*} ${s#'*'}", "[star][star][star]"},
      {"${x#f?o.} ${x%[tg]z} ${x%.[!t]*}", "[tar.gz][foo.tar.][foo.tar]"},
      {"${x#} ${x%}", "[foo.tar.gz][foo.tar.gz]"},
      {"${d##+([0-9])}", "[123abc]"},
      {"${unset#x}x", "[x]"},
  });
  // With the switch on, the same pattern now strips "123", and the longest suffix starting at b or
  // c leaves "123a".
  extended_glob = 1;
  check({{"${d##+([0-9])} ${d%%@(b|c)*}", "[abc][123a]"}});
}

TEST_F(SubstOpsTest, RemovalOverListsAndArrays) {
  set_params({"ab", "cab"});
  set_array("a", "(x1 y1)");
  set_array("e", "()");
  // The removal is applied to each member before any joining, so "${*%b}" turns ab and cab into
  // the one word "a ca". An empty array yields no word, and an array name without a subscript
  // means element 0.
  check({
      {"${@#a} \"${*%b}\" \"${@#a}\"", "[b][cab][a ca][b][cab]"},
      {"${a[@]%1} \"${a[*]%1}\" ${e[@]%1}", "[x][y][x y]"},
      {"${a[1]%1} ${a%1}", "[y][x]"},
  });
}

TEST_F(SubstOpsTest, Substrings) {
  set("x", "abcdef");
  set("a1", "1");
  set_params({"a", "b", "c"});
  // The blank in "${x: -2}" keeps it apart from "${x:-2}", which supplies a default and so gives
  // the whole value. A negative length counts from the end: "${x:1:-1}" keeps positions 1 to 4,
  // bcde. A colon that belongs to "?:" does not end the offset, so "a1?1:2:2" is offset 1, length
  // 2. Positional parameters count from 1.
  check({
      {"${x:2} ${x:2:3} ${x: -2} ${x:(-2):1} ${x:1:-1}", "[cdef][cde][ef][e][bcde]"},
      {"\"${x:7}\" \"${x:6}\" ${x:-2} \"${x:0:0}\" ${x:1:100}", "[][][abcdef][][bcdef]"},
      {"${x:a1?1:2:2} ${x:(a1>1?1:0):2} ${x:a1}", "[bc][ab][bcdef]"},
      {"${@:2} ${@: -1} \"${@:5}\" ${@:1:2}", "[b][c][c][a][b]"},
      {"${x:$((1+1)):1}", "[c]"},
  });
  last_command_exit_value = 0;
  // The length -3 puts the end at 6 - 3 = 3, before the start at 4, so the command is dropped with
  // status 1. For the parameter list any negative count is refused, since it counts words and not
  // an end position.
  EXPECT_EQ(jump_code("${x:4:-3}"), TL_DROP_COMMAND);
  EXPECT_EQ(last_command_exit_value, 1);
  EXPECT_EQ(jump_code("${@:1:-1}"), TL_DROP_COMMAND);
  EXPECT_EQ(jump_code("${x:1+}"), TL_DROP_COMMAND);
}

TEST_F(SubstOpsTest, ArraySubranges) {
  set_array("a", "([0]=p [5]=q [9]=r)");
  // Offsets are subscripts, while lengths count the elements that are set. With 0, 5 and 9 in use,
  // offset 5 gives q and r, offset 6 with length 1 finds r at 9, and "0:2" gives p and q. A
  // negative offset counts from one past the highest subscript: 10 - 1 = 9.
  check({
      {"${a[@]:5} ${a[@]: -1} ${a[@]:6:1} \"${a[@]:10}\"", "[q][r][r][r]"},
      {"\"${a[*]:0:2}\" ${a[@]:0:0}x", "[p q][x]"},
  });
  EXPECT_EQ(jump_code("${a[@]:1:-1}"), TL_DROP_COMMAND);
}

TEST_F(SubstOpsTest, PatternSubstitution) {
  set("x", "aXbXc");
  set("e", "");
  set("p", "#a");
  set("sl", "a/y/b/y");
  // A leading "#" or "%" anchors the pattern, also when it comes from a variable such as p, but an
  // escaped "#" is an ordinary character. An anchor with no pattern matches the empty text at that
  // end, so the replacement is inserted there. In "${sl///y/z}" the doubled slash means all
  // matches and the pattern is "/y", turning a/y/b/y into az/bz.
  check({
      {"${x/X/-} ${x//X/-} ${x/X} ${x//X}", "[a-bXc][a-b-c][abXc][abc]"},
      {"${x/#a/-} ${x/#X/-} ${x/%c/-}", "[-XbXc][aXbXc][aXbX-]"},
      {"${x/#/>} ${x/%/<} ${e/#/>} \"${unset/#/>}\"", "[>aXbXc][aXbXc<][>][]"},
      {"${x//} ${x/}", "[aXbXc][aXbXc]"},
      {"${x/\\#a/-} ${x/$p/-}", "[aXbXc][-XbXc]"},
      {"${x//[bc]/} ${x/X*/}", "[aXX][a]"},
      {"${sl///y/z} ${sl//\\//_}", "[az/bz][a_y_b_y]"},
      {"\"${x/a/'b'}\" ${x/a/\"q r\"} \"${x/a/\"q r\"}\"", "[bXbXc][q][rXbXc][q rXbXc]"},
      {"${x/X/$e}", "[abXc]"},
  });
  extended_glob = 1;
  // "*(X)" can match nothing, so a "-" appears before a, b and c as well as in place of each X. No
  // match is added at the end of the text.
  check({{"${x//*(X)/-}", "[-a--b--c]"}});
}

TEST_F(SubstOpsTest, PatternSubstitutionOverListsAndArrays) {
  set_params({"ab", "cb"});
  set_array("a", "(ax bx)");
  // Checked before IFS changes, because the ":" set next is what joins the words of "${*...}".
  check({{"${a[@]/x/y} \"${a[@]/x/y}\"", "[ay][by][ay][by]"}});
  set("IFS", ":");
  check({
      {"${@/b/x} \"${*/b/x}\" \"${@/b/x}\"", "[ax][cx][ax:cx][ax][cx]"},
      {"\"${a[*]/#/-}\"", "[-ax:-bx]"},
  });
}

TEST_F(SubstOpsTest, CompatibilityLevelOfReplacementQuotes) {
  set("x", "a");
  shell_compatibility_level = 42;
  // At this level single quotes in a quoted replacement are kept as text, whereas the
  // PatternSubstitution test expects them to be removed. The level is then set to 43 for the tests
  // that follow.
  check({{"\"${x/a/'b'}\"", "['b']"}});
  shell_compatibility_level = 43;
}

TEST_F(SubstOpsTest, CaseModification) {
  set("l", "hello");
  set("u", "HELLO");
  set("m", "Hello");
  set_params({"ab", "cd"});
  set_array("a", "(Ab Cd)");
  // The single forms look at the first character alone. In "${l^[!h]}" that character is h, which
  // the pattern excludes, so nothing changes and no later letter is tried.
  check({
      {"${l^} ${l^^} ${u,} ${u,,} ${m~} ${m~~}", "[Hello][HELLO][hELLO][hello][hello][hELLO]"},
      {"${l^^[el]} ${l^^\"l\"} ${l^[!h]}", "[hELLo][heLLo][hello]"},
      {"${@^} \"${*^^}\"", "[Ab][Cd][AB CD]"},
      {"${a[@],,} ${a[1]^^}", "[ab][cd][CD]"},
  });
}

TEST_F(SubstOpsTest, Lengths) {
  set("x", "hello");
  set_params({"a", "bb", "c"});
  set_array("a", "([0]=xyz [5]=pq)");
  assign_array_from_string("h", "([k]=vvv [j]=w)", ASSIGN_MAKE_ASSOC);
  set("s", "abc");
  set("e", "");
  // A scalar used with "[@]" counts as one element, and an unset name as none. Subscript -1 is the
  // highest one, 5, so its length is that of "pq".
  check({
      {"${#} ${#@} ${#*} ${#1} ${#2} ${#9}", "[3][3][3][1][2][0]"},
      {"${#x} ${#a[@]} ${#a[5]} ${#a[-1]} ${#a}", "[5][2][2][2][3]"},
      {"${#h[@]} ${#h[k]} ${#s[@]} ${#nope[@]} ${#s[0]}", "[2][3][1][0][3]"},
  });
  // "${#?}" measures the text of the exit status, so 127 has length 3.
  last_command_exit_value = 127;
  EXPECT_EQ(expand("${#?}"), "[3]");
  EXPECT_EQ(expand("${#!}"), "[0]");
  // Counting back 7 from 5 + 1 gives -1, which is below the first subscript and therefore an
  // error.
  EXPECT_EQ(jump_code("${#a[-7]}"), TL_DROP_COMMAND);
  EXPECT_EQ(jump_code("${#h[$e]}"), TL_DROP_COMMAND);
  // The same unset forms gave 0 above. With this option on they must raise an error instead.
  unbound_vars_is_error = 1;
  EXPECT_NE(jump_code("${#9}"), 0);
  EXPECT_NE(jump_code("${#nope[@]}"), 0);
  EXPECT_NE(jump_code("${#nope}"), 0);
}

TEST_F(SubstOpsTest, MultibyteText) {
  scoped_locale utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  set("x", "\xc3\xa9"
           "b");
  set("w", "h\xc3\xa9llo");
  set("y", "\xc3\xa9\xc3\xa0z");
  set("bad", "a\xff"
             "b");
  // Offsets and lengths count characters, so "${y:1:1}" is the whole two-byte U+00E0. The value
  // with a stray ff byte does not convert and is handled as bytes, giving length 3. Some literals
  // are split because C++ would read a following "b" as part of the hex escape.
  check({
      {"${x#?} ${#w} ${y:1:1} ${y: -2:1}", "[b][5][\xc3\xa0][\xc3\xa0]"},
      {"${x^} ${y//?/.} ${w/\xc3\xa9/e}", "[\xc3\x89"
                                          "b][...][hello]"},
      {"${y%[[:alpha:]]} ${y##*\xc3\xa0}", "[\xc3\xa9\xc3\xa0][z]"},
      {"${#bad} ${bad#a?} ${bad/\xff/-}", "[3][b][a-b]"},
  });
  extended_glob = 1;
  check({{"${y//+([[:alpha:]])/_}", "[_]"}});
  {
    // In C the same values are plain bytes: w has 6 of them, and "?" removes just the first half
    // of the two-byte character.
    scoped_locale c("C");
    check({{"${#w} ${x#?}", "[6][\xa9"
                            "b]"}});
  }
}

TEST_F(SubstOpsTest, ResultsAreRequotedForTheContext) {
  // A value holding the internal quoting bytes keeps them as text through every operator.
  set("q", "a\001b\177c*");
  // In "${q:1}" the offset counts the 001 byte as one character, so the cut falls right after the
  // "a" and that byte is kept.
  check({
      {"${q#a} \"${q%c*}\"", "[\001b\177c*][a\001b\177]"},
      {"${q/b/x} ${q^^} ${q:1}", "[a\001x\177c*][A\001B\177C*][\001b\177c*]"},
  });
}

TEST_F(SubstOpsTest, OperatorWordsThatAssignWorkOnACopy) {
  set_array("a", "(abcdef)");
  // The offset expression overwrites a[0] while the operator is working. The slice still comes
  // from "abcdef" at offset 1, and the new value 1 shows up in the next expansion. The replacement
  // case below does the same with v.
  check({{"${a[0]:$((a[0]=1,1))} ${a[0]}", "[bcdef][1]"}});
  set("v", "abc");
  check({{"${v/b/$((v=5))} ${v}", "[a5c][5]"}});
}

TEST(ChkArithsub, BalancedOutsideQuotes) {
  EXPECT_EQ(chk_arithsub("1+(2*3)"), 1);
  // The parentheses are equal in number, but the first one closes before any is open, so counting
  // alone is not enough.
  EXPECT_EQ(chk_arithsub("a) && (b"), 0);
  EXPECT_EQ(chk_arithsub("\"(\""), 1);
  EXPECT_EQ(chk_arithsub("'('"), 1);
  EXPECT_EQ(chk_arithsub("\\("), 1);
  EXPECT_EQ(chk_arithsub("(("), 0);
}

TEST(ValidLengthExpression, Forms) {
  for (const char *ok : {"#", "#?", "#12", "#a[1]", "#name", "#@"})
    EXPECT_EQ(valid_length_expression(ok), 1) << ok;
  // Digits must not be followed by letters, a name cannot hold "-", and a special parameter such
  // as "!" takes nothing after it.
  for (const char *bad : {"#1a", "#a-b", "#!x"})
    EXPECT_EQ(valid_length_expression(bad), 0) << bad;
}

TEST(RemovePattern, LongestAndShortest) {
  // "a*" is satisfied by one character at its shortest and by the whole text at its longest. A
  // pattern that does not match leaves the value as it was.
  EXPECT_EQ(remove_pattern("aabb", "a*", TRIM_SHORTEST_PREFIX), "abb");
  EXPECT_EQ(remove_pattern("aabb", "a*", TRIM_LONGEST_PREFIX), "");
  EXPECT_EQ(remove_pattern("aabb", "*b", TRIM_SHORTEST_SUFFIX), "aab");
  EXPECT_EQ(remove_pattern("aabb", "*b", TRIM_LONGEST_SUFFIX), "");
  EXPECT_EQ(remove_pattern("aabb", "x", TRIM_LONGEST_SUFFIX), "aabb");
  EXPECT_EQ(remove_pattern("", "x", TRIM_LONGEST_SUFFIX), "");
}

TEST(PatSubst, StackedExtendedGroupsStayFast) {
  // The matcher remembers failed positions, so this finishes at once.
  extended_glob = 1;
  std::string s(30, 'a');
  EXPECT_EQ(pat_subst(s, "**()**()**()**()**()**()**()**()x", "-", MF_GLOBAL), s);
  // The inner pattern needs an x that the text lacks, so the negated group matches all thirty
  // characters at once and a single "-" replaces them.
  EXPECT_EQ(pat_subst(s, "!(**()**()**()**()**()**()**()**()x)", "-", MF_AT_START), "-");
  extended_glob = 0;
}

TEST(PatSubst, LongSubjectsReplaceEveryMatch) {
  std::string s;
  for (int i = 0; i < 20000; i++)
    s += "ab";
  std::string r = pat_subst(s, "a", "xy", MF_GLOBAL);
  // There are 20000 matches and each one grows by a character, so 40000 becomes 60000.
  EXPECT_EQ(r.size(), s.size() + 20000);
  EXPECT_EQ(r.substr(0, 6), "xybxyb");
  EXPECT_EQ(pat_subst(s, "b", "", MF_GLOBAL), std::string(20000, 'a'));
}

} // namespace

TEST(RemovePattern, PlainPatternsWithAStarAtAnEndCutWhereTheMatcherDoes) {
  // The cut the general matcher finds by trying every position, for each way of removing.
  auto by_matcher = [](const std::string &s, const std::string &pat, int op) {
    // Tests the piece from "from" up to but not including "to" as a text of its own.
    auto match = [&](std::size_t from, std::size_t to) {
      return strmatch(pat.c_str(), s.substr(from, to - from).c_str(), 0) == 0;
    };
    const std::size_t len = s.size();
    switch (op) {
    case TRIM_SHORTEST_PREFIX:
      // The first match wins, so the direction of the loop decides between shortest and longest.
      // Both ends are tried, including the empty prefix and the whole text.
      for (std::size_t p = 0; p <= len; p++)
        if (match(0, p))
          return s.substr(p);
      break;
    case TRIM_LONGEST_PREFIX:
      // Starting at len + 1 and decrementing in the condition visits len down to 0 without
      // wrapping the unsigned counter.
      for (std::size_t p = len + 1; p-- > 0;)
        if (match(0, p))
          return s.substr(p);
      break;
    case TRIM_SHORTEST_SUFFIX:
      // Runs from the right, so the empty suffix is tried first.
      for (std::size_t p = len + 1; p-- > 0;)
        if (match(p, len))
          return s.substr(0, p);
      break;
    default:
      for (std::size_t p = 0; p <= len; p++)
        if (match(p, len))
          return s.substr(0, p);
      break;
    }
    return s;
  };
  // Subjects repeat their separators so that shortest and longest cuts differ. For "ab/ab/ab" and
  // "*b/" the shortest prefix leaves "ab/ab" and the longest leaves "ab".
  for (const char *s : {"usr/local/share/doc", "/a//b/", "abc", "a", "//", "ab/ab/ab", "x.tar.gz"})
    for (const char *pat : {"*", "/", "*/", "/*", "ab", "*ab", "ab*", "*.", ".*", "*b/", "a/*"})
      for (int op : {TRIM_SHORTEST_PREFIX, TRIM_LONGEST_PREFIX, TRIM_SHORTEST_SUFFIX,
                     TRIM_LONGEST_SUFFIX})
        EXPECT_EQ(remove_pattern(s, pat, op), by_matcher(s, pat, op))
            << s << " " << pat << " " << op;
}
