// Word expansion: the word-list driver that puts the stages in order, the per-word engine that
// walks one word's text, and the string entry points built on the engine.
#include "subst.h"

#include <algorithm>
#include <array>
#include <cwchar>

#include "braces.h"
#include "builtins/builtins.h"
#include "builtins/common.h"
#include "builtins/evalstring.h"
#include "command.h"
#include "copy_cmd.h"
#include "error.h"
#include "execute_cmd.h"
#include "flags.h"
#include "general.h"
#include "lib/sh/mbutil.h"
#include "list.h"
#include "make_cmd.h"
#include "pathexp.h"
#include "quit.h"
#include "shell.h"
#include "shlocale.h"
#include "sig.h"
#include "syntax.h"
#include "variables.h"

std::unique_ptr<word_list> subst_assign_varlist;
const word_list *garglist = nullptr;
int tempenv_assign_error = 0;
int assigning_in_environment = 0;
int expand_no_split_dollar_star = 0;
int extended_glob = 0;

namespace {

// How the quoted parts of a word covered it.
constexpr int QSTATE_NONE = 0;
constexpr int QSTATE_PART = 1;
constexpr int QSTATE_WHOLE = 2;

// The word flags a single result word keeps from the word it came from.
constexpr int WF_KEPT_FLAGS =
    WF_ASSIGNMENT | WF_COMPOUND_ASSIGN | WF_NO_GLOB | WF_NO_BRACE | WF_NO_EXPAND;

// How deeply expansions may nest (double quotes, ${ } words, $( ) inside them) before the
// word is refused instead of exhausting the stack.
constexpr int max_expansion_depth = 200;
// The nesting depth of the engine now.
int expansion_depth = 0;

inline bool quoted_context(int quoted) { return quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC); }
inline bool in_ifs(char c) { return ifs_cmap[static_cast<unsigned char>(c)] != 0; }
inline bool is_quoted_null(std::string_view s) { return s.size() == 1 && s[0] == quoted_null_char; }

// Classes of bytes for the scans of a word. BC_SPECIAL: the byte sends a word through the
// engine's dispatch; any other byte is copied (and protected when it is an IFS character).
// BC_PATTERN: the byte may start a pattern construct. BC_BRACE: the byte may start a brace
// expansion. BC_QUOTED_NULL: the byte is the quoted null, which quote removal drops.
constexpr unsigned char BC_SPECIAL = 1;
constexpr unsigned char BC_PATTERN = 2;
constexpr unsigned char BC_BRACE = 4;
constexpr unsigned char BC_QUOTED_NULL = 8;
constexpr std::array<unsigned char, 256> word_byte_class = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {quote_escape_char, '<', '>', '~', '$', '`', '\\', '"', '\''})
    t[c] = BC_SPECIAL;
  for (unsigned char c : {'*', '?', '[', '!', '+', '@'})
    t[c] = BC_PATTERN;
  t['{'] = BC_BRACE;
  t[static_cast<unsigned char>(quoted_null_char)] = BC_QUOTED_NULL;
  return t;
}();

inline bool special_word_byte(char c) {
  return word_byte_class[static_cast<unsigned char>(c)] & BC_SPECIAL;
}

// Whether the engine would give the word back unchanged (no special bytes, no IFS characters):
// BC_SPECIAL when it would not (an empty word included), else the classes of the bytes it holds
// (BC_PATTERN for a byte that may start a pattern, BC_BRACE for an opening brace,
// BC_QUOTED_NULL for a quoted null).
[[gnu::always_inline]] inline unsigned char plain_word_kind(std::string_view text) {
  if (text.empty())
    return BC_SPECIAL;
  // An IFS byte has 1 in ifs_cmap, which is BC_SPECIAL here.
  static_assert(BC_SPECIAL == 1);
  unsigned char kind = 0;
  for (char c : text) {
    kind |=
        word_byte_class[static_cast<unsigned char>(c)] | ifs_cmap[static_cast<unsigned char>(c)];
    if (kind & BC_SPECIAL)
      break;
  }
  return kind;
}

bool plain_word(std::string_view text) { return !(plain_word_kind(text) & BC_SPECIAL); }

} // namespace

bool has_special_word_bytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return special_word_byte(c); });
}

namespace {

// Whether a word without quoting has a character that can make it a pattern. A bracket needs
// a closing one after it, so that `[` alone is a plain word.
bool may_be_pattern(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); i++) {
    switch (text[i]) {
    case '*':
    case '?':
      return true;
    case '[':
      if (text.find(']', i + 1) != std::string_view::npos)
        return true;
      break;
    case '!':
    case '+':
    case '@':
      if (i + 1 < text.size() && text[i + 1] == '(')
        return true;
      break;
    default:
      break;
    }
  }
  return false;
}

std::unique_ptr<word_list> one_word(std::string text, int flags) {
  return make_word_list(new_word(std::move(text), flags), nullptr);
}

std::unique_ptr<word_desc> quoted_null_word(int flags) {
  return new_word(std::string(1, quoted_null_char), WF_HAS_QUOTED_NULL | flags);
}

class depth_guard {
public:
  depth_guard() { expansion_depth++; }
  ~depth_guard() { expansion_depth--; }
  depth_guard(const depth_guard &) = delete;
  depth_guard &operator=(const depth_guard &) = delete;
};

} // namespace

// ---- The per-word engine.

namespace {

word_list_expansion expand_word_body(const word_desc *word, int quoted, int isexp,
                                     int *contains_dollar_at, int *expanded_something);

} // namespace

word_list_expansion expand_word_internal(const word_desc *word, int quoted, int isexp,
                                         int *contains_dollar_at, int *expanded_something) {
  if (contains_dollar_at)
    *contains_dollar_at = 0;
  if (!word)
    return {};
  // A word without special bytes or IFS characters is itself the result.
  if (!quoted_context(quoted) && expansion_depth < max_expansion_depth && plain_word(word->text))
    return {one_word(word->text, word->flags & WF_KEPT_FLAGS)};
  return expand_word_body(word, quoted, isexp, contains_dollar_at, expanded_something);
}

