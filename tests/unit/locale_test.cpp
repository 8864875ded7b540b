// Unit tests of the shell's locale: the locale variables, the blank bytes of the lexer's table,
// and the translation and dumping of $"..." strings.
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "parse/parse_text.h"
#include "print_cmd.h"
#include "shell.h"
#include "shlocale.h"
#include "store_fixture.h"
#include "syntax.h"
#include "variables.h"

namespace {

// Tests how locale variables reach the C library and the shell's own state, then the blank marks
// in the syntax table, the quoting of catalog strings, translation through a real catalog file,
// and the dump of translatable strings. assign and unset change the variable store and then call
// the special-variable hook, while other tests call set_locale_var or set_lang directly to see a
// return value or a warning. The process locale, the variables and the syntax table are global, so
// the locale fixture and the blanks test put back what they change.
void assign(std::string_view name, opt_value value) {
  bind_variable(name, value, 0);
  stupidly_hack_special_variables(name);
}

// The hook gets only the name, so the variable has to be gone from the store before it runs.
void unset(std::string_view name) {
  unbind_variable(name);
  stupidly_hack_special_variables(name);
}

// Copies the name at once, because the string setlocale returns may be overwritten by a later
// setlocale call.
std::string current(int category) {
  const char *s = std::setlocale(category, nullptr);
  return s ? s : "";
}

// Tries the locale by really switching to it, then switches back, so the caller sees no change
// whichever way the probe ends. Tests skip themselves when the system lacks the locale.
bool have_locale(const char *name) {
  std::string saved = current(LC_ALL);
  bool ok = std::setlocale(LC_ALL, name) != nullptr;
  std::setlocale(LC_ALL, saved.c_str());
  return ok;
}

// Each test starts and ends with no locale variable set and the C locale in force.
class LocaleVarsTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    clear();
  }
  void TearDown() override {
    clear();
    StoreTest::TearDown();
  }
  // Passing nullopt stands for unsetting the variable. The closing setlocale forces the C locale
  // whatever the environment would have chosen, and because it bypasses the shell's own functions,
  // locale_update_ctype has to follow to bring values such as locale_mb_cur_max back in step.
  static void clear() {
    for (const char *v : {"TEXTDOMAIN", "TEXTDOMAINDIR", "LC_ALL"})
      set_locale_var(v, std::nullopt);
    set_lang("LANG", std::nullopt);
    std::setlocale(LC_ALL, "C");
    locale_update_ctype();
  }
};

TEST_F(LocaleVarsTest, LcAllOverridesTheCategoriesUntilItIsUnset) {
  if (!have_locale("C.UTF-8"))
    GTEST_SKIP() << "no UTF-8 locale";
  assign("LC_ALL", "C");
  // The value is stored but not put in force while LC_ALL is set, so the character size stays 1.
  // Unsetting LC_ALL then applies it, and LC_COLLATE, which has no value of its own, stays at C.
  assign("LC_CTYPE", "C.UTF-8");
  EXPECT_EQ(current(LC_CTYPE), "C");
  EXPECT_EQ(locale_mb_cur_max, 1);
  unset("LC_ALL");
  EXPECT_EQ(current(LC_CTYPE), "C.UTF-8");
  EXPECT_GT(locale_mb_cur_max, 1);
  EXPECT_EQ(current(LC_COLLATE), "C");
}

// Unsetting an exported category sends the C library to the environment, which by then no
// longer holds the old value.
TEST_F(LocaleVarsTest, UnsettingAnExportedCategoryFallsBackToTheDefault) {
  if (!have_locale("C.UTF-8"))
    GTEST_SKIP() << "no UTF-8 locale";
  assign("LC_CTYPE", "C.UTF-8");
  find_variable("LC_CTYPE")->attributes |= ATTR_EXPORTED;
  // Marks the environment as stale so that the next call rebuilds it with the newly exported
  // LC_CTYPE in it. Without this the unset below would have no old value to get past.
  array_needs_making = 1;
  maybe_make_export_env();
  unset("LC_CTYPE");
  EXPECT_EQ(current(LC_CTYPE), "C");
  EXPECT_EQ(locale_mb_cur_max, 1);
}

