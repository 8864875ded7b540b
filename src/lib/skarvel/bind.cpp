// The binding-file syntax: key bindings ("\C-x\C-r": re-read-init-file, Control-a: ...,
// "\ex": "macro text"), set variable value, $if/$else/$endif and $include; the library's
// variables; and the dumpers that print bindings and variables back in that syntax.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>

#include "lib/skarvel/sk_internal.h"
#include "lib/skarvel/tilde.h"
#include "variables.h"

using namespace skarvel_internal;

namespace {

// Turns binding-file lines into key bindings and variable values, and prints both back.
// sk_read_init_file feeds each line to sk_parse_and_bind, which handles $ directives first, then
// set lines through sk_variable_bind, and takes what is left as a key binding for the keymap
// sk_get_keymap returns. The $if stack and the list of open files are shared by nested reads, so
// an included file is subject to its includer's conditions. Variables live in two static tables
// searched by name, and the dumpers read those tables and the keymaps.
struct bool_variable {
  const char *name;
  bool value;
  bool initial;
};
bool_variable bool_variables[] = {
    {"completion-ignore-case", false, false}, {"convert-meta", false, false},
    {"input-meta", true, true},               {"mark-directories", true, true},
    {"mark-symlinked-directories", false, false}, {"output-meta", true, true},
    {"show-all-if-ambiguous", false, false},  {"expand-tilde", false, false},
    {"enable-keypad", false, false},
};

// value stays empty until init_variables_defaults copies initial into it, so readers that skip
// that call need a fallback of their own.
struct string_variable {
  const char *name;
  std::string value;
  const char *initial;
};
string_variable string_variables[] = {
    {"bell-style", "", "audible"},        {"comment-begin", "", "#"},
    {"completion-query-items", "", "100"}, {"editing-mode", "", "zelto"},
    {"keymap", "", "zelto"},              {"keyseq-timeout", "", "500"},
};

bool_variable *find_bool(std::string_view name) {
  // The view need not end in a NUL, hence the bounded comparison, and the length test then rejects
  // mere prefixes: "input" matches the first 5 characters of "input-meta" but 5 is not 10.
  for (bool_variable &v : bool_variables)
    if (strncasecmp(v.name, name.data(), name.size()) == 0 && std::strlen(v.name) == name.size())
      return &v;
  return nullptr;
}

string_variable *find_string(std::string_view name) {
  for (string_variable &v : string_variables)
    if (strncasecmp(v.name, name.data(), name.size()) == 0 && std::strlen(v.name) == name.size())
      return &v;
  return nullptr;
}

std::string trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t'))
    a++;
  // Carriage returns go as well, so a line from a file with CRLF endings parses like any other.
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
    b--;
  return std::string(s.substr(a, b - a));
}

// The state of $if nesting while a file is read: whether lines are being skipped.
struct conditional_state {
  std::vector<bool> stack; // each level: this branch is active
  // An empty stack counts as active, and one false level anywhere makes everything nested inside
  // it inactive.
  bool active() const { return std::all_of(stack.begin(), stack.end(), [](bool b) { return b; }); }
};
// Kept outside the parser because each sk_parse_and_bind call sees one line, while an $if spans
// many.
conditional_state conditionals;
// Files being read, to stop a file that includes itself.
std::vector<std::string> reading_files;

bool test_condition(const std::string &cond) {
  if (cond.compare(0, 5, "mode=") == 0) {
    std::string m = cond.substr(5);
    // Both zelto and emacs name mode 1; a mode name other than these and vi is false in either
    // mode.
    return (m == "zelto" || m == "emacs") ? sk_editing_mode == 1 : m == "vi" && sk_editing_mode == 0;
  }
  if (cond.compare(0, 5, "term=") == 0) {
    std::string t = cond.substr(5);
    const char *term = sk_terminal_name ? sk_terminal_name->c_str() : sh_get_env_value("TERM");
    std::string tv = term ? term : "";
    // The value may be the full terminal name or its part before the first dash: "xterm-256color"
    // satisfies both term=xterm-256color and term=xterm.
    return tv == t || tv.substr(0, tv.find('-')) == t;
  }
  // Any other condition is taken as an application name, so an unknown test is simply false rather
  // than an error.
  return strcasecmp(cond.c_str(), sk_skarvel_name.c_str()) == 0;
}