namespace {

// The engine's walk over a word that needs it.
word_list_expansion expand_word_body(const word_desc *word, int quoted, int isexp,
                                     int *contains_dollar_at, int *expanded_something) {
  depth_guard guard;
  if (expansion_depth > max_expansion_depth) {
    last_command_exit_value = 1;
    report_error("%s: expansion nested too deeply", word->text.c_str());
    return expand_word_error();
  }
  const std::string_view string = word->text;
  const int wflags = word->flags;
  const bool qctx = quoted_context(quoted);
  const std::size_t len = string.size();

  std::string istring;
  int has_dollar_at = 0, quoted_dollar_at = 0, had_quoted_null = 0, split_on_spaces = 0;
  int quoted_state = QSTATE_NONE;
  std::size_t assignoff = std::string_view::npos;
  bool tilde_ok = false;
  const bool protect_separators = !isexp && !(wflags & (WF_NO_SPLIT | WF_NO_SPLIT_EXCEPT_AT));
  std::mbstate_t state{};
  auto clen = [&](std::size_t i) { return subst_char_length(string, i, state); };
  auto add_quoted_char = [&](std::size_t i) {
    std::size_t n = clen(i);
    istring += quote_escape_char;
    istring.append(string, i, n);
    return n;
  };
  auto add_char = [&](std::size_t i) {
    std::size_t n = clen(i);
    istring.append(string, i, n);
    return n;
  };

  std::size_t sindex = 0;
  while (sindex < len) {
    const char c = string[sindex];
    const char next = sindex + 1 < len ? string[sindex + 1] : '\0';
    switch (c) {
    case quote_escape_char:
      istring += c;
      sindex++;
      if (sindex < len)
        sindex += add_char(sindex);
      break;

    case '<':
    case '>':
      if (next == '(' && !qctx && !posixly_correct && !(wflags & (WF_NO_PROCSUB | WF_AS_DQUOTED))) {
        std::size_t t_index = sindex + 2;
        std::optional<std::string> temp =
            extract_process_subst(string, c == '<' ? "<(" : ">(", &t_index, 0);
        sindex = t_index + 1;
        if (temp) {
          std::optional<std::string> name = process_substitute(*temp, c == '>');
          if (name)
            istring += *name;
        }
        break;
      }
      sindex += qctx || (!isexp && in_ifs(c)) ? add_quoted_char(sindex) : add_char(sindex);
      break;

    case '=':
    case ':':
      if (c == '=' && !(wflags & (WF_ASSIGN_RHS | WF_NO_TILDE))) {
        if ((wflags & WF_ASSIGNMENT) && (!posixly_correct || (wflags & WF_TILDE_IN_ASSIGN)) &&
            assignoff == std::string_view::npos && sindex > 0)
          assignoff = sindex;
        if (sindex == assignoff && next == '~')
          tilde_ok = true;
      } else if (c == ':' && !(wflags & WF_NO_TILDE)) {
        if ((wflags & (WF_ASSIGNMENT | WF_ASSIGN_RHS | WF_TILDE_IN_ASSIGN)) && next == '~')
          tilde_ok = true;
      }
      if (in_ifs(c) && protect_separators)
        sindex += add_quoted_char(sindex);
      else
        sindex += add_char(sindex);
      break;

    case '~': {
      if ((wflags & (WF_NO_TILDE | WF_AS_DQUOTED)) || qctx || !(sindex == 0 || tilde_ok)) {
        tilde_ok = false;
        if (in_ifs(c) && protect_separators && !qctx)
          sindex += add_quoted_char(sindex);
        else
          sindex += add_char(sindex);
        break;
      }
      int mode = (wflags & WF_ASSIGN_RHS)                          ? TM_ASSIGNMENT_VALUE
                 : (wflags & (WF_ASSIGNMENT | WF_TILDE_IN_ASSIGN)) ? TM_ASSIGNMENT
                                                                   : TM_PLAIN;
      int t_len = 0;
      std::string prefix = yosk_tilde_find_word(string.substr(sindex), mode != TM_PLAIN, &t_len);
      tilde_ok = false;
      if (!prefix.empty() && t_len > 0) {
        std::string expansion = yosk_tilde_expand(prefix, mode);
        if (!expansion.empty() && expansion[0] == '~' && expansion == prefix) {
          istring += '~';
          sindex++;
          break;
        }
        sindex += t_len;
        istring += quote_string(expansion);
        break;
      }
      istring += '~';
      sindex++;
      break;
    }

    case '$': {
      if (expanded_something)
        *expanded_something = 1;
      int pflags = ((wflags & WF_NO_COMSUB) ? PX_NO_COMSUB : 0) |
                   ((wflags & WF_NO_SPLIT_EXCEPT_AT) ? PX_NO_SPLIT_EXCEPT_AT : 0) |
                   ((wflags & WF_ASSIGN_RHS) ? PX_ASSIGN_RHS : 0);
      int local_dollar_at = 0;
      param_expansion r =
          param_expand(string, &sindex, quoted, expanded_something, &local_dollar_at,
                       &quoted_dollar_at, &had_quoted_null, pflags);
      has_dollar_at += local_dollar_at;
      if (r.failed())
        return r.status == EXP_FATAL ? expand_word_fatal() : expand_word_error();
      if (r.value.flags & WF_SPLIT_SPACE)
        split_on_spaces = 1;
      if (contains_dollar_at && has_dollar_at)
        *contains_dollar_at = 1;
      if (r.value.flags & WF_HAS_QUOTED_NULL)
        had_quoted_null = 1;
      if (r.value.text) {
        if (had_quoted_null && is_quoted_null(*r.value.text))
          break;
        if (istring.empty())
          istring = std::move(*r.value.text);
        else
          istring += *r.value.text;
      }
      break;
    }

    case '`': {
      std::size_t start = sindex++;
      string_expansion ex = string_extract(string, &sindex, "`", XF_REQUIRE_MATCH);
      if (ex.failed()) {
        if (start + 1 == len) {
          istring += '`';
          sindex = len;
          break;
        }
        last_command_exit_value = 1;
        report_error("bad substitution: no closing \"`\" in %s",
                     std::string(string.substr(start)).c_str());
        return ex.status == EXP_FATAL ? expand_word_fatal() : expand_word_error();
      }
      sindex++;
      if (expanded_something)
        *expanded_something = 1;
      if (wflags & WF_NO_COMSUB) {
        istring.append(string, start, sindex - start);
      } else {
        std::string body = std::move(*ex.value);
        de_backslash(body);
        param_word out = command_substitute(body, quoted);
        if (out.text)
          istring += *out.text;
      }
      break;
    }

    case '\\': {
      if (next == '\n') {
        sindex += 2;
        break;
      }
      sindex++;
      if (sindex >= len) {
        if (!qctx)
          istring += quoted_null_char;
        else
          istring += '\\';
        break;
      }
      const char ch = string[sindex];
      bool escapable = true;
      if (quoted & QF_HERE_DOC)
        escapable = sh_syntax_has(ch, SYN_HEREDOC_ESCAPABLE);
      else if (quoted & QF_DOUBLE_QUOTES)
        escapable = sh_syntax_has(ch, SYN_DQUOTE_ESCAPABLE);
      if ((quoted & QF_DOLLAR_BRACE) && ch == '}') {
        sindex += add_quoted_char(sindex);
      } else if (qctx && !escapable && !isexp && in_ifs(ch)) {
        istring += quote_escape_char;
        istring += '\\';
        sindex += add_quoted_char(sindex);
      } else if (qctx && !escapable) {
        istring += '\\';
        sindex += add_char(sindex);
      } else {
        sindex += add_quoted_char(sindex);
      }
      break;
    }

    case '"': {
      if (qctx) {
        sindex += add_char(sindex);
        break;
      }
      std::size_t t_index = sindex++;
      std::string temp = string_extract_double_quoted(string, &sindex, 0);
      quoted_state = (t_index == 0 && sindex == len) ? QSTATE_WHOLE : QSTATE_PART;
      std::unique_ptr<word_list> list;
      if (!temp.empty()) {
        word_desc tword;
        tword.text = std::move(temp);
        int dollar_at_flag = 0;
        word_list_expansion r =
            expand_word_internal(&tword, QF_DOUBLE_QUOTES, 0, &dollar_at_flag, nullptr);
        if (r.failed())
          return r;
        list = std::move(r.value);
        has_dollar_at += dollar_at_flag;
        if (!list && has_dollar_at) {
          quoted_dollar_at++;
          break;
        }
        dequote_list(list.get());
        if (list && (list->word->flags & WF_HAS_QUOTED_NULL))
          had_quoted_null = 1;
        if (has_dollar_at) {
          quoted_dollar_at++;
          if (contains_dollar_at)
            *contains_dollar_at = 1;
          if (expanded_something)
            *expanded_something = 1;
        }
      }
      if (list && list->next) {
        if (quoted_dollar_at) {
          istring += string_list_dollar_at(list.get(), QF_DOUBLE_QUOTES);
        } else {
          quote_list(list.get());
          istring += string_list(list.get()).value_or(std::string());
        }
        break;
      }
      if (list) {
        std::string &text = list->word->text;
        if ((list->word->flags & WF_HAS_QUOTED_NULL) && !is_quoted_null(text))
          remove_quoted_nulls(text);
        istring += quote_string(text);
        break;
      }
      if (quoted_state == QSTATE_PART && (wflags & (WF_NO_SPLIT | WF_NO_SPLIT_EXCEPT_AT)))
        break;
      istring += quoted_null_char;
      break;
    }

    case '\'': {
      if (qctx) {
        sindex += add_char(sindex);
        break;
      }
      std::size_t t_index = sindex++;
      std::string temp = string_extract_single_quoted(string, &sindex);
      quoted_state = (t_index == 0 && sindex == len) ? QSTATE_WHOLE : QSTATE_PART;
      if (temp.empty()) {
        if (quoted_state != QSTATE_PART)
          istring += quoted_null_char;
        break;
      }
      remove_quoted_escapes(temp);
      istring += quote_string(temp);
      break;
    }

    default:
      if (qctx || (!isexp && in_ifs(c)))
        sindex += add_quoted_char(sindex);
      else
        sindex += add_char(sindex);
      break;
    }
  }

  // Finishing: no word, one word, or the fields the $@-like expansions asked for.
  if (istring.empty()) {
    if (quoted_dollar_at == 0 && (had_quoted_null || quoted_state == QSTATE_PART))
      return {make_word_list(quoted_null_word(qctx ? WF_QUOTED : 0), nullptr)};
    return {};
  }
  auto single_flags = [&](int extra) {
    int f = (wflags & WF_KEPT_FLAGS) | extra;
    if (had_quoted_null && is_quoted_null(istring))
      f |= WF_HAS_QUOTED_NULL;
    return f;
  };
  if (wflags & WF_NO_SPLIT)
    return {one_word(std::move(istring), single_flags(qctx ? WF_QUOTED : 0))};

  const bool split_chars = has_dollar_at || quoted_dollar_at;
  if (split_on_spaces)
    return {list_string(istring, " ", 1)};
  if (has_dollar_at && quoted_dollar_at == 0 && split_chars && quoted == 0 &&
      (wflags & WF_NO_SPLIT_EXCEPT_AT)) {
    std::string text;
    if (ifs_firstc[0] != '\0' && ifs_firstc[0] != ' ') {
      std::unique_ptr<word_list> pieces = list_string(istring, ifs_value, 1);
      text = string_list(pieces.get()).value_or(std::string());
    } else {
      text = std::move(istring);
    }
    return {one_word(std::move(text), single_flags(0))};
  }
  if (has_dollar_at && split_chars)
    return {
        list_string(istring, ifs_is_null ? std::string_view(" ") : std::string_view(ifs_value), 1)};
  return {one_word(std::move(istring),
                   single_flags(qctx || quoted_state == QSTATE_WHOLE ? WF_QUOTED : 0))};
}

} // namespace

