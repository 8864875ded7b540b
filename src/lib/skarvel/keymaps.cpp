// Keymaps and bindings: the five standard maps with their default bindings, commands by name,
// key sequences in the binding notation, and the dispatch of typed keys through the maps.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "lib/skarvel/sk_internal.h"

using namespace skarvel_internal;

// Turns typed keys into commands through tables indexed by key byte, where an entry holds a
// command, macro text or a further table for longer sequences. Sequence bindings translate the
// written notation into raw bytes, walk or create the tables for all but the last byte and store
// the entry there; dispatch_key() walks the same tables as keys arrive. A command on a key that
// also starts longer sequences sits in the sub-table's ANYOTHERKEY slot, and binding, listing and
// dispatch rely on that. The default tables are filled by defaults() on first use, which must
// happen before a binding changes them.
sk_keymap zelto_standard_keymap;
sk_keymap zelto_meta_keymap;
sk_keymap zelto_ctlx_keymap;
sk_keymap vi_insertion_keymap;
sk_keymap vi_movement_keymap;

namespace {

constexpr int ESC = 0x1b;
// Keeping the low five bits maps 'A' (0x41) and 'a' (0x61) both to 1. '?' needs its own case: 0x3f
// & 0x1f is 0x1f, which is already ctrl('_').
constexpr int ctrl(int c) { return c == '?' ? 0x7f : (c & 0x1f); }

// Keymaps made by binding sequences and by sk_make_bare_keymap; they live as long as the
// process, since bindings may point at them from anywhere.
std::vector<std::unique_ptr<sk_keymap>> &made_keymaps() {
  static std::vector<std::unique_ptr<sk_keymap>> maps;
  return maps;
}

Keymap new_keymap() {
  // Each map has its own allocation, so a Keymap handed out earlier stays valid when the vector
  // grows.
  made_keymaps().push_back(std::make_unique<sk_keymap>());
  return made_keymaps().back().get();
}

// Macro text bound to keys, one copy of each distinct text, kept as long as the process since
// entries anywhere may point at it.
std::string_view keep_macro_text(std::string_view text) {
  // A std::set does not move its strings when others are added, so views returned earlier stay
  // valid. std::less<> lets find() take the view without building a string first.
  static std::set<std::string, std::less<>> texts;
  auto it = texts.find(text);
  if (it == texts.end())
    it = texts.emplace(text).first;
  return *it;
}

// Named commands, in registration order for the library's own.
struct named_function {
  std::string name;
  sk_command_func_t function;
};
// Built on the first call, so it is ready even when a caller runs during static initialisation.
std::vector<named_function> &funmap() {
  static std::vector<named_function> f;
  return f;
}

struct default_name {
  const char *name;
  sk_command_func_t function;
};
// The order matters where one function has two names: sk_function_name() returns the first match,
// so sk_yank_last_arg is reported as vi-yank-arg and not as yank-last-arg.
const default_name library_functions[] = {
    {"abort", sk_abort},
    {"accept-line", sk_newline},
    {"backward-char", sk_backward_char},
    {"backward-delete-char", sk_rubout},
    {"backward-kill-line", sk_backward_kill_line},
    {"backward-kill-word", sk_backward_kill_word},
    {"backward-word", sk_backward_word},
    {"beginning-of-history", sk_beginning_of_history},
    {"beginning-of-line", sk_beg_of_line},
    {"capitalize-word", sk_capitalize_word},
    {"character-search", sk_char_search},
    {"character-search-backward", sk_backward_char_search},
    {"clear-screen", sk_clear_screen},
    {"complete", sk_complete},
    {"delete-char", sk_delete},
    {"delete-char-or-list", sk_delete_or_show_completions},
    {"delete-horizontal-space", sk_delete_horizontal_space},
    {"digit-argument", sk_digit_argument},
    {"do-lowercase-version", sk_do_lowercase_version},
    {"downcase-word", sk_downcase_word},
    {"end-of-history", sk_end_of_history},
    {"end-of-line", sk_end_of_line},
    {"exchange-point-and-mark", sk_exchange_point_and_mark},
    {"forward-char", sk_forward_char},
    {"forward-search-history", sk_forward_search_history},
    {"forward-word", sk_forward_word},
    {"history-search-backward", sk_history_search_backward},
    {"history-search-forward", sk_history_search_forward},
    {"insert-comment", sk_insert_comment},
    {"insert-completions", sk_insert_completions},
    {"kill-line", sk_kill_line},
    {"kill-whole-line", sk_kill_full_line},
    {"kill-word", sk_kill_word},
    {"menu-complete", sk_menu_complete},
    {"next-history", sk_get_next_history},
    {"old-menu-complete", sk_old_menu_complete},
    {"possible-completions", sk_possible_completions},
    {"previous-history", sk_get_previous_history},
    {"quoted-insert", sk_quoted_insert},
    {"re-read-init-file", sk_re_read_init_file},
    {"reverse-search-history", sk_reverse_search_history},
    {"revert-line", sk_revert_line},
    {"self-insert", sk_insert},
    {"set-mark", sk_set_mark},
    {"tab-insert", sk_tab_insert},
    {"tilde-expand", sk_tilde_expand},
    {"transpose-chars", sk_transpose_chars},
    {"transpose-words", sk_transpose_words},
    {"undo", sk_undo_command},
    {"universal-argument", sk_universal_argument},
    {"unix-line-discard", sk_unix_line_discard},
    {"unix-word-rubout", sk_unix_word_rubout},
    {"upcase-word", sk_upcase_word},
    {"vi-append-eol", sk_vi_append_eol},
    {"vi-append-mode", sk_vi_append_mode},
    {"vi-arg-digit", sk_vi_arg_digit},
    {"vi-backward-bigword", sk_vi_bWord},
    {"vi-backward-word", sk_vi_bword},
    {"vi-change-case", sk_vi_change_case},
    {"vi-change-char", sk_vi_change_char},
    {"vi-change-to", sk_vi_change_to},
    {"vi-char-search", sk_vi_char_search},
    {"vi-column", sk_vi_column},
    {"vi-complete", sk_vi_complete},
    {"vi-delete", sk_vi_delete},
    {"vi-delete-to", sk_vi_delete_to},
    {"vi-editing-mode", sk_vi_editing_mode},
    {"vi-end-bigword", sk_vi_eWord},
    {"vi-end-word", sk_vi_end_word},
    {"vi-eof-maybe", sk_vi_eof_maybe},
    {"vi-first-print", sk_vi_first_print},
    {"vi-forward-bigword", sk_vi_fWord},
    {"vi-forward-word", sk_vi_fword},
    {"vi-insert-beg", sk_vi_insert_beg},
    {"vi-insertion-mode", sk_vi_insertion_mode},
    {"vi-movement-mode", sk_vi_movement_mode},
    {"vi-next-word", sk_vi_next_word},
    {"vi-prev-word", sk_vi_prev_word},
    {"vi-put", sk_vi_put},
    {"vi-redo", sk_vi_redo},
    {"vi-rubout", sk_vi_rubout},
    {"vi-search", sk_vi_search},
    {"vi-search-again", sk_vi_search_again},
    {"vi-subst", sk_vi_subst},
    {"vi-undo", sk_vi_undo},
    {"vi-yank-arg", sk_yank_last_arg},
    {"vi-yank-to", sk_vi_yank_to},
    {"yank", sk_yank},
    {"yank-last-arg", sk_yank_last_arg},
    {"yank-nth-arg", sk_yank_nth_arg},
    {"yank-pop", sk_yank_pop},
    {"zelto-editing-mode", sk_zelto_editing_mode},
};

// Writes all four fields so that nothing of an earlier binding is left in the entry. A null f
// makes the key unbound: dispatch_key() then calls sk_ding() and sk_function_of_keyseq() returns
// null.
void set_func(sk_keymap &map, int key, sk_command_func_t f) {
  map[key].type = ISFUNC;
  map[key].function = f;
  map[key].map = nullptr;
  map[key].macro = {};
}

// Wipes any command or macro the entry held. A caller that wants to keep it must copy it into the
// ANYOTHERKEY slot of sub beforehand.
void set_map(sk_keymap &map, int key, Keymap sub) {
  map[key].type = ISKMAP;
  map[key].function = nullptr;
  map[key].map = sub;
  map[key].macro = {};
}

// The arrow, Home, End and Delete keys of ANSI and VT terminals, under ESC in map.
void bind_terminal_keys(Keymap esc_map, sk_command_func_t up, sk_command_func_t down) {
  // Terminals send the cursor keys with '[' or with 'O' after ESC, depending on their cursor key
  // mode, so both forms are bound.
  const struct {
    const char *seq;
    sk_command_func_t f;
  } keys[] = {{"[A", up},
              {"[B", down},
              {"[C", sk_forward_char},
              {"[D", sk_backward_char},
              {"[H", sk_beg_of_line},
              {"[F", sk_end_of_line},
              {"[1~", sk_beg_of_line},
              {"[4~", sk_end_of_line},
              {"[7~", sk_beg_of_line},
              {"[8~", sk_end_of_line},
              {"[3~", sk_delete},
              {"OA", up},
              {"OB", down},
              {"OC", sk_forward_char},
              {"OD", sk_backward_char},
              {"OH", sk_beg_of_line},
              {"OF", sk_end_of_line}};
  for (const auto &k : keys) {
    std::string seq = k.seq;
    sk_keymap *m = esc_map;
    // For "[3~" the loop passes through '[' and '3', making a map where there is none yet, and '~'
    // then gets sk_delete in the last one. "[1~" and "[3~" share the map under '['.
    for (std::size_t i = 0; i + 1 < seq.size(); i++) {
      int c = static_cast<unsigned char>(seq[i]);
      if ((*m)[c].type != ISKMAP) {
        Keymap sub = new_keymap();
        // In the meta map 'O' already runs sk_do_lowercase_version. The new map under 'O' takes
        // that command over, so it still runs when no cursor key sequence follows.
        if ((*m)[c].type == ISFUNC && (*m)[c].function)
          set_func(*sub, ANYOTHERKEY, (*m)[c].function);
        set_map(*m, c, sub);
      }
      m = (*m)[c].map;
    }
    set_func(*m, static_cast<unsigned char>(seq.back()), k.f);
  }
}

// Fills the entries with set_func() and set_map() and not with the public binding calls. Those
// begin with defaults(), and entering it again while its static object is still being constructed
// is undefined behaviour.
void init_zelto_maps() {
  sk_keymap &s = zelto_standard_keymap;
  for (int c = ' '; c < 0x7f; c++)
    set_func(s, c, sk_insert);
  // The high bytes insert themselves too, so a multi-byte character reaches sk_insert one byte at
  // a time.
  for (int c = 0x80; c < 256; c++)
    set_func(s, c, sk_insert);
  set_func(s, ctrl('@'), sk_set_mark);
  set_func(s, ctrl('A'), sk_beg_of_line);
  set_func(s, ctrl('B'), sk_backward_char);
  set_func(s, ctrl('D'), sk_delete);
  set_func(s, ctrl('E'), sk_end_of_line);
  set_func(s, ctrl('F'), sk_forward_char);
  set_func(s, ctrl('G'), sk_abort);
  set_func(s, ctrl('H'), sk_rubout);
  set_func(s, ctrl('I'), sk_complete);
  set_func(s, ctrl('J'), sk_newline);
  set_func(s, ctrl('K'), sk_kill_line);
  set_func(s, ctrl('L'), sk_clear_screen);
  set_func(s, ctrl('M'), sk_newline);
  set_func(s, ctrl('N'), sk_get_next_history);
  set_func(s, ctrl('P'), sk_get_previous_history);
  set_func(s, ctrl('Q'), sk_quoted_insert);
  set_func(s, ctrl('R'), sk_reverse_search_history);
  set_func(s, ctrl('S'), sk_forward_search_history);
  set_func(s, ctrl('T'), sk_transpose_chars);
  set_func(s, ctrl('U'), sk_unix_line_discard);
  set_func(s, ctrl('V'), sk_quoted_insert);
  set_func(s, ctrl('W'), sk_unix_word_rubout);
  set_func(s, ctrl('Y'), sk_yank);
  set_func(s, ctrl(']'), sk_char_search);
  set_func(s, ctrl('_'), sk_undo_command);
  set_func(s, 0x7f, sk_rubout);
  // ESC is an ordinary prefix key here. Since sk_translate_keyseq() writes Meta as ESC, a binding
  // for \M-f lands in this same meta map.
  set_map(s, ESC, &zelto_meta_keymap);
  set_map(s, ctrl('X'), &zelto_ctlx_keymap);

  sk_keymap &m = zelto_meta_keymap;
  // ESC F runs whatever ESC f is bound to when it is typed, so rebinding the small letter changes
  // both. This loop has to come before bind_terminal_keys(), which turns 'O' into a prefix; run
  // later, it would overwrite that map and lose the sequences under it.
  for (int c = 'A'; c <= 'Z'; c++)
    set_func(m, c, sk_do_lowercase_version);
  for (int c = '0'; c <= '9'; c++)
    set_func(m, c, sk_digit_argument);
  set_func(m, '-', sk_digit_argument);
  set_func(m, ctrl('G'), sk_abort);
  set_func(m, ctrl('H'), sk_backward_kill_word);
  set_func(m, ctrl('I'), sk_tab_insert);
  set_func(m, ctrl('J'), sk_vi_editing_mode);
  set_func(m, ctrl('M'), sk_vi_editing_mode);
  set_func(m, ctrl('R'), sk_revert_line);
  set_func(m, ctrl('Y'), sk_yank_nth_arg);
  set_func(m, ctrl(']'), sk_backward_char_search);
  set_func(m, ' ', sk_set_mark);
  set_func(m, '#', sk_insert_comment);
  set_func(m, '&', sk_tilde_expand);
  set_func(m, '*', sk_insert_completions);
  set_func(m, '.', sk_yank_last_arg);
  set_func(m, '<', sk_beginning_of_history);
  set_func(m, '=', sk_possible_completions);
  set_func(m, '>', sk_end_of_history);
  set_func(m, '?', sk_possible_completions);
  set_func(m, '\\', sk_delete_horizontal_space);
  set_func(m, '_', sk_yank_last_arg);
  set_func(m, 'b', sk_backward_word);
  set_func(m, 'c', sk_capitalize_word);
  set_func(m, 'd', sk_kill_word);
  set_func(m, 'f', sk_forward_word);
  set_func(m, 'l', sk_downcase_word);
  set_func(m, 'n', sk_history_search_forward);
  set_func(m, 'p', sk_history_search_backward);
  set_func(m, 'r', sk_revert_line);
  set_func(m, 't', sk_transpose_words);
  set_func(m, 'u', sk_upcase_word);
  set_func(m, 'y', sk_yank_pop);
  set_func(m, '~', sk_tilde_expand);
  set_func(m, 0x7f, sk_backward_kill_word);
  bind_terminal_keys(&m, sk_get_previous_history, sk_get_next_history);

  sk_keymap &x = zelto_ctlx_keymap;
  set_func(x, ctrl('G'), sk_abort);
  set_func(x, ctrl('R'), sk_re_read_init_file);
  set_func(x, ctrl('U'), sk_undo_command);
  set_func(x, ctrl('X'), sk_exchange_point_and_mark);
  set_func(x, 0x7f, sk_backward_kill_line);
}

// Both vi maps get the same cursor keys, but each has its own map under ESC, so a binding added
// there for one mode does not appear in the other.
void init_vi_maps() {
  sk_keymap &ins = vi_insertion_keymap;
  for (int c = ' '; c < 0x7f; c++)
    set_func(ins, c, sk_insert);
  for (int c = 0x80; c < 256; c++)
    set_func(ins, c, sk_insert);
  set_func(ins, ctrl('D'), sk_vi_eof_maybe);
  set_func(ins, ctrl('H'), sk_rubout);
  set_func(ins, ctrl('I'), sk_complete);
  set_func(ins, ctrl('J'), sk_newline);
  set_func(ins, ctrl('M'), sk_newline);
  set_func(ins, ctrl('L'), sk_clear_screen);
  set_func(ins, ctrl('N'), sk_get_next_history);
  set_func(ins, ctrl('P'), sk_get_previous_history);
  set_func(ins, ctrl('R'), sk_reverse_search_history);
  set_func(ins, ctrl('S'), sk_forward_search_history);
  set_func(ins, ctrl('T'), sk_transpose_chars);
  set_func(ins, ctrl('U'), sk_unix_line_discard);
  set_func(ins, ctrl('V'), sk_quoted_insert);
  set_func(ins, ctrl('W'), sk_unix_word_rubout);
  set_func(ins, ctrl('Y'), sk_yank);
  set_func(ins, 0x7f, sk_rubout);
  // ESC alone enters command mode; an arrow key's sequence arrives within keyseq-timeout.
  Keymap esc = new_keymap();
  // Filling this slot makes dispatch_key() read the next key with the keyseq_timeout_ms() limit.
  // When ESC is followed by a key unbound in this map, such as 'h', that key goes back to the
  // input and sk_vi_movement_mode runs first.
  set_func(*esc, ANYOTHERKEY, sk_vi_movement_mode);
  set_map(ins, ESC, esc);
  bind_terminal_keys(esc, sk_get_previous_history, sk_get_next_history);

  sk_keymap &mv = vi_movement_keymap;
  set_func(mv, ctrl('D'), sk_vi_eof_maybe);
  set_func(mv, ctrl('H'), sk_backward_char);
  set_func(mv, ctrl('J'), sk_newline);
  set_func(mv, ctrl('M'), sk_newline);
  set_func(mv, ctrl('L'), sk_clear_screen);
  set_func(mv, ctrl('N'), sk_get_next_history);
  set_func(mv, ctrl('P'), sk_get_previous_history);
  set_func(mv, ctrl('R'), sk_reverse_search_history);
  set_func(mv, ctrl('S'), sk_forward_search_history);
  set_func(mv, ctrl('E'), sk_zelto_editing_mode);
  set_func(mv, ctrl('U'), sk_unix_line_discard);
  set_func(mv, ctrl('W'), sk_unix_word_rubout);
  set_func(mv, ' ', sk_forward_char);
  set_func(mv, '#', sk_insert_comment);
  set_func(mv, '$', sk_end_of_line);
  set_func(mv, '+', sk_get_next_history);
  set_func(mv, ',', sk_vi_char_search);
  set_func(mv, '-', sk_get_previous_history);
  set_func(mv, '.', sk_vi_redo);
  set_func(mv, '/', sk_vi_search);
  set_func(mv, '0', sk_beg_of_line);
  // '0' is left out because it is bound to the start of the line above, so a count starts with 1
  // to 9.
  for (int c = '1'; c <= '9'; c++)
    set_func(mv, c, sk_vi_arg_digit);
  set_func(mv, ';', sk_vi_char_search);
  set_func(mv, '?', sk_vi_search);
  set_func(mv, 'A', sk_vi_append_eol);
  set_func(mv, 'B', sk_vi_bWord);
  set_func(mv, 'C', sk_vi_change_to);
  set_func(mv, 'D', sk_vi_delete_to);
  set_func(mv, 'E', sk_vi_eWord);
  set_func(mv, 'F', sk_vi_char_search);
  set_func(mv, 'G', sk_beginning_of_history);
  set_func(mv, 'I', sk_vi_insert_beg);
  set_func(mv, 'N', sk_vi_search_again);
  set_func(mv, 'P', sk_vi_put);
  set_func(mv, 'S', sk_vi_subst);
  set_func(mv, 'T', sk_vi_char_search);
  set_func(mv, 'U', sk_revert_line);
  set_func(mv, 'W', sk_vi_fWord);
  set_func(mv, 'X', sk_vi_rubout);
  set_func(mv, 'Y', sk_vi_yank_to);
  set_func(mv, '^', sk_vi_first_print);
  set_func(mv, '_', sk_yank_last_arg);
  set_func(mv, 'a', sk_vi_append_mode);
  set_func(mv, 'b', sk_vi_bword);
  set_func(mv, 'c', sk_vi_change_to);
  set_func(mv, 'd', sk_vi_delete_to);
  set_func(mv, 'e', sk_vi_eword);
  set_func(mv, 'f', sk_vi_char_search);
  set_func(mv, 'h', sk_backward_char);
  set_func(mv, 'i', sk_vi_insertion_mode);
  set_func(mv, 'j', sk_get_next_history);
  set_func(mv, 'k', sk_get_previous_history);
  set_func(mv, 'l', sk_forward_char);
  set_func(mv, 'n', sk_vi_search_again);
  set_func(mv, 'p', sk_vi_put);
  set_func(mv, 'r', sk_vi_change_char);
  set_func(mv, 's', sk_vi_subst);
  set_func(mv, 't', sk_vi_char_search);
  set_func(mv, 'u', sk_vi_undo);
  set_func(mv, 'w', sk_vi_fword);
  set_func(mv, 'x', sk_vi_delete);
  set_func(mv, 'y', sk_vi_yank_to);
  set_func(mv, '|', sk_vi_column);
  set_func(mv, '~', sk_vi_change_case);
  set_func(mv, 0x7f, sk_backward_char);
  Keymap esc2 = new_keymap();
  set_map(mv, ESC, esc2);
  bind_terminal_keys(esc2, sk_get_previous_history, sk_get_next_history);
}

// The default maps, made before the first binding or read.
struct default_maps {
  default_maps() {
    init_zelto_maps();
    init_vi_maps();
    for (const default_name &d : library_functions)
      funmap().push_back({d.name, d.function});
  }
};
// The static object is constructed on the first call only. Functions that bind keys call this
// first: if the maps were filled after a caller's binding, the defaults would be written over it.
const default_maps &defaults() {
  static const default_maps d;
  return d;
}

// The keymap commands are read from.
Keymap the_keymap = &zelto_standard_keymap;

struct keymap_name {
  const char *name;
  Keymap map;
};
// Searched from the top in both directions. Several names may lead to one map, and the first one
// listed is the name reported back: "zelto" for the standard map and "vi" for the movement map.
const keymap_name keymap_names[] = {{"zelto", &zelto_standard_keymap},
                                    {"zelto-standard", &zelto_standard_keymap},
                                    {"zelto-meta", &zelto_meta_keymap},
                                    {"zelto-ctlx", &zelto_ctlx_keymap},
                                    {"vi", &vi_movement_keymap},
                                    {"vi-move", &vi_movement_keymap},
                                    {"vi-command", &vi_movement_keymap},
                                    {"vi-insert", &vi_insertion_keymap}};

// Walks keys from map, making prefix maps as needed; the map holding the last key.
Keymap prefix_map_for(std::string_view keys, Keymap map) {
  // Stops one key short of the end. For the keys ^X a b it goes through the ^X map, makes a map
  // under 'a' if needed, and returns that one, where 'b' is to be stored. A single key returns the
  // map passed in.
  for (std::size_t i = 0; i + 1 < keys.size(); i++) {
    int c = static_cast<unsigned char>(keys[i]);
    sk_keymap_entry &e = (*map)[c];
    if (e.type != ISKMAP) {
      Keymap sub = new_keymap();
      // A command on the prefix key stays reachable: it runs when nothing follows.
      if (e.type == ISFUNC && e.function)
        set_func(*sub, ANYOTHERKEY, e.function);
      else if (e.type == ISMACR) {
        (*sub)[ANYOTHERKEY] = e;
      }
      // Has to come after the copying above, because e refers to this same entry and set_map()
      // clears its command and macro.
      set_map(*map, c, sub);
    }
    map = (*map)[c].map;
  }
  return map;
}

// Returns 0 once bound, or 1 when the notation cannot be translated or yields no keys; in that
// case no map has been touched. A null map means the current one.
int bind_entry(std::string_view keyseq, const sk_keymap_entry &value, Keymap map) {
  defaults();
  std::optional<std::string> keys = sk_translate_keyseq(keyseq);
  if (!keys || keys->empty())
    return 1;
  if (map == nullptr)
    map = the_keymap;
  Keymap m = prefix_map_for(*keys, map);
  int last = static_cast<unsigned char>(keys->back());
  sk_keymap_entry &e = (*m)[last];
  // The order of binding makes no difference. Binding "a" after "ab" stores it in the ANYOTHERKEY
  // slot here, and binding "ab" after "a" moves the command on "a" to the same slot in
  // prefix_map_for().
  if (e.type == ISKMAP && value.type != ISKMAP) {
    // The key is a prefix of longer sequences: the binding runs when nothing follows.
    (*e.map)[ANYOTHERKEY] = value;
    return 0;
  }
  e = value;
  return 0;
}

void collect_keyseqs(Keymap map, sk_command_func_t f, const std::string &prefix,
                     std::vector<std::string> &out, std::set<Keymap> &seen) {
  // Each map is walked once. This ends the recursion when maps lead back to one another; a map
  // reached through two prefixes is listed under the first one only.
  if (!seen.insert(map).second)
    return;
  // Keys are tried in byte order, and a prefix is followed as soon as it is met. For
  // sk_backward_char the default standard map gives \C-b, then \eOD, then \e[D.
  for (int k = 0; k < 256; k++) {
    const sk_keymap_entry &e = (*map)[k];
    std::string keys = prefix + static_cast<char>(k);
    if (e.type == ISFUNC && e.function == f && f != nullptr)
      out.push_back(sk_untranslate_keyseq(keys));
    else if (e.type == ISKMAP && e.map) {
      // This command runs when the prefix is typed with nothing after it, so the sequence reported
      // is the prefix itself.
      if ((*e.map)[ANYOTHERKEY].type == ISFUNC && (*e.map)[ANYOTHERKEY].function == f && f)
        out.push_back(sk_untranslate_keyseq(keys));
      collect_keyseqs(e.map, f, keys, out, seen);
    }
  }
}

} // namespace