// Named keys of the binding syntax.
int named_key(std::string_view name) {
  const struct {
    const char *name;
    int key;
  } names[] = {{"DEL", 0x7f},     {"ESC", 0x1b},  {"ESCAPE", 0x1b}, {"LFD", '\n'},
               {"NEWLINE", '\n'}, {"RET", '\r'},  {"RETURN", '\r'}, {"RUBOUT", 0x7f},
               {"SPACE", ' '},    {"SPC", ' '},   {"TAB", '\t'}};
  for (const auto &n : names)
    if (strncasecmp(n.name, name.data(), name.size()) == 0 && std::strlen(n.name) == name.size())
      return n.key;
  // The cast keeps bytes above 0x7f positive, so none of them can be mistaken for the -1 that
  // means no such key.
  if (name.size() == 1)
    return static_cast<unsigned char>(name[0]);
  return -1;
}

// A key name such as Control-x, Meta-Rubout or C-M-a into its bytes; nullopt when malformed.
std::optional<std::string> parse_key_name(std::string_view name) {
  bool control = false, meta = false;
  for (;;) {
    auto take = [&](const char *p) {
      // Something must remain after the prefix, so a bare "C-" is not stripped; it then reaches
      // named_key as a two-character name and is refused.
      std::size_t n = std::strlen(p);
      if (name.size() > n && strncasecmp(name.data(), p, n) == 0) {
        name.remove_prefix(n);
        return true;
      }
      return false;
    };
    if (take("Control-") || take("C-"))
      control = true;
    else if (take("Meta-") || take("M-"))
      meta = true;
    else
      break;
  }
  int key = named_key(name);
  if (key < 0)
    return std::nullopt;
  // Masking to five bits gives the control code, so Control-a turns 0x61 into 0x01. The question
  // mark is singled out because Control-? means DEL, which the mask cannot produce.
  if (control)
    key = key == '?' ? 0x7f : (key & 0x1f);
  std::string out;
  // Meta is written as an ESC prefix, so C-M-a becomes the two bytes 0x1b 0x01 whichever modifier
  // came first.
  if (meta)
    out += '\x1b';
  out += static_cast<char>(key);
  return out;
}

// A quoted text starting at s[i]; i ends after its closing quote.
std::optional<std::string> quoted_text(std::string_view s, std::size_t &i) {
  char q = s[i++];
  std::string out;
  while (i < s.size() && s[i] != q) {
    // The backslash is kept and the character after it copied unseen, so an escaped quote does not
    // end the text. Decoding the escapes is left to sk_translate_keyseq.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[i];
      i++;
    }
    out += s[i++];
  }
  // Running off the end means the closing quote is absent.
  if (i >= s.size())
    return std::nullopt;
  i++;
  return out;
}

// The binding notation of raw keys (for the dumpers).
std::string keys_for_dump(const std::string &keys) { return sk_untranslate_keyseq(keys); }

void walk_map(Keymap map, const std::string &prefix, std::set<Keymap> &seen,
              void (*visit)(const std::string &, const sk_keymap_entry &, void *), void *data) {
  // Stops endless recursion when keymaps refer to each other. It also means that a map reachable
  // through two prefixes is reported under the first one only.
  if (!seen.insert(map).second)
    return;
  for (int k = 0; k < 256; k++) {
    const sk_keymap_entry &e = (*map)[k];
    std::string keys = prefix + static_cast<char>(k);
    if (e.type == ISKMAP && e.map) {
      // The submap's ANYOTHERKEY entry is reported as the binding of the prefix itself, unless it
      // is a function entry with no function.
      if ((*e.map)[ANYOTHERKEY].type != ISFUNC || (*e.map)[ANYOTHERKEY].function)
        visit(keys, (*e.map)[ANYOTHERKEY], data);
      walk_map(e.map, keys, seen, visit, data);
    } else {
      visit(keys, e, data);
    }
  }
}

std::FILE *out_stream() { return sk_outstream ? sk_outstream : stdout; }