std::unique_ptr<word_list> call_expand_word_internal(const word_desc *word, int quoted, int isexp,
                                                     int *contains_dollar_at,
                                                     int *expanded_something) {
  word_list_expansion r =
      expand_word_internal(word, quoted, isexp, contains_dollar_at, expanded_something);
  if (r.failed()) {
    last_command_exit_value = 1;
    exp_jump_to_top_level(r.status == EXP_FATAL ? TL_END_INPUT : TL_DROP_COMMAND);
  }
  return std::move(r.value);
}

// ---- The word-list driver.

namespace {

// Whether the name is an identifier. A name of ASCII bytes is decided here without asking the
// locale; one with other bytes is left to legal_identifier.
[[gnu::always_inline]] inline bool identifier_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
    return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return static_cast<unsigned char>(c) >= 0x80 && legal_identifier(name);
  return true;
}

} // namespace

const std::string *simple_variable_value(std::string_view text, bool unquoted_too) {
  // Quoted, the engine protects and then removes every internal quoting byte of the value, so
  // the value is the word's expansion whatever it holds; unquoted, such bytes are left to the
  // engine.
  const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
  if (quoted)
    text = text.substr(1, text.size() - 2);
  else if (!unquoted_too)
    return nullptr;
  if (text.size() < 2 || text[0] != '$')
    return nullptr;
  std::string_view name = text.substr(1);
  if (name.size() > 2 && name.front() == '{' && name.back() == '}')
    name = name.substr(1, name.size() - 2);
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
    const std::optional<std::string> &p = dollar_vars[name[0] - '0'];
    return p && (quoted || !has_quoting_bytes(*p)) ? &*p : nullptr;
  }
  if (!identifier_name(name))
    return nullptr;
  shell_variable *var = find_variable(name);
  if (!var || invisible_p(var) || !var_isset(var))
    return nullptr;
  const std::string *v =
      assoc_p(var)   ? (assoc_cell(var) ? assoc_reference(assoc_cell(var), "0") : nullptr)
      : array_p(var) ? (array_cell(var) ? array_reference(array_cell(var), 0) : nullptr)
                     : value_cell(var);
  if (!v || (!quoted && has_quoting_bytes(*v)))
    return nullptr;
  return v;
}