Keymap sk_make_bare_keymap() { return new_keymap(); }
Keymap sk_get_keymap() {
  defaults();
  return the_keymap;
}
// A null map is ignored and the current one stays in force.
void sk_set_keymap(Keymap map) {
  if (map)
    the_keymap = map;
}
Keymap skarvel_internal::current_keymap() {
  defaults();
  return the_keymap;
}
void skarvel_internal::set_current_keymap(Keymap map) { the_keymap = map; }

Keymap sk_get_keymap_by_name(std::string_view name) {
  defaults();
  for (const keymap_name &k : keymap_names)
    if (name == k.name)
      return k.map;
  return nullptr;
}

// Only addresses are compared, so the maps need not be filled first. A map from
// sk_make_bare_keymap() is not in the table and gives null.
const char *sk_get_keymap_name(Keymap map) {
  for (const keymap_name &k : keymap_names)
    if (map == k.map)
      return k.name;
  return nullptr;
}

int sk_bind_key(int key, sk_command_func_t function) {
  return sk_bind_key_in_map(key, function, the_keymap);
}

int sk_bind_key_in_map(int key, sk_command_func_t function, Keymap map) {
  defaults();
  if (key < 0 || key > 255 || map == nullptr)
    return 1;
  // A prefix key keeps its sub-map, and the command goes into its ANYOTHERKEY slot. Binding ^X in
  // the standard map thus leaves ^X ^U working.
  if ((*map)[key].type == ISKMAP) {
    set_func(*(*map)[key].map, ANYOTHERKEY, function);
    return 0;
  }
  set_func(*map, key, function);
  return 0;
}