// The macro text in the binding notation.
std::string macro_for_dump(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Without the added backslash, a quote in the macro would end the quoted text that
    // sk_macro_dumper prints around it.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace

// Only empty values are filled, so repeated calls keep earlier settings. A variable that was set
// to the empty string gets its default back on the next call.
void skarvel_internal::init_variables_defaults() {
  for (string_variable &v : string_variables)
    if (v.value.empty())
      v.value = v.initial;
}

// An unknown name reads as off.
bool skarvel_internal::variable_on(std::string_view name) {
  bool_variable *v = find_bool(name);
  return v && v->value;
}

int skarvel_internal::keyseq_timeout_ms() {
  string_variable *v = find_string("keyseq-timeout");
  int t = v && !v->value.empty() ? std::atoi(v->value.c_str()) : 500;
  // Zero, negative numbers and text that atoi cannot read all come out as -1; "abc", for instance,
  // converts to 0 and so gives -1.
  return t <= 0 ? -1 : t;
}

int skarvel_internal::bell_style() {
  string_variable *v = find_string("bell-style");
  std::string s = v && !v->value.empty() ? v->value : "audible";
  if (s == "none" || s == "off")
    return BELL_NONE;
  if (s == "visible")
    return BELL_VISIBLE;
  // The value "on" ends here too, along with anything unrecognised.
  return BELL_AUDIBLE;
}

const std::string &skarvel_internal::comment_begin() {
  // Static because the function returns a reference, which must outlive the call. The other result
  // refers to the table entry, so a later change of comment-begin shows through it.
  static const std::string hash = "#";
  string_variable *v = find_string("comment-begin");
  return v && !v->value.empty() ? v->value : hash;
}

// Returns 0 when the value was taken and 1 for an unknown name or a refused value. Special
// variables take effect first and are stored last, so a refusal leaves the table as it was.
int sk_variable_bind(std::string_view name, std::string_view value) {
  init_variables_defaults();
  if (bool_variable *b = find_bool(name)) {
    std::string v = trim(value);
    // An empty value switches the variable on, so "set expand-tilde" is enough; anything but "on"
    // or "1" switches it off without an error.
    b->value = v.empty() || strcasecmp(v.c_str(), "on") == 0 || v == "1";
    return 0;
  }
  string_variable *s = find_string(name);
  if (s == nullptr)
    return 1;
  std::string v(value);
  if (std::strcmp(s->name, "editing-mode") == 0) {
    if (v == "vi") {
      sk_vi_editing_mode(1, 0);
    } else if (v == "zelto" || v == "emacs") {
      sk_zelto_editing_mode(1, 0);
      // The alias is stored under the one name that sk_variable_value reports.
      v = "zelto";
    } else
      return 1;
  } else if (std::strcmp(s->name, "keymap") == 0) {
    Keymap m = sk_get_keymap_by_name(v);
    if (m == nullptr)
      return 1;
    sk_set_keymap(m);
  } else if (std::strcmp(s->name, "completion-query-items") == 0) {
    // Text that is not a number makes the limit 0, while an empty value restores 100.
    sk_completion_query_items = v.empty() ? 100 : std::atoi(v.c_str());
  } else if (std::strcmp(s->name, "bell-style") == 0) {
    if (v != "none" && v != "audible" && v != "visible" && v != "off" && v != "on")
      return 1;
  }
  s->value = v;
  return 0;
}

std::optional<std::string> sk_variable_value(std::string_view name) {
  init_variables_defaults();
  if (bool_variable *b = find_bool(name))
    return std::string(b->value ? "on" : "off");
  if (string_variable *s = find_string(name)) {
    // Editing mode and keymap are answered from the live state, because commands such as
    // sk_vi_editing_mode change them without touching the table.
    if (std::strcmp(s->name, "editing-mode") == 0)
      return std::string(sk_editing_mode == 0 ? "vi" : "zelto");
    if (std::strcmp(s->name, "keymap") == 0) {
      const char *n = sk_get_keymap_name(sk_get_keymap());
      return std::string(n ? n : "zelto");
    }
    return s->value;
  }
  return std::nullopt;
}

// Returns 0 for a line that was carried out, is blank or a comment, or lies in a skipped branch,
// and nonzero when it is malformed or the bind or include fails.
int sk_parse_and_bind(std::string_view raw) {
  std::string line = trim(raw);
  if (line.empty() || line[0] == '#')
    return 0;
  if (line[0] == '$') {
    // The word runs from after the $ to the first blank. In "$if mode=vi" the blank is at 3, so 2
    // characters give "if", and the rest is taken from offset 3 and trimmed.
    std::string word = line.substr(1, line.find_first_of(" \t") == std::string::npos ? std::string::npos : line.find_first_of(" \t") - 1);
    std::string rest = trim(line.substr(1 + word.size()));
    if (word == "if") {
      // A nested $if in a skipped region is pushed as false without being tested; it must still be
      // pushed so that its $endif removes the right level.
      conditionals.stack.push_back(conditionals.active() ? test_condition(rest) : false);
    } else if (word == "else") {
      if (conditionals.stack.empty())
        return 1;
      // Flipping is enough even inside a skipped region: the inner level may turn true, but
      // active() still sees the false outer one.
      conditionals.stack.back() = !conditionals.stack.back();
    } else if (word == "endif") {
      if (conditionals.stack.empty())
        return 1;
      conditionals.stack.pop_back();
    } else if (word == "include") {
      if (conditionals.active())
        return sk_read_init_file(tilde_expand(rest).c_str());
    } else {
      return 1;
    }
    return 0;
  }
  // This check follows the directives because $else and $endif must be tracked while lines are
  // being skipped.
  if (!conditionals.active())
    return 0;
  if (line.compare(0, 4, "set ") == 0 || line.compare(0, 4, "set\t") == 0) {
    std::string rest = trim(line.substr(4));
    std::size_t sp = rest.find_first_of(" \t");
    std::string name = rest.substr(0, sp);
    // A name without a value passes an empty string, which sk_variable_bind reads as on for a
    // boolean.
    std::string value = sp == std::string::npos ? "" : trim(rest.substr(sp));
    return sk_variable_bind(name, value);
  }
  // The key part: a quoted sequence, or a key name, up to the colon.
  std::size_t i = 0;
  std::string keys;
  if (line[0] == '"') {
    std::optional<std::string> seq = quoted_text(line, i);
    if (!seq)
      return 1;
    std::optional<std::string> k = sk_translate_keyseq(*seq);
    // An empty sequence has no key to attach a binding to.
    if (!k || k->empty())
      return 1;
    keys = *k;
    // Whatever stands between the closing quote and the colon is ignored.
    while (i < line.size() && line[i] != ':')
      i++;
  } else {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos)
      return 1;
    std::optional<std::string> k = parse_key_name(trim(line.substr(0, colon)));
    if (!k)
      return 1;
    keys = *k;
    i = colon;
  }
  // Only the quoted form can fail here, when no colon follows the closing quote.
  if (i >= line.size() || line[i] != ':')
    return 1;
  i++;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
    i++;
  // The binding calls below take key notation, so the raw bytes from either branch are turned back
  // into it.
  std::string seq_notation = sk_untranslate_keyseq(keys);
  if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
    std::optional<std::string> text = quoted_text(line, i);
    if (!text)
      return 1;
    std::optional<std::string> macro = sk_translate_keyseq(*text);
    if (!macro)
      return 1;
    return sk_generic_bind(ISMACR, seq_notation, *macro, sk_get_keymap());
  }
  std::string fname = line.substr(i);
  // The function name ends at the first blank, so trailing words on the line are dropped.
  std::size_t e = fname.find_first_of(" \t");
  if (e != std::string::npos)
    fname.erase(e);
  sk_command_func_t f = sk_named_function(fname);
  if (f == nullptr)
    return 1;
  return sk_bind_keyseq_in_map(seq_notation, f, sk_get_keymap());
}

