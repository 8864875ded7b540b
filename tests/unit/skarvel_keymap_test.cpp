// The line editor's keymaps: the binding notation, bindings and lookups, the binding-file
// syntax, and the completion-match protocol.
#include <gtest/gtest.h>

#include "lib/skarvel/skarvel.h"

namespace {

// Checks the path from a written key sequence to the command it runs, the settings made by binding
// lines, and the list built from a completion generator. Notation is turned into bytes, and the
// bytes are followed through nested keymaps to a function, a macro or a further map. The two
// commands here do nothing; they serve as distinct addresses to look for. The keymaps, the editing
// mode and the current keymap are global, so tests that change the current keymap or the mode put
// them back.
int test_command(int, int) { return 0; }
int other_command(int, int) { return 0; }

TEST(skarvel_keyseq, notation_to_bytes_and_back) {
  // Control keeps the low five bits of the letter, so C-x is 0x78 & 0x1f = 0x18, and meta becomes
  // an escape byte in front. Literals such as "\x1b" "a" are split because a hex escape would
  // otherwise take the a as another digit.
  const std::pair<const char *, const char *> cases[] = {
      {"\\C-a", "\x01"},        {"\\C-x\\C-e", "\x18\x05"}, {"\\M-a", "\x1b" "a"},
      {"\\M-\\C-j", "\x1b\n"},  {"\\e[A", "\x1b[A"},       {"\\C-?", "\x7f"},
      {"\\\\", "\\"},           {"\\\"", "\""},             {"\\t\\n\\r", "\t\n\r"},
      {"\\101\\x42", "AB"},     {"\\d", "\x7f"},            {"ab", "ab"},
  };
  for (const auto &[notation, bytes] : cases) {
    std::optional<std::string> k = sk_translate_keyseq(notation);
    ASSERT_TRUE(k) << notation;
    EXPECT_EQ(*k, bytes) << notation;
    // The round trip compares bytes, not notation, since two notations can mean the same key: \C-?
    // and \d both give 0x7f.
    EXPECT_EQ(sk_translate_keyseq(sk_untranslate_keyseq(*k)), *k) << notation;
  }
  // An escape cut short gives no sequence at all, not a partial one.
  EXPECT_FALSE(sk_translate_keyseq("\\"));
  EXPECT_FALSE(sk_translate_keyseq("\\C-"));
  EXPECT_FALSE(sk_translate_keyseq("\\x"));
  EXPECT_EQ(sk_untranslate_keyseq("\x18\x05"), "\\C-x\\C-e");
}

TEST(skarvel_keymaps, defaults_and_lookups) {
  int type = -1;
  const sk_keymap_entry *e = sk_function_of_keyseq("\x01", &zelto_standard_keymap, &type);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(type, ISFUNC);
  EXPECT_EQ(e->function, sk_beg_of_line);
  e = sk_function_of_keyseq("\x1b" "f", &zelto_standard_keymap, &type);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->function, sk_forward_word);
  // A key that only starts longer sequences is found as a keymap entry, and type tells which
  // member of the entry to read.
  e = sk_function_of_keyseq("\x18", &zelto_standard_keymap, &type);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(type, ISKMAP);
  EXPECT_EQ(e->map, &zelto_ctlx_keymap);
  EXPECT_EQ(sk_function_of_keyseq("\x1b[A", &zelto_standard_keymap, nullptr)->function,
            sk_get_previous_history);
  EXPECT_EQ(sk_function_of_keyseq("h", &vi_movement_keymap, nullptr)->function, sk_backward_char);
  // A sequence that leaves the bound keys gives null, even though its first key is a valid prefix.
  EXPECT_EQ(sk_function_of_keyseq("\x18q", &zelto_standard_keymap, nullptr), nullptr);
  EXPECT_EQ(sk_get_keymap_by_name("vi-insert"), &vi_insertion_keymap);
  EXPECT_EQ(sk_get_keymap_by_name("nonesuch"), nullptr);
  EXPECT_EQ(sk_named_function("forward-word"), sk_forward_word);
}