int sk_bind_key_if_unbound_in_map(int key, sk_command_func_t function, Keymap map) {
  defaults();
  if (key < 0 || key > 255 || map == nullptr)
    return 1;
  const sk_keymap_entry &e = (*map)[key];
  // A macro or a prefix counts as bound as well, even a prefix with no command of its own; the
  // result is 1 and nothing changes.
  if (e.type != ISFUNC || e.function != nullptr)
    return 1;
  return sk_bind_key_in_map(key, function, map);
}

// Unbinding is binding null. On a prefix key this clears only what runs when nothing follows, and
// the longer sequences stay.
int sk_unbind_key_in_map(int key, Keymap map) { return sk_bind_key_in_map(key, nullptr, map); }

int sk_bind_keyseq(std::string_view keyseq, sk_command_func_t function) {
  return sk_bind_keyseq_in_map(keyseq, function, the_keymap);
}

int sk_bind_keyseq_in_map(std::string_view keyseq, sk_command_func_t function, Keymap map) {
  return sk_generic_bind(ISFUNC, keyseq, function, map);
}

int sk_bind_keyseq_if_unbound_in_map(std::string_view keyseq, sk_command_func_t function,
                                     Keymap map) {
  // The lookup wants raw keys, hence the translation here. The binding call below gets the
  // original notation because it translates for itself; a second pass over raw keys would take a
  // real backslash for an escape.
  std::optional<std::string> keys = sk_translate_keyseq(keyseq);
  if (!keys)
    return 1;
  // A sequence that is a prefix of longer ones is found and refused. One that runs on past an
  // ordinary command is not found, so it is bound and that command moves to the ANYOTHERKEY slot.
  if (sk_function_of_keyseq(*keys, map, nullptr) != nullptr)
    return 1;
  return sk_bind_keyseq_in_map(keyseq, function, map);
}