// Returns 0 once the file has been read, otherwise an errno value. A null or empty name selects
// SKARVELRC from the environment, then ~/.skarvelrc.
int sk_read_init_file(const char *filename) {
  std::string name;
  if (filename && *filename) {
    name = filename;
  } else {
    const char *env = sh_get_env_value("SKARVELRC");
    name = env && *env ? std::string(env) : "~/.skarvelrc";
  }
  name = tilde_expand(name);
  // Names are compared after tilde expansion, and a file is listed only while it is open, so
  // including one file twice in succession is allowed.
  if (std::find(reading_files.begin(), reading_files.end(), name) != reading_files.end())
    return ELOOP;
  std::FILE *in = std::fopen(name.c_str(), "r");
  if (in == nullptr)
    return errno ? errno : ENOENT;
  reading_files.push_back(name);
  std::size_t depth = conditionals.stack.size();
  char *buf = nullptr;
  std::size_t cap = 0;
  // getline reuses and grows buf, so each line view is valid only until the next round and the
  // buffer is freed once after the loop.
  for (ssize_t n; (n = getline(&buf, &cap, in)) >= 0;) {
    std::string_view line(buf, static_cast<std::size_t>(n));
    if (!line.empty() && line.back() == '\n')
      line.remove_suffix(1);
    // The result is ignored, so one bad line does not stop the rest of the file.
    sk_parse_and_bind(line);
  }
  std::free(buf);
  std::fclose(in);
  // Drops $if levels the file left open, so they cannot affect the includer. The minimum matters
  // when a surplus $endif has already popped below depth, since resize would otherwise add levels.
  conditionals.stack.resize(std::min(depth, conditionals.stack.size()));
  // A "set keymap" in the file chooses where its bindings go, not the keymap keys are read
  // from.
  if (reading_files.size() == 1)
    sk_set_keymap(sk_editing_mode == 0 ? &vi_insertion_keymap : &zelto_standard_keymap);
  // Must come after the keymap reset, whose size test recognises the outermost file by its own
  // entry.
  reading_files.pop_back();
  return 0;
}