void exp_jump_to_top_level(int code) {
  set_pipestatus_from_exit(last_command_exit_value);
  expand_no_split_dollar_star = 0;
  expanding_redir = 0;
  assigning_in_environment = 0;
  if (parse_and_execute_level == 0)
    top_level_cleanup();
  jump_to_top_level(code);
}

namespace {

// Copies the leading assignment words (with set -k every later one but the command word) into
// subst_assign_varlist; the first word that is not one of the leading ones.
const word_list *separate_out_assignments(const word_list *list) {
  subst_assign_varlist.reset();
  std::unique_ptr<word_list> *tail = &subst_assign_varlist;
  auto set_aside = [&](const word_list *l) {
    *tail = make_word_list(copy_word(l->word.get()), nullptr);
    tail = &(*tail)->next;
  };
  for (; list && (list->word->flags & WF_ASSIGNMENT); list = list->next.get())
    set_aside(list);
  if (place_keywords_in_env && list)
    for (const word_list *l = list->next.get(); l; l = l->next.get())
      if (l->word->flags & WF_ASSIGNMENT)
        set_aside(l);
  return list;
}

// Whether every word is an assignment: a command that only assigns.
bool only_assignments(const word_list *list) {
  for (; list; list = list->next.get())
    if (!(list->word->flags & WF_ASSIGNMENT))
      return false;
  return true;
}

// Whether brace expansion can change the word.
inline bool brace_candidate(const word_desc *w) {
  constexpr int compound_arg = WF_COMPOUND_ASSIGN | WF_ASSIGN_ARG;
  return !(w->flags & WF_NO_BRACE) && (w->flags & compound_arg) != compound_arg &&
         has_either_byte(w->text, '{', '{') && mbschr(w->text, '{') != nullptr;
}

// The name part of an assignment word: the text before its = (or the + of +=).
std::string_view assignment_name(std::string_view text) {
  int offset = assignment(text, 0);
  if (offset <= 0)
    return text;
  std::size_t end = static_cast<std::size_t>(offset);
  if (text[end - 1] == '+')
    end--;
  return text.substr(0, end);
}

// The option of declare that gives a name=(...) argument's variable its kind, scope and
// integer attribute before its values go in (empty when it needs none).
std::string declaration_option(int flags) {
  std::string opt;
  if (flags & WF_ASSIGN_GLOBAL)
    opt += 'g';
  if (flags & WF_ASSIGN_ASSOC)
    opt += 'A';
  else if (flags & WF_ASSIGN_ARRAY)
    opt += 'a';
  if (flags & WF_ASSIGN_INTEGER)
    opt += 'i';
  if (!opt.empty())
    opt.insert(opt.begin(), '-');
  return opt;
}

// The value of a word that is exactly $name or "$name" when it is the whole expansion of the
// word: as it stands when quoted; unquoted only when splitting and globbing would leave it
// as one word unchanged. Null for any other word. Not a copy.
const std::string *whole_variable_word(const word_desc *w) {
  if (w->flags & WF_NO_COMSUB)
    return nullptr;
  const std::string *v = simple_variable_value(w->text, true);
  if (!v || w->text[0] == '"')
    return v;
  for (char c : *v)
    if (in_ifs(c) || c == ' ' || c == '\t' || c == '\n')
      return nullptr;
  return v->empty() || unquoted_glob_pattern_p(*v) ? nullptr : v;
}

inline bool ascii_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool ascii_name_char(char c) { return ascii_name_start(c) || (c >= '0' && c <= '9'); }

// Where the parameter of a $ at body[i] of a double-quoted string ends, for $name with a name
// of ASCII characters that no other byte of a name follows, and for $ and one digit; npos for
// any other $.
std::size_t quoted_parameter_end(std::string_view body, std::size_t i) {
  if (i + 1 >= body.size())
    return std::string_view::npos;
  if (body[i + 1] >= '0' && body[i + 1] <= '9')
    return i + 2;
  if (!ascii_name_start(body[i + 1]))
    return std::string_view::npos;
  std::size_t end = i + 2;
  while (end < body.size() && ascii_name_char(body[end]))
    end++;
  // A byte of a multibyte character may continue the name in some locales.
  if (end < body.size() && static_cast<unsigned char>(body[end]) >= 0x80)
    return std::string_view::npos;
  return end;
}

// What the engine builds of a word that parameter_word_text takes, before splitting and quote
// removal: quoted, the text quote removal gives; unquoted, the text with the values' internal
// quoting bytes protected.
struct parameter_word {
  std::string text;
  bool quoted = false;
};

// The engine's text of a word that is one single- or double-quoted string holding no internal
// quoting byte and, in double quotes, no expansion but $name and $ and a digit; or unquoted
// text of bytes the engine copies as they stand (no IFS, pattern or special byte) with such
// parameters in it. None for any other word, or with set -u on for one with parameters, with
// nothing expanded.
std::optional<parameter_word> parameter_word_text(const word_desc *w) {
  const std::string &t = w->text;
  if ((w->flags & ~(WF_QUOTED | WF_HAS_DOLLAR)) || t.size() < 2)
    return std::nullopt;
  const bool quoted = t[0] == '\'' || t[0] == '"';
  if (quoted && (t.size() < 3 || t.back() != t[0]))
    return std::nullopt;
  const std::string_view body =
      quoted ? std::string_view(t.data() + 1, t.size() - 2) : std::string_view(t);
  const bool expands = t[0] != '\'';
  bool parameters = false;
  for (std::size_t i = 0; i < body.size(); i++) {
    const char c = body[i];
    if (c == '$' && expands) {
      const std::size_t end = quoted_parameter_end(body, i);
      if (end == std::string_view::npos)
        return std::nullopt;
      parameters = true;
      i = end - 1;
    } else if (quoted ? c == t[0] || c == quote_escape_char || c == quoted_null_char ||
                            (expands && (c == '`' || c == '\\'))
                      : (plain_word_kind(body.substr(i, 1)) & ~BC_BRACE) != 0) {
      return std::nullopt;
    }
  }
  if (!parameters)
    return quoted ? std::optional<parameter_word>({std::string(body), true}) : std::nullopt;
  if (unbound_vars_is_error)
    return std::nullopt;
  parameter_word p{std::string(), quoted};
  for (std::size_t i = 0; i < body.size();) {
    const std::size_t dollar = std::min(body.find('$', i), body.size());
    p.text.append(body, i, dollar - i);
    if (dollar == body.size())
      break;
    const std::size_t end = quoted_parameter_end(body, dollar);
    append_parameter(body.substr(dollar + 1, end - dollar - 1), quoted, p.text);
    i = end;
  }
  return p;
}

// The value of a declaration builtin's argument that is exactly name="$param" (an assignment
// word kept from splitting and globbing), when the value holds no internal quoting bytes: the
// word's expansion is name= and the value. *name_len receives the length of name=. Null for any
// other word. Not a copy.
const std::string *quoted_assignment_value(const word_desc *w, std::size_t *name_len) {
  constexpr int kept_whole = WF_ASSIGNMENT | WF_NO_SPLIT | WF_NO_GLOB;
  if ((w->flags & (kept_whole | WF_NO_COMSUB)) != kept_whole)
    return nullptr;
  const std::size_t eq = w->text.find('=');
  if (eq == std::string::npos || eq + 1 == w->text.size() || w->text[eq + 1] != '"' ||
      !identifier_name(std::string_view(w->text).substr(0, eq)))
    return nullptr;
  const std::string *v = simple_variable_value(std::string_view(w->text).substr(eq + 1), false);
  if (!v || has_quoting_bytes(*v))
    return nullptr;
  *name_len = eq + 1;
  return v;
}

// The words a command's expansion gives, in order. all_final stays true while every word took a
// short way that leaves it final, with nothing to glob, so that the pathname and quote-removal
// pass has nothing to do. A parameter's value is taken as it stands while the words are final,
// even when it holds internal quoting bytes; once they are not, such a value is protected as
// the engine would, so that quote removal gives it back.
struct expanded_words {
  std::unique_ptr<word_list> head;
  std::unique_ptr<word_list> *tail = &head;
  bool all_final = true;
  expanded_words() = default;
  expanded_words(const expanded_words &) = delete;
  expanded_words &operator=(const expanded_words &) = delete;
  void append(std::unique_ptr<word_desc> w) {
    word_list *cell = new word_list;
    tail->reset(cell);
    cell->word = std::move(w);
    tail = &cell->next;
  }
  // Appends a word of the text and flags, made in owned when the driver holds a record.
  template <class Text>
  [[gnu::always_inline]] void append(std::unique_ptr<word_desc> &owned, Text &&text, int flags) {
    if (owned) {
      owned->text = std::forward<Text>(text);
      owned->flags = flags;
    } else {
      owned.reset(new word_desc{std::string(std::forward<Text>(text)), flags});
    }
    append(std::move(owned));
  }
  // Ends the final run. Until then only the values of parameters and the quoted strings that
  // hold no internal quoting byte have WF_QUOTED.
  void not_final() {
    if (!all_final)
      return;
    all_final = false;
    for (word_list *l = head.get(); l; l = l->next.get())
      if (word_desc *w = l->word.get(); (w->flags & WF_QUOTED) && has_quoting_bytes(w->text))
        w->text = quote_string(w->text);
  }
  // Whether a parameter's value must be protected to be a word of the list.
  bool protect(const std::string &v) const { return !all_final && has_quoting_bytes(v); }
};

// plain_result_flags for a word that holds a pattern byte or a quoted null.
[[gnu::noinline]] int plain_pattern_result_flags(const word_desc *w, unsigned char kind,
                                                 expanded_words &out) {
  int flags = w->flags & WF_KEPT_FLAGS;
  if (!(kind & BC_PATTERN) || !may_be_pattern(w->text))
    flags |= WF_NO_GLOB;
  else
    out.not_final();
  // Alone, a quoted-null byte still becomes an empty word in quote removal.
  if (is_quoted_null(w->text))
    out.not_final();
  return flags;
}

// The flags of the word the engine would make of w, a word of plain_word_kind kind that needs
// no expansion; ends the final run of out when the word is to go through pathname expansion
// or quote removal.
inline int plain_result_flags(const word_desc *w, unsigned char kind, expanded_words &out) {
  if (kind & (BC_PATTERN | BC_QUOTED_NULL))
    return plain_pattern_result_flags(w, kind, out);
  return (w->flags & WF_KEPT_FLAGS) | WF_NO_GLOB;
}

// Appends the expansion of a declaration builtin's name="$param" argument made without the
// engine; false, with nothing done, for any other word.
[[gnu::noinline]] bool append_quoted_assignment(const word_desc *w,
                                                std::unique_ptr<word_desc> &owned,
                                                expanded_words &out) {
  std::size_t name_len = 0;
  const std::string *v = quoted_assignment_value(w, &name_len);
  if (!v)
    return false;
  std::string text;
  text.reserve(name_len + v->size());
  text.append(w->text, 0, name_len).append(*v);
  out.append(owned, std::move(text), w->flags & WF_KEPT_FLAGS);
  return true;
}

// Appends the words "$@" expands to, one for each positional parameter as it stands.
void append_positional_words(expanded_words &out) {
  auto add = [&](const std::string &text) {
    if (out.protect(text))
      out.append(new_word(quote_string(text), WF_QUOTED | WF_NO_GLOB));
    else
      out.append(std::unique_ptr<word_desc>(new word_desc{text, WF_QUOTED | WF_NO_GLOB}));
  };
  for (int i = 1; i < 10 && dollar_vars[i]; i++)
    add(*dollar_vars[i]);
  for (const word_list *l = rest_of_args.get(); l; l = l->next.get())
    add(l->word->text);
}

// Appends the engine's words of one word: split on IFS when an expansion asked for it, else only
// without their quoted nulls.
void append_fields(std::unique_ptr<word_list> expanded, bool split, expanded_words &out) {
  if (split)
    expanded = word_list_split(std::move(expanded));
  else
    word_list_remove_quoted_nulls(expanded.get());
  *out.tail = std::move(expanded);
  while (*out.tail)
    out.tail = &(*out.tail)->next;
}

// Appends the words of an unquoted parameter word's text as the engine's would be: split where
// the values hold IFS characters and globbed where they make a pattern; none for empty text.
void append_unquoted_parameter_word(std::unique_ptr<word_desc> &owned, std::string text,
                                    expanded_words &out) {
  if (text.empty())
    return;
  const bool one_final_word =
      !has_quoting_bytes(text) &&
      std::none_of(text.begin(), text.end(),
                   [](char c) { return in_ifs(c) || c == ' ' || c == '\t' || c == '\n'; }) &&
      !unquoted_glob_pattern_p(text);
  if (one_final_word) {
    out.append(owned, std::move(text), WF_QUOTED | WF_NO_GLOB);
    return;
  }
  out.not_final();
  append_fields(one_word(std::move(text), 0), true, out);
}

// One word through the engine, its results split where expansions asked for it and appended.
// owned holds the word when the driver made it (by brace expansion); a word of the caller's
// list is only read, and copied where it must change.
void shell_expand_word(const word_desc *w, std::unique_ptr<word_desc> owned, expanded_words &out) {
  if ((w->flags & (WF_COMPOUND_ASSIGN | WF_ASSIGN_ARG)) == (WF_COMPOUND_ASSIGN | WF_ASSIGN_ARG)) {
    // A name=(...) argument of a declaration builtin is assigned here, so that its value is
    // expanded once; the builtin then sees only the name. The builtin first gives the name
    // its array kind, scope and integer attribute.
    if (!owned)
      owned = copy_word(w);
    word_desc *ow = owned.get();
    w = ow;
    if (std::string opt = declaration_option(ow->flags); !opt.empty()) {
      std::unique_ptr<word_list> args = make_word_list(
          make_bare_word(opt), make_word_list(make_bare_word(assignment_name(ow->text)), nullptr));
      declare_builtin(args.get());
    }
    if (!do_word_assignment(ow, 0)) {
      last_command_exit_value = 1;
      exp_jump_to_top_level(TL_DROP_COMMAND);
    }
    ow->text = std::string(assignment_name(ow->text));
    ow->flags &= ~(WF_ASSIGNMENT | WF_NO_SPLIT | WF_COMPOUND_ASSIGN | WF_ASSIGN_ARG |
                   WF_ASSIGN_ASSOC | WF_ASSIGN_ARRAY);
  }
  // The common words skip the engine.
  if (const unsigned char kind = plain_word_kind(w->text); !(kind & BC_SPECIAL)) {
    const int flags = plain_result_flags(w, kind, out);
    if (owned)
      owned->flags = flags;
    else
      owned = new_word(w->text, flags);
    out.append(std::move(owned));
    return;
  }
  if (const std::string *v = whole_variable_word(w)) {
    if (out.protect(*v))
      out.append(owned, quote_string(*v), WF_QUOTED | WF_NO_GLOB);
    else
      out.append(owned, *v, WF_QUOTED | WF_NO_GLOB);
    return;
  }
  if (std::optional<parameter_word> p = parameter_word_text(w)) {
    if (!p->quoted)
      append_unquoted_parameter_word(owned, std::move(p->text), out);
    else if (out.protect(p->text))
      out.append(owned, quote_string(p->text), WF_QUOTED | WF_NO_GLOB);
    else
      out.append(owned, std::move(p->text), WF_QUOTED | WF_NO_GLOB);
    return;
  }
  if ((w->flags & WF_ASSIGNMENT) && append_quoted_assignment(w, owned, out))
    return;
  if ((w->flags & ~(WF_HAS_DOLLAR | WF_QUOTED)) == 0 &&
      (w->text == "\"$@\"" || w->text == "\"${@}\"")) {
    append_positional_words(out);
    return;
  }
  if ((w->flags & ~WF_HAS_DOLLAR) == 0 && w->text.starts_with("$((")) {
    // A word of one arithmetic expansion is its number, which has nothing to glob and which
    // only an IFS holding a digit or '-' splits.
    if (std::optional<std::string> n = whole_arith_word_value(w->text)) {
      if (std::none_of(n->begin(), n->end(), in_ifs)) {
        out.append(owned, std::move(*n), WF_NO_GLOB);
      } else {
        out.not_final();
        append_fields(one_word(std::move(*n), 0), true, out);
      }
      return;
    }
  }
  out.not_final();
  int expanded_something = 0;
  word_list_expansion r = expand_word_internal(w, 0, 0, nullptr, &expanded_something);
  if (r.failed()) {
    last_command_exit_value = 1;
    exp_jump_to_top_level(r.status == EXP_FATAL ? TL_END_INPUT : TL_DROP_COMMAND);
  }
  append_fields(std::move(r.value), expanded_something && !(w->flags & WF_NO_SPLIT), out);
}

// Brace expansion and then the per-word expansions of every word from list on, in order; with
// skip_keywords the later assignment words (set aside under set -k) are left out. A word that
// brace-expands to itself keeps its flags; the others get flags from their characters only.
void shell_expand_word_list(const word_list *list, bool braces, bool skip_keywords,
                            expanded_words &out) {
  const word_list *const first = list;
  auto left_out = [&](const word_list *l) {
    return skip_keywords && l != first && (l->word->flags & WF_ASSIGNMENT);
  };
  // The leading words that need no expansion at all are copied as they stand; the rest, from
  // the first word that needs more, go the long way.
  for (;; list = list->next.get()) {
    if (!list)
      return;
    if (left_out(list))
      continue;
    const word_desc *w = list->word.get();
    const unsigned char kind = plain_word_kind(w->text);
    if ((kind & BC_SPECIAL) || ((kind & BC_BRACE) && braces && brace_candidate(w)) ||
        (w->flags & (WF_COMPOUND_ASSIGN | WF_ASSIGN_ARG)) == (WF_COMPOUND_ASSIGN | WF_ASSIGN_ARG))
      break;
    const int flags = plain_result_flags(w, kind, out);
    out.append(std::unique_ptr<word_desc>(new word_desc{w->text, flags}));
  }
  bool any_braces = false;
  for (const word_list *l = list; braces && !any_braces && l; l = l->next.get())
    any_braces = !left_out(l) && brace_candidate(l->word.get());
  if (!any_braces) {
    for (const word_list *l = list; l; l = l->next.get())
      if (!left_out(l))
        shell_expand_word(l->word.get(), nullptr, out);
    return;
  }
  // Every word is brace-expanded before any is expanded further, since those expansions may
  // have side effects and brace expansion may report errors. The words it leaves alone are
  // read in place.
  std::vector<std::pair<const word_desc *, std::unique_ptr<word_desc>>> words;
  for (const word_list *l = list; l; l = l->next.get()) {
    const word_desc *w = l->word.get();
    if (left_out(l))
      continue;
    if (!brace_candidate(w)) {
      words.emplace_back(w, nullptr);
      continue;
    }
    for (const std::string &text : brace_expand(w->text)) {
      std::unique_ptr<word_desc> nw = text == w->text ? new_word(text, w->flags) : make_word(text);
      const word_desc *nwp = nw.get();
      words.emplace_back(nwp, std::move(nw));
    }
  }
  for (auto &[w, owned] : words)
    shell_expand_word(w, std::move(owned), out);
}

// Pathname expansion of every word that holds an unquoted pattern character.
std::unique_ptr<word_list> glob_expand_word_list(std::unique_ptr<word_list> tlist) {
  std::unique_ptr<word_list> result;
  std::unique_ptr<word_list> *tail = &result;
  while (tlist) {
    std::unique_ptr<word_list> rest = std::move(tlist->next);
    word_desc *w = tlist->word.get();
    if ((w->flags & WF_NO_GLOB) || !unquoted_glob_pattern_p(w->text)) {
      if (has_quoting_bytes(w->text))
        w->text = dequote_string(w->text);
      *tail = std::move(tlist);
      tail = &(*tail)->next;
      tlist = std::move(rest);
      continue;
    }
    glob_result names = shell_glob_filename(w->text, 0);
    if (names && !glob_failed(names) && !names->empty()) {
      for (std::string &name : *names) {
        *tail = make_word_list(make_bare_word(""), nullptr);
        (*tail)->word->text = std::move(name);
        tail = &(*tail)->next;
      }
    } else {
      w->text = dequote_string(w->text);
      if (fail_glob_expansion) {
        last_command_exit_value = 1;
        report_error("no match: %s", w->text.c_str());
        exp_jump_to_top_level(TL_DROP_COMMAND);
      }
      if (!allow_null_glob_expansion) {
        *tail = std::move(tlist);
        tail = &(*tail)->next;
      }
    }
    tlist = std::move(rest);
  }
  return result;
}

// Performs the set-aside assignments: into the shell when no words are left, else into the
// temporary environment of the command the first word names.
void perform_assignments(const word_list *words) {
  const bool into_env = words != nullptr;
  int is_builtin_or_func = 0;
  if (into_env) {
    const std::string &name = words->word->text;
    is_builtin_or_func = find_shell_builtin(name) != nullptr || find_function(name) != nullptr;
  }
  tempenv_assign_error = 0;
  for (word_list *l = subst_assign_varlist.get(); l; l = l->next.get()) {
    this_command_name = nullptr;
    assigning_in_environment = into_env;
    int ok = into_env ? assign_in_env(l->word.get(), is_builtin_or_func)
                      : do_word_assignment(l->word.get(), 0);
    assigning_in_environment = 0;
    if (!ok) {
      if (!into_env) {
        last_command_exit_value = 1;
        exp_jump_to_top_level(TL_DROP_COMMAND);
      }
      tempenv_assign_error++;
    }
  }
  subst_assign_varlist.reset();
}

} // namespace