TEST_F(LocaleVarsTest, LangIsTheDefaultOfEveryCategory) {
  if (!have_locale("C.UTF-8"))
    GTEST_SKIP() << "no UTF-8 locale";
  assign("LC_COLLATE", "POSIX");
  assign("LANG", "C.UTF-8");
  EXPECT_EQ(current(LC_CTYPE), "C.UTF-8");
  // POSIX is another name for the C locale, and it reads back as C. The category's own variable
  // wins over LANG, while LC_CTYPE, which has none, follows LANG.
  EXPECT_EQ(current(LC_COLLATE), "C");
  EXPECT_GT(locale_mb_cur_max, 1);
}

TEST_F(LocaleVarsTest, AnUnknownLangFailsQuietlyAndKeepsTheLocale) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(set_lang("LANG", "xx_NO.such-locale"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(current(LC_CTYPE), "C");
}

TEST_F(LocaleVarsTest, LangUnderLcAllChangesNothing) {
  set_locale_var("LC_ALL", "C");
  // Zero is also the result for an unknown locale, so the check of LC_CTYPE is what shows that
  // LANG was held back.
  EXPECT_EQ(set_lang("LANG", "C.UTF-8"), 0);
  EXPECT_EQ(current(LC_CTYPE), "C");
}

TEST_F(LocaleVarsTest, AnUnknownCategoryLocaleWarnsWithNameAndValue) {
  // Binds without the hook, so the one warning captured comes from the direct call below.
  bind_variable("LC_CTYPE", "xx_NO.such-locale", 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(set_locale_var("LC_CTYPE", "xx_NO.such-locale"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  // The optional group at the end lets the system's error text follow the message or be absent.
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      err, ".*warning: setlocale: LC_CTYPE: cannot change locale \\(xx_NO\\.such-locale\\)"
           "(: .+)?\n"))
      << err;
  EXPECT_EQ(current(LC_CTYPE), "C");
}

TEST_F(LocaleVarsTest, AnUnknownLcAllWarnsAndFails) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(set_locale_var("LC_ALL", "xx_NO.such-locale"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      err, ".*warning: setlocale: LC_ALL: cannot change locale \\(xx_NO\\.such-locale\\)(: .+)?\n"))
      << err;
}

struct effective_case {
  const char *lc_all;
  const char *var;
  const char *lang;
  const char *expected;
};

class EffectiveLocaleTest : public LocaleVarsTest,
                            public testing::WithParamInterface<effective_case> {};

TEST_P(EffectiveLocaleTest, LcAllThenTheVariableThenLang) {
  const effective_case &c = GetParam();
  set_locale_var("LC_ALL", c.lc_all);
  set_lang("LANG", c.lang);
  // Only the store changes here, since the hook is not called: get_locale_var has to work out the
  // answer from the variables and not from the C library.
  bind_variable("LC_TIME", c.var, 0);
  EXPECT_EQ(get_locale_var("LC_TIME"), c.expected);
}

// Each row fills one more level. In the last, LC_ALL is C and both others are POSIX, so an answer
// of POSIX would mean that LC_ALL had been passed over.
INSTANTIATE_TEST_SUITE_P(Precedence, EffectiveLocaleTest,
                         testing::Values(effective_case{"", "", "", ""},
                                         effective_case{"", "", "C", "C"},
                                         effective_case{"", "POSIX", "C", "POSIX"},
                                         effective_case{"C", "POSIX", "POSIX", "C"}));

TEST(LocaleBlanks, ReMarkingFollowsTheLocaleAndKeepsOperatorBreaks) {
  std::array<std::uint32_t, 256> saved;
  std::copy(std::begin(sh_syntaxtab), std::end(sh_syntaxtab), saved.begin());
  std::string old = current(LC_CTYPE);
  std::setlocale(LC_CTYPE, "C");
  // Spoils the table in both directions before re-marking: x and the zero byte gain marks they
  // should lose, and the semicolon loses a break mark it should get back. A function that only
  // added marks, or only cleared them, would fail below.
  sh_syntaxtab['x'] |= SYN_BLANK | SYN_BREAK;
  sh_syntaxtab[';'] &= ~static_cast<std::uint32_t>(SYN_BREAK);
  sh_syntaxtab[0] |= SYN_BREAK | SYN_BLANK;
  locale_setblanks();
  EXPECT_TRUE(sh_syntax_has(' ', SYN_BLANK) && sh_syntax_has(' ', SYN_BREAK));
  EXPECT_TRUE(sh_syntax_has('\t', SYN_BLANK) && sh_syntax_has('\t', SYN_BREAK));
  EXPECT_FALSE(sh_syntax_has('x', SYN_BLANK | SYN_BREAK));
  EXPECT_TRUE(sh_syntax_has(';', SYN_BREAK));
  EXPECT_FALSE(sh_syntax_has(';', SYN_BLANK));
  EXPECT_TRUE(sh_syntax_has('\n', SYN_BREAK));
  EXPECT_FALSE(sh_syntax_has('\n', SYN_BLANK));
  EXPECT_FALSE(sh_syntax_has(0, SYN_BLANK | SYN_BREAK));
  // In some single-byte locales this byte is a no-break space, but it is no blank in the C locale.
  EXPECT_FALSE(sh_syntax_has(0xa0, SYN_BLANK));
  EXPECT_TRUE(sh_syntax_has('$', SYN_EXPANSION_OPEN));
  // This test has no fixture to clean up after it, so it restores the locale and the table itself;
  // later parsing in the same process reads that table.
  std::setlocale(LC_CTYPE, old.c_str());
  std::copy(saved.begin(), saved.end(), std::begin(sh_syntaxtab));
}

struct msgstr_case {
  const char *in;
  const char *out;
  int newline;
};

class MkMsgstrTest : public testing::TestWithParam<msgstr_case> {};

TEST_P(MkMsgstrTest, CatalogLiteral) {
  const msgstr_case &c = GetParam();
  // Starts at 0, so the rows without a newline also check that the flag is not raised for them.
  int foundnl = 0;
  EXPECT_EQ(mk_msgstr(c.in, &foundnl), c.out);
  EXPECT_EQ(foundnl, c.newline);
}

// A newline is written as an escape, then the literal is closed and a new one opened on the next
// line. A trailing newline therefore leaves an empty literal at the end.
INSTANTIATE_TEST_SUITE_P(Cases, MkMsgstrTest,
                         testing::Values(msgstr_case{"", "\"\"", 0},
                                         msgstr_case{"plain", "\"plain\"", 0},
                                         msgstr_case{"say \"hi\"", "\"say \\\"hi\\\"\"", 0},
                                         msgstr_case{"a\\b", "\"a\\\\b\"", 0},
                                         msgstr_case{"a\nb", "\"a\\n\"\n\"b\"", 1},
                                         msgstr_case{"a\n", "\"a\\n\"\n\"\"", 1}));

// A message catalog holding the given translations, in the platform's binary format.
void write_catalog(const std::filesystem::path &file,
                   std::vector<std::pair<std::string, std::string>> entries) {
  // The entry with the empty key is the catalog's header, which tells gettext the character set of
  // the translations.
  entries.insert(entries.begin(), {"", "Content-Type: text/plain; charset=UTF-8\n"});
  // Lookup is a binary search over the original strings, so they must be in order.
  std::sort(entries.begin(), entries.end());
  const std::uint32_t n = static_cast<std::uint32_t>(entries.size());
  // The header is seven 4-byte words, 28 bytes, and each table takes 8 bytes per entry, a length
  // and an offset. With the header entry and one translation n is 2, so the tables start at 28 and
  // 44 and the strings at 60.
  const std::uint32_t originals = 28, translations = originals + 8 * n;
  std::uint32_t data = translations + 8 * n;
  std::vector<std::uint32_t> header = {0x950412de, 0, n, originals, translations, 0, 0};
  std::vector<std::uint32_t> otab, ttab;
  std::string strings;
  for (auto *side : {&otab, &ttab})
    for (const auto &e : entries) {
      const std::string &s = side == &otab ? e.first : e.second;
      // The length leaves out the terminating zero byte, but the offsets count it: the empty key
      // sits at 60 and the next string at 61.
      side->push_back(static_cast<std::uint32_t>(s.size()));
      side->push_back(data + static_cast<std::uint32_t>(strings.size()));
      strings += s;
      strings += '\0';
    }
  std::ofstream out(file, std::ios::binary);
  // The order of writing has to match the offsets worked out above: header, originals,
  // translations, strings.
  for (auto *v : {&header, &otab, &ttab})
    out.write(reinterpret_cast<const char *>(v->data()),
              static_cast<std::streamsize>(v->size() * 4));
  out << strings;
}

class TranslationTest : public LocaleVarsTest {};

TEST_F(TranslationTest, CLocaleMessagesAndNoDomainLeaveTheStringAsItIs) {
  assign("LC_MESSAGES", "C");
  // The text still carries its closing quote at index 5; the range 0 to 5 stops just before it.
  EXPECT_EQ(localeexpand("hello\"", 0, 5, 1), "hello");
  if (have_locale("en_US.UTF-8")) {
    assign("LC_MESSAGES", "en_US.UTF-8");
    EXPECT_EQ(localeexpand("hello\"", 0, 5, 1), "hello");
  }
  EXPECT_EQ(localeexpand("\"", 0, 0, 1), "");
  EXPECT_EQ(localetrans(""), std::nullopt);
}

TEST_F(TranslationTest, TextdomainCatalogTranslates) {
  if (!have_locale("en_US.UTF-8"))
    GTEST_SKIP() << "no en_US.UTF-8 locale";
  std::filesystem::path dir =
      std::filesystem::path(testing::TempDir()) / ("yosk-locale-" + std::to_string(getpid()));
  // The search drops the codeset when it finds no directory for the full name, so en_US serves
  // en_US.UTF-8.
  std::filesystem::create_directories(dir / "en_US" / "LC_MESSAGES");
  write_catalog(dir / "en_US" / "LC_MESSAGES" / "yosk-test.mo", {{"hello", "bonjour"}});
  // The catalog search reads LANGUAGE from the process environment: keep it out of the way.
  maybe_make_export_env();
  assign("TEXTDOMAINDIR", dir.string());
  assign("TEXTDOMAIN", "yosk-test");
  assign("LC_MESSAGES", "en_US.UTF-8");
  EXPECT_EQ(localeexpand("hello\"", 0, 5, 1), "bonjour");
  // A string the catalog lacks comes back unchanged.
  EXPECT_EQ(localeexpand("untranslated\"", 0, 12, 1), "untranslated");
  assign("LC_MESSAGES", "C");
  EXPECT_EQ(localeexpand("hello\"", 0, 5, 1), "hello");
  std::filesystem::remove_all(dir);
}

struct dump_case {
  int po;
  const char *script;
  const char *out;
};

class DumpStringsTest : public testing::TestWithParam<dump_case> {
protected:
  // Both switches are global, and left on they would make later parses in this process print
  // strings too.
  void TearDown() override { dump_translatable_strings = dump_po_strings = 0; }
};

TEST_P(DumpStringsTest, PrintsEachStringForTranslators) {
  const dump_case &c = GetParam();
  dump_translatable_strings = 1;
  dump_po_strings = c.po;
  // Empties the stdio buffer first so that earlier output does not land in the capture; the second
  // flush pushes the dump out before the capture ends.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  parse_text_result r = parse_text(c.script, "script.sh");
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DumpStringsTest,
    testing::Values(dump_case{1, "true\n\necho $\"a\nb\"\n",
                              "#: script.sh:3\nmsgid \"\"\n\"a\\n\"\n\"b\"\nmsgstr \"\"\n"},
                    dump_case{1, "echo $\"say \\\"hi\\\"\"\n",
                              "#: script.sh:1\nmsgid \"say \\\\\\\"hi\\\\\\\"\"\nmsgstr \"\"\n"},
                    dump_case{0, "echo $\"a\nb\" $\"c\"\n", "\"a\nb\"\n\"c\"\n"}));

} // namespace