// The two overloads split the types: this one takes commands, the next one macro text. A type that
// does not fit the overload returns 1 and binds nothing.
int sk_generic_bind(int type, std::string_view keyseq, sk_command_func_t function, Keymap map) {
  if (type != ISFUNC)
    return 1;
  sk_keymap_entry e;
  e.type = ISFUNC;
  e.function = function;
  return bind_entry(keyseq, e, map);
}

int sk_generic_bind(int type, std::string_view keyseq, std::string_view macro, Keymap map) {
  if (type != ISMACR)
    return 1;
  sk_keymap_entry e;
  e.type = ISMACR;
  // The entry must not refer to the caller's text, which may be gone by the time the key is typed,
  // so it points at the kept copy.
  e.macro = keep_macro_text(macro);
  return bind_entry(keyseq, e, map);
}

// Clears the command from the keys of this map and from the ANYOTHERKEY slots of its direct
// prefixes. It does not descend, so longer sequences that run the command stay bound. Returns 1 if
// something was cleared, otherwise 0.
int sk_unbind_function_in_map(sk_command_func_t function, Keymap map) {
  defaults();
  int changed = 0;
  if (map == nullptr)
    return 0;
  for (int k = 0; k < KEYMAP_SIZE; k++) {
    sk_keymap_entry &e = (*map)[k];
    if (e.type == ISFUNC && e.function == function && function) {
      e.function = nullptr;
      changed = 1;
    } else if (e.type == ISKMAP && e.map && (*e.map)[ANYOTHERKEY].function == function &&
               function) {
      (*e.map)[ANYOTHERKEY].function = nullptr;
      changed = 1;
    }
  }
  return changed;
}