std::unique_ptr<word_list> expand_word_list_internal(const word_list *list, int eflags) {
  tempenv_assign_error = 0;
  if (!list)
    return nullptr;
  // The caller's words are only read: each result word is made once, where it is expanded.
  garglist = list;
  if ((eflags & EXP_ASSIGNMENTS) && (list->word->flags & WF_ASSIGNMENT) && only_assignments(list)) {
    // Nothing to set aside: the words are read in place, in order.
    garglist = nullptr;
    for (const word_list *l = list; l; l = l->next.get()) {
      this_command_name = nullptr;
      if (!do_word_assignment(l->word.get(), 0)) {
        last_command_exit_value = 1;
        exp_jump_to_top_level(interactive_shell == 0 && posixly_correct ? TL_END_INPUT
                                                                        : TL_DROP_COMMAND);
      }
    }
    return nullptr;
  }
  if (eflags & EXP_ASSIGNMENTS) {
    list = separate_out_assignments(list);
    garglist = list;
  }
  expanded_words out;
  shell_expand_word_list(list, (eflags & EXP_BRACES) && brace_expansion,
                         (eflags & EXP_ASSIGNMENTS) && place_keywords_in_env, out);
  std::unique_ptr<word_list> new_list = std::move(out.head);
  garglist = nullptr;
  if (new_list && !out.all_final) {
    if ((eflags & EXP_PATHNAMES) && !disallow_filename_globbing)
      new_list = glob_expand_word_list(std::move(new_list));
    else
      dequote_list(new_list.get());
  }
  if ((eflags & EXP_ASSIGNMENTS) && subst_assign_varlist)
    perform_assignments(new_list.get());
  return new_list;
}