void sk_function_dumper(int readable) {
  std::FILE *f = out_stream();
  Keymap map = sk_get_keymap();
  for (const std::string &name : sk_funmap_names()) {
    sk_command_func_t fn = sk_named_function(name);
    std::vector<std::string> seqs = sk_invoking_keyseqs(fn, map);
    // The readable form is binding-file syntax, with unbound functions as # comments, so it can be
    // read back in.
    if (readable) {
      if (seqs.empty())
        std::fprintf(f, "# %s (not bound)\n", name.c_str());
      for (const std::string &s : seqs)
        std::fprintf(f, "\"%s\": %s\n", s.c_str(), name.c_str());
    } else if (seqs.empty()) {
      std::fprintf(f, "%s is not bound to any keys\n", name.c_str());
    } else {
      std::fprintf(f, "%s can be found on ", name.c_str());
      // Five sequences at most are shown. With seven, the first four are each followed by a comma,
      // the fifth is not, and "..." comes next.
      for (std::size_t i = 0; i < seqs.size() && i < 5; i++)
        std::fprintf(f, "\"%s\"%s", seqs[i].c_str(), i + 1 < seqs.size() && i < 4 ? ", " : "");
      std::fprintf(f, "%s.\n", seqs.size() > 5 ? "..." : "");
    }
  }
  std::fflush(f);
}

void sk_macro_dumper(int readable) {
  // walk_map takes a plain function pointer, which a capturing lambda cannot become, so the stream
  // and the flag travel through its data pointer.
  struct ctx {
    std::FILE *f;
    int readable;
  } c{out_stream(), readable};
  std::set<Keymap> seen;
  walk_map(sk_get_keymap(), "", seen,
           [](const std::string &keys, const sk_keymap_entry &e, void *p) {
             if (e.type != ISMACR)
               return;
             ctx *c = static_cast<ctx *>(p);
             std::string k = keys_for_dump(keys);
             std::string m = macro_for_dump(e.macro);
             if (c->readable)
               std::fprintf(c->f, "\"%s\": \"%s\"\n", k.c_str(), m.c_str());
             else
               std::fprintf(c->f, "%s outputs %s\n", k.c_str(), m.c_str());
           },
           &c);
  std::fflush(c.f);
}

void sk_variable_dumper(int readable) {
  std::FILE *f = out_stream();
  std::vector<std::pair<std::string, std::string>> all;
  for (const bool_variable &b : bool_variables)
    all.emplace_back(b.name, b.value ? "on" : "off");
  // Going through sk_variable_value gives the live mode and keymap and fills in defaults; the
  // lookup succeeds because the name comes from the table itself.
  for (const string_variable &s : string_variables)
    all.emplace_back(s.name, *sk_variable_value(s.name));
  // Sorting merges the two tables into one alphabetical list.
  std::sort(all.begin(), all.end());
  for (const auto &[name, value] : all) {
    if (readable)
      std::fprintf(f, "set %s %s\n", name.c_str(), value.c_str());
    else
      std::fprintf(f, "%s is set to `%s'\n", name.c_str(), value.c_str());
  }
  std::fflush(f);
}