// Takes raw keys, not the backslash notation. The result points into the live map, so a later
// binding of the same key shows through it. *type is written only when an entry is returned.
const sk_keymap_entry *sk_function_of_keyseq(std::string_view keyseq, Keymap map, int *type) {
  defaults();
  if (map == nullptr)
    map = the_keymap;
  for (std::size_t i = 0; i < keyseq.size(); i++) {
    int c = static_cast<unsigned char>(keyseq[i]);
    const sk_keymap_entry &e = (*map)[c];
    if (e.type == ISKMAP) {
      // The keys end on a prefix, so the prefix entry is the answer. A command in its ANYOTHERKEY
      // slot has to be looked up by the caller through e.map.
      if (i + 1 == keyseq.size()) {
        if (type)
          *type = ISKMAP;
        return &e;
      }
      map = e.map;
      continue;
    }
    // Keys are left over but this entry leads nowhere, so the whole sequence is unbound.
    if (i + 1 != keyseq.size())
      return nullptr;
    if (e.type == ISFUNC && e.function == nullptr)
      return nullptr;
    if (type)
      *type = e.type;
    return &e;
  }
  return nullptr;
}

std::vector<std::string> sk_invoking_keyseqs(sk_command_func_t function, Keymap map) {
  defaults();
  std::vector<std::string> out;
  std::set<Keymap> seen;
  // A null function matches nothing in the walk, so the list is then empty and does not name the
  // unbound keys.
  collect_keyseqs(map ? map : the_keymap, function, "", out, seen);
  return out;
}