std::unique_ptr<word_list> expand_words(const word_list *list) {
  return expand_word_list_internal(list, EXP_ALL);
}

std::unique_ptr<word_list> expand_words_no_vars(const word_list *list) {
  return expand_word_list_internal(list, EXP_VARASSIGN);
}

std::unique_ptr<word_list> expand_words_shellexp(const word_list *list) {
  return expand_word_list_internal(list, EXP_SHELLEXP);
}

namespace {

std::unique_ptr<word_list> expand_word_single(word_desc *word, int quoted) {
  expand_no_split_dollar_star = 1;
  if (ifs_is_null)
    word->flags |= WF_NO_SPLIT;
  word->flags |= WF_NO_SPLIT_EXCEPT_AT;
  std::unique_ptr<word_list> result = call_expand_word_internal(word, quoted, 0, nullptr, nullptr);
  expand_no_split_dollar_star = 0;
  return result;
}

} // namespace

std::unique_ptr<word_list> expand_word_unsplit(word_desc *word, int quoted) {
  // A variable alone, quoted or not, is its value once quotes are removed.
  if (!(word->flags & WF_NO_COMSUB))
    if (const std::string *v = simple_variable_value(word->text, true)) {
      if (ifs_is_null)
        word->flags |= WF_NO_SPLIT;
      word->flags |= WF_NO_SPLIT_EXCEPT_AT;
      return one_word(*v, word->flags & WF_KEPT_FLAGS);
    }
  std::unique_ptr<word_list> result = expand_word_single(word, quoted);
  dequote_list(result.get());
  return result;
}