TEST(skarvel_keymaps, binding_sequences_macros_and_names) {
  Keymap m = sk_make_bare_keymap();
  ASSERT_EQ(sk_bind_keyseq_in_map("\\C-xa", test_command, m), 0);
  // Binding below C-x in a bare map creates the map for that prefix on the way, and the second
  // binding shares it.
  ASSERT_EQ(sk_generic_bind(ISMACR, "\\C-xb", "echo hi", m), 0);
  int type;
  const sk_keymap_entry *e = sk_function_of_keyseq("\x18" "b", m, &type);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(type, ISMACR);
  EXPECT_EQ(e->macro, "echo hi");
  EXPECT_EQ(sk_function_of_keyseq("\x18" "a", m, nullptr)->function, test_command);
  EXPECT_EQ(sk_invoking_keyseqs(test_command, m), std::vector<std::string>{"\\C-xa"});
  // Binding a key that is a prefix keeps the longer bindings and runs when nothing follows.
  ASSERT_EQ(sk_bind_keyseq_in_map("\\C-x", other_command, m), 0);
  EXPECT_EQ(sk_function_of_keyseq("\x18" "a", m, nullptr)->function, test_command);
  // The prefix slot is taken by the map for longer sequences, so the command for C-x alone sits in
  // that map under ANYOTHERKEY.
  EXPECT_EQ((*(*m)[0x18].map)[ANYOTHERKEY].function, other_command);
  EXPECT_EQ(sk_bind_key_if_unbound_in_map('z', other_command, m), 0);
  // z is already taken by the line before, so this call must refuse and leave the binding alone.
  EXPECT_NE(sk_bind_key_if_unbound_in_map('z', test_command, m), 0);
  EXPECT_EQ(sk_unbind_function_in_map(other_command, m), 1);
  EXPECT_EQ(sk_function_of_keyseq("z", m, nullptr), nullptr);
  // Binding a null function removes the binding.
  ASSERT_EQ(sk_bind_keyseq_in_map("\\C-xa", nullptr, m), 0);
  EXPECT_EQ(sk_function_of_keyseq("\x18" "a", m, nullptr), nullptr);

  EXPECT_EQ(sk_add_defun("test-command", test_command, -1), 0);
  EXPECT_EQ(sk_named_function("test-command"), test_command);
  // Binding lines name no keymap and act on the current one, so m is made current for these lines
  // and the saved map is put back afterwards.
  Keymap saved = sk_get_keymap();
  sk_set_keymap(m);
  EXPECT_EQ(sk_parse_and_bind("\"\\C-xc\": test-command"), 0);
  EXPECT_EQ(sk_parse_and_bind("Control-y: test-command"), 0);
  // After the C++ escapes the parser still sees \" inside the macro and must undo that level
  // itself, so the bound text is macro "text" with plain quotes.
  EXPECT_EQ(sk_parse_and_bind("\"\\ez\": \"macro \\\"text\\\"\""), 0);
  EXPECT_NE(sk_parse_and_bind("\"\\C-xd\": no-such-command"), 0);
  sk_set_keymap(saved);
  EXPECT_EQ(sk_function_of_keyseq("\x18" "c", m, nullptr)->function, test_command);
  EXPECT_EQ(sk_function_of_keyseq("\x19", m, nullptr)->function, test_command);
  EXPECT_EQ(sk_function_of_keyseq("\x1bz", m, nullptr)->macro, "macro \"text\"");
}

TEST(skarvel_variables, set_and_read_back) {
  EXPECT_EQ(sk_parse_and_bind("set comment-begin //"), 0);
  EXPECT_EQ(sk_variable_value("comment-begin"), "//");
  EXPECT_EQ(sk_variable_bind("comment-begin", "#"), 0);
  EXPECT_EQ(sk_variable_bind("completion-ignore-case", "on"), 0);
  EXPECT_EQ(sk_variable_value("completion-ignore-case"), "on");
  EXPECT_EQ(sk_variable_bind("completion-ignore-case", "off"), 0);
  EXPECT_NE(sk_variable_bind("no-such-variable", "x"), 0);
  // A known variable with an unknown value is refused, just like an unknown name.
  EXPECT_NE(sk_variable_bind("editing-mode", "nano"), 0);
  // Changing the mode also switches the current keymap; going back to zelto below restores both
  // for other tests.
  EXPECT_EQ(sk_variable_bind("editing-mode", "vi"), 0);
  EXPECT_EQ(sk_editing_mode, 0);
  EXPECT_EQ(sk_get_keymap(), &vi_insertion_keymap);
  EXPECT_EQ(sk_variable_bind("editing-mode", "zelto"), 0);
  EXPECT_EQ(sk_editing_mode, 1);
  EXPECT_EQ(sk_get_keymap(), &zelto_standard_keymap);
}

// A generator over a fixed list, counting how it was called.
const char *const fruit[] = {"apple", "apricot", "avocado", "banana"};
int calls_with_state_zero = 0;

std::optional<std::string> fruit_generator(std::string_view text, int state) {
  // The position lives between calls, as the caller asks for one match at a time and passes state
  // 0 only to start over.
  static std::size_t i;
  if (state == 0) {
    i = 0;
    calls_with_state_zero++;
  }
  while (i < std::size(fruit)) {
    // Steps on before comparing, so that the next call resumes behind the match just returned.
    std::string_view f = fruit[i++];
    if (f.substr(0, text.size()) == text)
      return std::string(f);
  }
  return std::nullopt;
}

TEST(skarvel_completion, match_protocol_and_common_prefix) {
  calls_with_state_zero = 0;
  // With several matches the list starts with their common prefix, so "ap" comes before its two
  // fruits. A single match stands alone, and no match gives an empty list.
  EXPECT_EQ(sk_completion_matches("ap", fruit_generator),
            (std::vector<std::string>{"ap", "apple", "apricot"}));
  EXPECT_EQ(calls_with_state_zero, 1);
  EXPECT_EQ(sk_completion_matches("a", fruit_generator),
            (std::vector<std::string>{"a", "apple", "apricot", "avocado"}));
  EXPECT_EQ(sk_completion_matches("ban", fruit_generator), (std::vector<std::string>{"banana"}));
  EXPECT_TRUE(sk_completion_matches("x", fruit_generator).empty());
  // Empty text matches the four fruits, and their empty common prefix makes the fifth element.
  EXPECT_EQ(sk_completion_matches("", fruit_generator).size(), 5u);
}

} // namespace