// Turns notation into raw keys: \C-xa becomes 0x18 and 'a', and \M-f becomes ESC and 'f'. A
// backslash or a modifier with nothing after it makes the whole result nullopt, and so does \x
// without a hex digit.
std::optional<std::string> sk_translate_keyseq(std::string_view seq) {
  std::string out;
  auto hexval = [](char c) {
    // Setting bit 0x20 folds capitals onto small letters, so 'B' and 'b' both give 11. Characters
    // that are not hex digits give -1, which ends the loop under \x.
    return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
  };
  for (std::size_t i = 0; i < seq.size(); i++) {
    char c = seq[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= seq.size())
      return std::nullopt;
    c = seq[i];
    bool meta = false, control = false;
    // \C- and \M- prefixes, in either order, on one following character.
    while ((c == 'C' || c == 'M') && i + 1 < seq.size() && seq[i + 1] == '-') {
      if (c == 'C')
        control = true;
      else
        meta = true;
      i += 2;
      if (i >= seq.size())
        return std::nullopt;
      c = seq[i];
      // A second modifier brings its own backslash. In \C-\M-a, i is on the backslash before M;
      // stepping over it puts c on 'M' and the loop takes it as another prefix.
      if (c == '\\' && i + 1 < seq.size() && (seq[i + 1] == 'C' || seq[i + 1] == 'M') &&
          i + 2 < seq.size() && seq[i + 2] == '-') {
        c = seq[++i];
        continue;
      }
      break;
    }
    int value;
    if (control || meta) {
      value = static_cast<unsigned char>(c);
      if (c == '\\' && i + 1 < seq.size()) {
        // The modified character may itself be an escape, as in \M-\e, which gives ESC ESC. Only
        // the backslash and one character are passed on, and they must come back as a single byte.
        std::optional<std::string> one = sk_translate_keyseq(seq.substr(i, 2));
        if (!one || one->size() != 1)
          return std::nullopt;
        value = static_cast<unsigned char>((*one)[0]);
        // Skips the character after the backslash, which the recursive call has already used.
        i++;
      }
      if (control)
        value = value == '?' ? 0x7f : (value & 0x1f);
      // Meta is written as a separate ESC ahead of the key, whichever order the modifiers came in:
      // \C-\M-a and \M-\C-a both give ESC and 0x01.
      if (meta)
        out += static_cast<char>(ESC);
      out += static_cast<char>(value);
      continue;
    }
    switch (c) {
    case 'a':
      out += '\a';
      break;
    case 'b':
      out += '\b';
      break;
    case 'd':
      out += '\x7f';
      break;
    case 'e':
      out += '\x1b';
      break;
    case 'f':
      out += '\f';
      break;
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case 'v':
      out += '\v';
      break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      value = 0;
      // Takes up to three octal digits: \101 gives 1, 8, then 65, which is 'A'. A value above 255,
      // such as \777, is cut to its low eight bits.
      for (int n = 0; n < 3 && i < seq.size() && seq[i] >= '0' && seq[i] <= '7'; n++, i++)
        value = value * 8 + (seq[i] - '0');
      // The loop stopped one past the last digit and the outer loop steps on again, so without
      // this the next character would be skipped.
      i--;
      out += static_cast<char>(value & 0xff);
      break;
    }
    case 'x': {
      value = 0;
      int n = 0;
      // Looks ahead before moving, so i ends on the last digit and needs no step back. At most two
      // digits are used: \x414 is 'A' followed by '4'.
      while (n < 2 && i + 1 < seq.size() && hexval(seq[i + 1]) >= 0) {
        value = value * 16 + hexval(seq[++i]);
        n++;
      }
      if (n == 0)
        return std::nullopt;
      out += static_cast<char>(value);
      break;
    }
    default:
      out += c;
    }
  }
  return out;
}