std::unique_ptr<word_list> expand_word_leave_quoted(word_desc *word, int quoted) {
  return expand_word_single(word, quoted);
}

// ---- String entry points.

namespace {

// Wraps a string in a temporary word with the given flags.
word_desc temp_word(std::string_view string, int flags) {
  word_desc td;
  td.text = std::string(string);
  td.flags = flags;
  return td;
}

// The words joined by blanks, the text of a single word taken over; none for no words.
std::optional<std::string> joined_words(std::unique_ptr<word_list> list) {
  if (list && !list->next)
    return std::move(list->word->text);
  return string_list(list.get());
}

// Quoted nulls out of the first word of an unsplit result, then quote removal.
std::unique_ptr<word_list> finish_unsplit(std::unique_ptr<word_list> value) {
  if (value && value->word) {
    remove_quoted_nulls(value->word->text);
    value->word->flags &= ~WF_HAS_QUOTED_NULL;
  }
  dequote_list(value.get());
  return value;
}

// The scan of expand_string_if_necessary: whether a trigger byte is present, and whether a
// quote character was passed before it.
bool needs_expansion(std::string_view string, bool *saw_quote) {
  std::mbstate_t state{};
  *saw_quote = false;
  for (std::size_t i = 0; i < string.size();) {
    char c = string[i];
    switch (c) {
    case '$':
    case '`':
    case '<':
    case '>':
    case '~':
    case quote_escape_char:
      return true;
    case '\'':
    case '\\':
    case '"':
      *saw_quote = true;
      break;
    default:
      break;
    }
    i += subst_char_length(string, i, state);
  }
  return false;
}

} // namespace

std::unique_ptr<word_list> expand_string_internal(std::string_view string, int quoted) {
  if (string.empty())
    return nullptr;
  word_desc td = temp_word(string, 0);
  return call_expand_word_internal(&td, quoted, 0, nullptr, nullptr);
}

std::unique_ptr<word_list> expand_string_leave_quoted(std::string_view string, int quoted) {
  if (string.empty())
    return nullptr;
  std::unique_ptr<word_list> tlist = expand_string_internal(string, quoted);
  if (!tlist)
    return nullptr;
  return word_list_split(std::move(tlist));
}

std::unique_ptr<word_list> expand_string(std::string_view string, int quoted) {
  if (string.empty())
    return nullptr;
  std::unique_ptr<word_list> result = expand_string_leave_quoted(string, quoted);
  dequote_list(result.get());
  return result;
}

std::unique_ptr<word_list> expand_string_unsplit(std::string_view string, int quoted) {
  if (string.empty())
    return nullptr;
  expand_no_split_dollar_star = 1;
  std::unique_ptr<word_list> value = expand_string_internal(string, quoted);
  expand_no_split_dollar_star = 0;
  return finish_unsplit(std::move(value));
}

std::unique_ptr<word_list> expand_string_assignment(std::string_view string, int quoted) {
  if (string.empty())
    return nullptr;
  expand_no_split_dollar_star = 1;
  word_desc td = temp_word(string, WF_ASSIGN_RHS);
  std::unique_ptr<word_list> value = call_expand_word_internal(&td, quoted, 0, nullptr, nullptr);
  expand_no_split_dollar_star = 0;
  return finish_unsplit(std::move(value));
}

std::unique_ptr<word_list> expand_string_for_rhs(std::string_view string, int quoted,
                                                 int *dollar_at_p, int *expanded_p) {
  if (string.empty())
    return nullptr;
  word_desc td = temp_word(string, WF_NO_SPLIT_EXCEPT_AT);
  return call_expand_word_internal(&td, quoted, 1, dollar_at_p, expanded_p);
}

std::unique_ptr<word_list> expand_prompt_string(std::string_view string, int quoted, int wflags) {
  if (string.empty())
    return nullptr;
  word_desc td = temp_word(string, wflags);
  no_longjmp_on_fatal_error = 1;
  word_list_expansion r;
  // A prompt is shown whatever its expansion does: an error inside it, even one that would
  // abandon a command, leaves the prompt as written.
  try {
    r = expand_word_internal(&td, quoted, 0, nullptr, nullptr);
  } catch (const top_level_unwind &u) {
    if (u.code == TL_EXIT_SHELL || u.code == TL_ERROR_EXIT) {
      no_longjmp_on_fatal_error = 0;
      throw;
    }
    r = expand_word_error();
  }
  no_longjmp_on_fatal_error = 0;
  expand_no_split_dollar_star = 0;
  if (r.failed())
    return make_word_list(make_bare_word(string), nullptr);
  return finish_unsplit(std::move(r.value));
}

std::optional<std::string> expand_string_to_string_internal(std::string_view string, int quoted,
                                                            expand_string_func_t func) {
  if (string.empty())
    return std::nullopt;
  std::unique_ptr<word_list> list = func(string, quoted);
  return joined_words(std::move(list));
}

std::optional<std::string> expand_string_to_string(std::string_view string, int quoted) {
  return expand_string_to_string_internal(string, quoted, expand_string);
}

std::optional<std::string> expand_string_unsplit_to_string(std::string_view string, int quoted) {
  return expand_string_to_string_internal(string, quoted, expand_string_unsplit);
}

std::optional<std::string> expand_assignment_string_to_string(std::string_view string, int quoted) {
  return expand_string_to_string_internal(string, quoted, expand_string_assignment);
}

std::optional<std::string> expand_string_if_necessary(std::string_view string, int quoted,
                                                      expand_string_func_t func) {
  bool saw_quote = false;
  if (needs_expansion(string, &saw_quote)) {
    std::unique_ptr<word_list> list = func(string, quoted);
    return joined_words(std::move(list));
  }
  if (saw_quote && !quoted_context(quoted))
    return string_quote_removal(string, quoted);
  return std::string(string);
}

std::optional<std::string> expand_arith_string(std::string_view string, int quoted) {
  bool saw_quote = false;
  if (needs_expansion(string, &saw_quote)) {
    word_desc td = temp_word(string, WF_NO_PROCSUB);
    std::unique_ptr<word_list> list = call_expand_word_internal(&td, quoted, 0, nullptr, nullptr);
    if (!list)
      return std::nullopt;
    std::unique_ptr<word_list> split = word_list_split(std::move(list));
    dequote_list(split.get());
    return joined_words(std::move(split));
  }
  if (saw_quote && !quoted_context(quoted))
    return string_quote_removal(string, quoted);
  return std::string(string);
}

std::optional<std::string> cond_expand_word(word_desc *w, int special) {
  if (!w || w->text.empty())
    return std::nullopt;
  expand_no_split_dollar_star = 1;
  w->flags |= WF_NO_SPLIT_EXCEPT_AT;
  std::unique_ptr<word_list> l = call_expand_word_internal(w, 0, 0, nullptr, nullptr);
  expand_no_split_dollar_star = 0;
  if (!l)
    return std::nullopt;
  if (special == CW_STRING) {
    dequote_list(l.get());
    return string_list(l.get());
  }
  std::string joined = string_list(l.get()).value_or(std::string());
  return quote_string_for_globbing(joined, special == CW_REGEXP ? QG_NULL_TO_EMPTY | QG_REGEXP
                                                                : QG_NULL_TO_EMPTY);
}