// The reverse of sk_translate_keyseq() for showing bindings: ESC f comes out as \ef and byte 1 as
// \C-a. ESC and 0x7f are tested first because each has its own spelling.
std::string sk_untranslate_keyseq(std::string_view keys) {
  std::string out;
  for (unsigned char c : keys) {
    if (c == ESC)
      out += "\\e";
    else if (c == 0x7f)
      out += "\\C-?";
    else if (c < 0x20) {
      out += "\\C-";
      // Bytes 1 to 26 give small letters: 24 + 0x60 is 'x'. From 28 up that sum lies beyond 'z',
      // so 0x40 is added and 29 gives ']'.
      out += static_cast<char>(c == 0 ? '@' : (c + 0x60 <= 'z' && c + 0x60 >= 'a' ? c + 0x60 : c + 0x40));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x80) {
      char oct[8];
      // The byte is unsigned and at least 0x80, so it gives exactly three octal digits: 0xe9
      // becomes \351. A digit that follows is then not read as part of it.
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

// Registering a known name replaces its function in place. Keys bound earlier hold the function
// and not the name, so they go on running the old one. A negative key registers the name without
// binding it; otherwise the key is bound in the current map.
int sk_add_defun(std::string_view name, sk_command_func_t function, int key) {
  defaults();
  auto &f = funmap();
  auto it = std::find_if(f.begin(), f.end(), [&](const named_function &n) { return n.name == name; });
  if (it != f.end())
    it->function = function;
  else
    f.push_back({std::string(name), function});
  if (key >= 0)
    sk_bind_key(key, function);
  return 0;
}

sk_command_func_t sk_named_function(std::string_view name) {
  defaults();
  for (const named_function &n : funmap())
    if (n.name == name)
      return n.function;
  return nullptr;
}

// The pointer leads into the command table, so use it before a later sk_add_defun() can make the
// table grow. A function without a name gives null.
const char *sk_function_name(sk_command_func_t function) {
  defaults();
  for (const named_function &n : funmap())
    if (n.function == function)
      return n.name.c_str();
  return nullptr;
}

std::vector<std::string> sk_funmap_names() {
  defaults();
  std::vector<std::string> names;
  for (const named_function &n : funmap())
    names.push_back(n.name);
  // std::unique() removes only neighbouring duplicates, so the sort has to come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void sk_list_funmap_names() {
  std::FILE *f = sk_outstream ? sk_outstream : stdout;
  for (const std::string &n : sk_funmap_names())
    std::fprintf(f, "%s\n", n.c_str());
  std::fflush(f);
}

int skarvel_internal::run_command(sk_command_func_t f, int key) {
  sk_dispatching = 1;
  // Read before the call, since the command may itself change the numeric argument.
  int count = sk_numeric_arg;
  int r = f(count, key);
  sk_dispatching = 0;
  // Set only after f has returned, so that while it runs f can still see which command came before
  // it.
  sk_last_func = f;
  return r;
}

// Handles one key and calls itself for each key after a prefix, so one call from outside can
// consume a whole sequence. It returns the command's own result, or 1 for a key out of range, an
// unbound key or the end of input.
int skarvel_internal::dispatch_key(int key, Keymap map) {
  defaults();
  if (key < 0 || key > 255)
    return 1;
  // Added before the lookup, so during a sequence the command finds all keys typed up to and
  // including its own.
  sk_executing_keyseq += static_cast<char>(key);
  const sk_keymap_entry &e = (*map)[key];
  switch (e.type) {
  case ISFUNC:
    if (e.function == nullptr) {
      sk_ding();
      return 1;
    }
    // Inserting a character or typing a numeric argument leaves the current insert run open; other
    // commands close it before they run.
    if (e.function != sk_digit_argument && e.function != sk_universal_argument &&
        e.function != sk_vi_arg_digit && e.function != sk_insert)
      end_insert_run();
    return run_command(e.function, key);
  case ISKMAP: {
    Keymap sub = e.map;
    const sk_keymap_entry &other = (*sub)[ANYOTHERKEY];
    // True when the prefix also has a binding of its own. Only then is the wait for the next key
    // limited by the timeout; otherwise the read is given -1.
    bool shadow = (other.type == ISFUNC && other.function) || other.type == ISMACR;
    // A prefix that ends macro text has nothing more coming: it stands alone.
    int next = shadow && last_key_from_macro && keys_pending() == 0
                   ? KEY_TIMEOUT
                   : read_key_timeout(shadow ? keyseq_timeout_ms() : -1);
    // Tested before next is used as an index below, because it is not a key here.
    if (next == KEY_EOF)
      return 1;
    // The prefix's own binding runs in two cases: no key came in time, or the key that came is
    // unbound after this prefix.
    if (next == KEY_TIMEOUT || (shadow && (*sub)[next].type == ISFUNC && !(*sub)[next].function)) {
      // The key read ahead is not part of this sequence, so it goes back to be handled as the next
      // key.
      if (next != KEY_TIMEOUT)
        unread_key(next);
      if (other.type == ISMACR)
        return sk_push_macro_input(std::string(other.macro));
      end_insert_run();
      // The command gets the prefix key it is bound to, not the key read after it.
      // sk_do_lowercase_version depends on this when ESC O stands alone: it must see 'O'.
      return run_command(other.function, key);
    }
    // An unbound key after a prefix without a binding of its own comes here too, and the nested
    // call then rings for it.
    return dispatch_key(next, sub);
  }
  case ISMACR:
    end_insert_run();
    // A macro runs nothing by itself: its text is queued as input, and its keys are then looked up
    // like typed ones.
    return sk_push_macro_input(std::string(e.macro));
  }
  return 1;
}

// Bound to the capitals in the meta map, it looks up the small letter there instead. On another
// key it only calls sk_ding().
int sk_do_lowercase_version(int, int key) {
  if (key >= 'A' && key <= 'Z') {
    // dispatch_key() has already recorded the capital and will record the small letter, so the
    // capital is taken off to keep the sequence at its true length.
    sk_executing_keyseq.pop_back();
    // In ASCII the small letters lie 32 above the capitals: 'F' is 70 and 'f' is 102. The range
    // test above keeps the new key a small letter, so this cannot call itself through the default
    // bindings.
    return dispatch_key(key + 32, &zelto_meta_keymap);
  }
  return sk_ding();
}
