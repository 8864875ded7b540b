// Word expansion: what follows a $ (special and positional parameters, names, $( ), $(( )),
// $[ ] and the ${ } grammar), the lookup of parameters, indirection, name references and the
// default-value operators.
#include <cctype>
#include <cstring>

#include "arrayfunc.h"
#include "builtins/common.h"
#include "command.h"
#include "error.h"
#include "execute_cmd.h"
#include "expr.h"
#include "flags.h"
#include "general.h"
#include "jobs.h"
#include "lib/sh/itos.h"
#include "make_cmd.h"
#include "shell.h"
#include "subst.h"
#include "syntax.h"
#include "variables.h"

namespace {

// True for text in double quotes or a here-document. Other bits, such as QF_PATTERN, do not count,
// so this is a weaker test than quoted != 0, which some code below uses on purpose.
inline bool quoted_context(int quoted) { return quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC); }
// The text must be that one character and nothing else; a quoted null next to other text is not
// matched.
inline bool is_quoted_null(std::string_view s) { return s.size() == 1 && s[0] == quoted_null_char; }
inline bool legal_variable_starter(char c) {
  // The cast matters: isalpha and isalnum are undefined for negative values, which a plain char
  // can hold for bytes above 127.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
inline bool legal_variable_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool special_param_char(char c) { return sh_syntax_has(c, SYN_SPECIAL_PARAM); }

// A value that goes back into the expansion, protected so that it is not expanded again.
std::string requote(std::string_view value, int quoted) {
  // An empty value takes the quote_escapes path even in quotes. Callers that need an empty quoted
  // result to show as a quoted null call quote_string themselves.
  if (quoted_context(quoted) && !value.empty())
    return quote_string(value);
  return quote_escapes(value);
}

// The error kind for an unset parameter under set -u, after its message.
param_expansion unbound_error(std::string_view name) {
  // The status is set before the message and the return, so each caller only has to pass the
  // result on. An interactive shell gets the ordinary error and any other shell the fatal one.
  last_command_exit_value = 1;
  err_unboundvar(std::string(name).c_str());
  return interactive_shell ? expand_wdesc_error() : expand_wdesc_fatal();
}

param_expansion bad_substitution(std::string_view string) {
  last_command_exit_value = 1;
  report_error("%s: bad substitution", string.empty() ? "??" : std::string(string).c_str());
  return expand_wdesc_error();
}

// The scalar value of a variable: element 0 or key "0" of an array; null when there is none.
const std::string *scalar_value(shell_variable *var) {
  // The cell is tested first because an array variable may have none yet. A null result from a
  // variable that is set means that its element 0 or key "0" is missing, so callers must test the
  // pointer.
  if (assoc_p(var))
    return assoc_cell(var) ? assoc_reference(assoc_cell(var), "0") : nullptr;
  if (array_p(var))
    return array_cell(var) ? array_reference(array_cell(var), 0) : nullptr;
  return value_cell(var);
}

bool is_number_or_special(std::string_view t) {
  // The explicit test for empty text keeps an empty name from counting as a number, whatever
  // all_digits says of it.
  return (!t.empty() && all_digits(t)) || (t.size() == 1 && special_param_char(t[0]));
}

// The subscript of a valid array reference is exactly @ or * (0 when it is another).
int array_subscript_kind(std::string_view name) {
  std::size_t p = name.find('[');
  // Looks at the two characters after the first "[": for a[@] p is 1, name[2] is @ and name[3] is
  // ], so the result is '@'. a[@x] gives 0. That the ] ends the name is not checked here, which is
  // why callers test valid_array_reference as well.
  if (p == std::string_view::npos || p + 2 >= name.size() || name[p + 2] != ']')
    return 0;
  return name[p + 1] == '@' || name[p + 1] == '*' ? name[p + 1] : 0;
}

// The value of $(( )) and $[ ]: the expression expanded and evaluated.
param_expansion arithmetic_value(std::string_view expr, bool expand = true) {
  // Stays empty when expand is false, and also when the expansion yields nothing; in the second
  // case the empty expression is evaluated.
  std::optional<std::string> e;
  if (expand)
    e = expand_arith_string(expr, QF_DOUBLE_QUOTES);
  // Cleared after the expansion and not before it, because ${ } operators inside the expression
  // can leave this_command_name pointing at their own parameter's name.
  this_command_name = nullptr;
  int valid = 0;
  std::int64_t value = evalexp(!expand ? expr
                               : e     ? std::string_view(*e)
                                       : std::string_view(),
                               &valid);
  // Only a shell that is both non-interactive and in posix mode treats a bad expression as fatal;
  // the others get the ordinary error.
  if (!valid) {
    last_command_exit_value = 1;
    return interactive_shell == 0 && posixly_correct ? expand_wdesc_fatal() : expand_wdesc_error();
  }
  return {{itos(value), 0}};
}

// Where the $(( )) whose expression starts at i ends (the index of its first closing
// parenthesis), found in one pass for the common expression made only of names, numbers,
// blanks, operators and balanced parentheses; npos for any other text, which the general
// scanners take.
struct arith_char_table {
  // Filled at compile time, so the scan costs one lookup for each byte. Bytes not named in the
  // constructor stay false, among them quotes, backslash, backquote, braces and #; text such as
  // 16#ff or ${x} is thus left to the general scanners.
  bool plain[256] = {};
  constexpr arith_char_table() {
    // The loop stops at the literal's own terminator, so the NUL byte is not marked as plain.
    for (const char *p = " \t\n+-*/%<>=!&|^~?:,._[]"; *p; p++)
      plain[static_cast<unsigned char>(*p)] = true;
    for (int c = '0'; c <= '9'; c++)
      plain[c] = true;
    // One pass marks both cases, the capital being found by its distance from 'a'.
    for (int c = 'a'; c <= 'z'; c++)
      plain[c] = plain[c - 'a' + 'A'] = true;
  }
};
// The bytes of such an expression besides $ and the parentheses.
constexpr arith_char_table arith_chars;
// i must be just after "$((". For $((1+(2))) the scan starts at 3, depth goes to 1 at index 5 and
// back to 0 at 7, and the ) at 8 is followed by another, so 8 is returned.
std::size_t plain_arith_end(std::string_view s, std::size_t i) {
  int depth = 0;
  for (; i < s.size(); i++) {
    const char c = s[i];
    if (c == '(') {
      depth++;
    } else if (c == ')') {
      // A ) at depth 0 that is not directly followed by a second one means the text may be a
      // command substitution that starts with a subshell, so the decision is left to the slower
      // path.
      if (depth == 0)
        return i + 1 < s.size() && s[i + 1] == ')' ? i : std::string_view::npos;
      depth--;
    } else if (c == '$' ? i + 1 < s.size() && s[i + 1] == '('
                        : !arith_chars.plain[static_cast<unsigned char>(c)]) {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// The value of an expression plain_arith_end accepted: only a $ in it can expand to anything
// else, since it holds no quote, backslash or backquote.
param_expansion plain_arithmetic_value(std::string_view expr) {
  // Without a $ the text is evaluated as it stands, which saves the expansion pass.
  return arithmetic_value(expr, expr.find('$') != std::string_view::npos);
}

} // namespace

std::optional<std::string> whole_arith_word_value(std::string_view text) {
  // The shortest match is six bytes: three to open, one of expression, two to close. The end must
  // also be the last two bytes of the word, so $((1))$((2)) is refused, its first end being 4 and
  // not 10. For $((1+2)) the size is 8, the end 6, and the 3 bytes from index 3 are evaluated.
  if (text.size() < 6 || text.substr(0, 3) != "$((" || plain_arith_end(text, 3) != text.size() - 2)
    return std::nullopt;
  param_expansion r = plain_arithmetic_value(text.substr(3, text.size() - 5));
  // A failed evaluation goes to the top level from here. An empty optional is what a word of
  // another shape gives, and the caller must not confuse the two.
  if (r.failed()) {
    last_command_exit_value = 1;
    exp_jump_to_top_level(r.status == EXP_FATAL ? TL_END_INPUT : TL_DROP_COMMAND);
  }
  return std::move(r.value.text);
}

// Adds the value straight to out, without building words, and adds nothing for an unset parameter.
// The name must not be empty, and a numeric one is read by its first digit only, so it has to be a
// single digit.
void append_parameter(std::string_view name, bool quoted, std::string &out) {
  // Unquoted, the engine protects the internal quoting bytes of a value.
  auto add = [&](const std::string &v) {
    if (!quoted && has_quoting_bytes(v))
      out += quote_escapes(v);
    else
      out += v;
  };
  if (is_digit(name[0])) {
    if (const std::optional<std::string> &v = dollar_vars[name[0] - '0'])
      add(*v);
    return;
  }
  shell_variable *var = find_variable(name);
  // A variable that is set ends the search even when it has no scalar value, as with an array
  // lacking element 0; nothing is added then.
  if (var && !invisible_p(var) && var_isset(var)) {
    if (const std::string *v = scalar_value(var))
      add(*v);
    return;
  }
  // The variable exists but is invisible or unset. Only a name for which find_variable gives
  // nothing goes on to the reference lookup.
  if (var)
    return;
  // A name reference may name an array element or an invalid name: the engine's own way.
  shell_variable *ref = find_variable_last_nameref(name);
  if (!ref || !nameref_p(ref) || invisible_p(ref) || !value_cell(ref))
    return;
  // param_expand reads its parameter out of text, so the name is given back its $ and scanned from
  // index 0.
  const std::string text = '$' + std::string(name);
  std::size_t sindex = 0;
  int expanded = 0, dollar_at = 0, quoted_dollar_at = 0, quoted_null = 0;
  param_expansion r = param_expand(text, &sindex, quoted ? QF_DOUBLE_QUOTES : 0, &expanded,
                                   &dollar_at, &quoted_dollar_at, &quoted_null, 0);
  if (r.failed()) {
    last_command_exit_value = 1;
    exp_jump_to_top_level(r.status == EXP_FATAL ? TL_END_INPUT : TL_DROP_COMMAND);
  }
  // In quotes param_expand returns the value with internal quoting, which is taken off because the
  // quoted path of this function adds plain values.
  if (r.value.text)
    out += quoted ? dequote_string(*r.value.text) : *r.value.text;
}

// ---- What follows a $.

param_expansion param_expand(std::string_view string, std::size_t *sindex, int quoted,
                             int *expanded_something, int *contains_dollar_at,
                             int *quoted_dollar_at_p, int *had_quoted_null_p, int pflags) {
  // On entry *sindex is the index of the $; on a normal return it is the index of the first
  // character not consumed. The pointers to flags may be null, and parameter_brace_expand_word
  // passes some as null. A result without text means the parameter is unset.
  const std::size_t zindex = *sindex;
  const std::size_t t_index = zindex + 1;
  // A $ at the very end gives a NUL here, which matches no case and no name start, and so ends as
  // a literal $.
  const char c = t_index < string.size() ? string[t_index] : '\0';
  const bool qctx = quoted_context(quoted);
  param_word ret;

  switch (c) {
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9': {
    *sindex = t_index + 1;
    // One digit is consumed, so $10 is $1 followed by the character 0. Larger numbers need braces
    // and are looked up by parameter_brace_expand_word.
    const std::optional<std::string> &v = dollar_vars[c - '0'];
    if (!v) {
      if (unbound_vars_is_error)
        return unbound_error(std::string("$") + c);
      return {};
    }
    ret.text = requote(*v, quoted);
    return {ret};
  }
  case '$':
    *sindex = t_index + 1;
    ret.text = itos(dollar_dollar_pid);
    return {ret};
  case '#':
    *sindex = t_index + 1;
    ret.text = itos(number_of_args());
    return {ret};
  case '?':
    *sindex = t_index + 1;
    ret.text = itos(last_command_exit_value);
    return {ret};
  case '-':
    *sindex = t_index + 1;
    ret.text = which_set_flags();
    return {ret};
  case '!':
    *sindex = t_index + 1;
    // The value -1 marks that no background process has been started, which makes $! an unset
    // parameter instead of the number -1.
    if (last_asynchronous_pid == -1) {
      if (expanded_something)
        *expanded_something = 0;
      if (unbound_vars_is_error)
        return unbound_error("$!");
      return {};
    }
    ret.text = itos(last_asynchronous_pid);
    return {ret};

  case '*': {
    *sindex = t_index + 1;
    std::unique_ptr<word_list> list = list_rest_of_args();
    // In quotes and without positional parameters the result has no text at all. This differs from
    // parameters that are all empty, which are joined below and flagged as a quoted null.
    if (qctx && !list)
      return {};
    // A pattern word is joined like a double-quoted one. A here-document alone uses string_list
    // instead of string_list_dollar_star.
    if (quoted & (QF_DOUBLE_QUOTES | QF_HERE_DOC | QF_PATTERN)) {
      std::string joined = (quoted & (QF_DOUBLE_QUOTES | QF_PATTERN))
                               ? string_list_dollar_star(list.get())
                               : string_list(list.get()).value_or(std::string());
      // Quoting an empty string still leaves something in the word, and the flag tells later steps
      // that it stands for an empty quoted part.
      if (joined.empty())
        ret.flags |= WF_HAS_QUOTED_NULL;
      ret.text = quote_string(joined);
      return {ret};
    }
    // With a null IFS in a place where no splitting will follow, the parameters are joined at once
    // as $* would be in quotes.
    if (expand_no_split_dollar_star && ifs_is_null) {
      ret.text = string_list_dollar_star(list.get());
    } else {
      ret.text = string_list_dollar_at(list.get(), quoted);
      // With IFS unset or null the result is marked for splitting at spaces, so that the separate
      // parameters can be told apart again. With any other quoted bits this does not apply.
      if (quoted == 0 && (!ifs_is_set || ifs_is_null))
        ret.flags |= WF_SPLIT_SPACE;
    }
    if (!expand_no_split_dollar_star && contains_dollar_at)
      *contains_dollar_at = 1;
    return {ret};
  }

  case '@': {
    *sindex = t_index + 1;
    std::unique_ptr<word_list> list = list_rest_of_args();
    // Only a quoted $@ raises this mark, while the next one is raised in either case.
    if (qctx && quoted_dollar_at_p)
      *quoted_dollar_at_p = 1;
    if (contains_dollar_at)
      *contains_dollar_at = 1;
    // On the right of an assignment the list is built as if in quotes, whatever the real context;
    // the marks above still follow the real context.
    ret.text = string_list_dollar_at(list.get(),
                                     (pflags & PX_ASSIGN_RHS) ? quoted | QF_DOUBLE_QUOTES : quoted);
    ret.flags |= WF_DOLLAR_AT;
    return {ret};
  }

  case '(': {
    // Tries the one-pass scan first. In a$((2*3))b the $ is at 1, the scan starts at 4 and returns
    // 7, so *sindex becomes 9, the b, and the expression is the 3 bytes from index 4.
    if (std::size_t end = zindex + 2 < string.size() && string[zindex + 2] == '('
                              ? plain_arith_end(string, zindex + 3)
                              : std::string_view::npos;
        end != std::string_view::npos) {
      *sindex = end + 2;
      return plain_arithmetic_value(string.substr(zindex + 3, end - zindex - 3));
    }
    std::size_t pos = zindex + 2;
    // Advances pos to the closing parenthesis, which is why *sindex is set to pos + 1 below.
    std::optional<std::string> temp = extract_command_subst(string, &pos, 0);
    if (!temp) {
      // No closing parenthesis, seen only where the scan may not jump (a prompt): the text
      // stays as written.
      *sindex = string.size();
      ret.text = quote_string(string.substr(zindex));
      return {ret};
    }
    *sindex = pos + 1;
    // The text may still be arithmetic that the quick scan refused, for example because it holds
    // quotes. For $((echo a); (echo b)) the inner text is "echo a); (echo b", where chk_arithsub
    // sees the depth fall below 0, so it runs as a command.
    if (temp->size() >= 2 && (*temp)[0] == '(' && temp->back() == ')') {
      std::string_view inner = std::string_view(*temp).substr(1, temp->size() - 2);
      if (chk_arithsub(inner))
        return arithmetic_value(inner);
    }
    // Tested after the arithmetic forms, so this flag holds back commands only: $(( )) is still
    // evaluated, while $( ) is returned as its source text.
    if (pflags & PX_NO_COMSUB) {
      ret.text = std::string(string.substr(zindex, *sindex - zindex));
      return {ret};
    }
    ret.text = command_substitute(*temp, quoted).text;
    return {ret};
  }

  case '[': {
    std::size_t pos = zindex + 2;
    std::optional<std::string> temp = extract_arithmetic_subst(string, &pos);
    if (!temp) {
      // No closing bracket: the text stays as written.
      *sindex = string.size();
      ret.text = quote_string(string.substr(zindex));
      return {ret};
    }
    *sindex = pos + 1;
    return arithmetic_value(*temp);
  }

  case '{': {
    // The callee moves *sindex past the closing brace itself.
    param_expansion r = parameter_brace_expand(string, sindex, quoted, pflags, quoted_dollar_at_p,
                                               contains_dollar_at);
    if (r.failed())
      return r;
    // A result that is only a quoted null is reported through the flag and its text dropped. The
    // text stays when a quoted $@ has been seen.
    if ((r.value.flags & WF_HAS_QUOTED_NULL) && r.value.text && is_quoted_null(*r.value.text)) {
      if (had_quoted_null_p)
        *had_quoted_null_p = 1;
      if (!quoted_dollar_at_p || *quoted_dollar_at_p == 0)
        r.value.text.reset();
    }
    return r;
  }

  default:
    break;
  }

  if (!legal_variable_starter(c)) {
    // A $ that starts nothing stands for itself; the character after it is scanned normally.
    if (expanded_something)
      *expanded_something = 0;
    *sindex = t_index;
    ret.text = "$";
    return {ret};
  }

  std::size_t end = t_index;
  while (end < string.size() && legal_variable_char(string[end]))
    end++;
  // The name is the longest run of letters, digits and underscores, so $ab never means $a followed
  // by b.
  std::string_view name = string.substr(t_index, end - t_index);
  *sindex = end;
  shell_variable *var = find_variable(name);
  if (var && !invisible_p(var) && var_isset(var)) {
    if (const std::string *v = scalar_value(var)) {
      ret.text = requote(*v, quoted);
      return {ret};
    }
  } else if (!var) {
    // find_variable gives nothing when a reference points to something that is not a variable,
    // such as an array element. The reference itself is then fetched to see what it names.
    shell_variable *ref = find_variable_last_nameref(name);
    if (ref && nameref_p(ref) && !invisible_p(ref) && value_cell(ref)) {
      // A copy, so that the text stays valid while the expansion below runs, which may evaluate a
      // subscript and change variables.
      const std::string target = *value_cell(ref);
      if (valid_array_reference(target))
        return parameter_brace_expand_word(target, is_number_or_special(target), quoted, pflags,
                                           nullptr);
      // An empty target, or a legal name that is not set, is no error here and goes on to the
      // unbound test below.
      if (!target.empty() && !legal_identifier(target)) {
        last_command_exit_value = 1;
        report_error("%s: invalid variable name for name reference", target.c_str());
        return expand_wdesc_error();
      }
    }
  }
  // An array without element 0 also arrives here, as do invisible variables, so set -u treats them
  // as unset.
  if (unbound_vars_is_error)
    return unbound_error(name);
  return {};
}

// ---- The ${ } grammar.

param_expansion parameter_brace_expand(std::string_view string, std::size_t *indexp, int quoted,
                                       int pflags, int *quoted_dollar_atp,
                                       int *contains_dollar_at) {
  // Reads the text in the order parameter, operator, value, operator's word, and then picks the
  // operation. For ${x:-y} the name is x, the : at 3 and - at 4 give check_nullness with c '-',
  // the word starts at 5, and *indexp ends at 7, after the }.
  const std::size_t len = string.size();
  const bool qctx = quoted_context(quoted);
  // The shortcut moves *indexp only when it succeeds, so after a refusal the scan below still
  // starts from the $.
  if (std::optional<std::string> trimmed = plain_scalar_remove_pattern(string, indexp)) {
    // Quoted, an empty result is a quoted null, as any operator's.
    param_word w{qctx ? quote_string(*trimmed) : quote_escapes(*trimmed), 0};
    if (qctx && is_quoted_null(*w.text))
      w.flags |= WF_QUOTED | WF_HAS_QUOTED_NULL;
    return {std::move(w)};
  }
  std::size_t t_index = *indexp + 2;
  // Gives NUL past the end, so the lookups below need no bounds test. Text without an operator or
  // closing brace then leaves c as NUL and ends as a bad substitution.
  auto at = [&](std::size_t i) { return i < len ? string[i] : '\0'; };

  // The parameter text.
  std::string name;
  // Before a name the # asks for a length, so everything up to } is taken as one name. ${#x-y}
  // thus yields "#x-y", which the length check refuses.
  if (at(t_index) == '#' && legal_variable_starter(at(t_index + 1)))
    name = string_extract(string, &t_index, "}", XF_VARNAME).value.value_or(std::string());
  else
    name =
        string_extract(string, &t_index, "#%^,~:-=?+/}", XF_VARNAME).value.value_or(std::string());
  char c = at(t_index);
  // Some parameters have a name that is itself an operator character, so the extraction stopped
  // too early. For ${?} the name is empty and c is '?'; the ? is moved into the name and c becomes
  // '}'.
  if ((name.empty() && (c == '-' || c == '?' || c == '#')) ||
      (name == "!" && (c == '@' || c == '*' || (!posixly_correct && (c == '#' || c == '?'))))) {
    t_index++;
    std::string rest =
        string_extract(string, &t_index, "#%:-=?+/}", 0).value.value_or(std::string());
    name += c;
    name += rest;
    c = at(t_index);
  }

  // The operator.
  bool check_nullness = false, want_substring = false, want_patsub = false, want_casemod = false;
  if (c)
    t_index++;
  // After a colon an operator character means "unset or null", and another character starts a
  // substring offset. Hence ${x:-1} is a default value, while the space in ${x: -1} makes it an
  // offset.
  if (c == ':' && sh_syntax_has(at(t_index), SYN_SUBST_OP) && at(t_index)) {
    check_nullness = true;
    // A colon directly before } sets no flag, so ${x:} falls to the default of the operator switch
    // and is refused.
    c = at(t_index++);
  } else if (c == ':' && at(t_index) != '}') {
    want_substring = true;
  } else if (c == '/') {
    want_patsub = true;
  } else if (c == '^' || c == ',' || c == '~') {
    want_casemod = true;
  }

  // Separates $# with an operator from the length of a special parameter. For ${##} the name is
  // "#" and c is '#' with } next, so the name becomes "##", the length of $#, and c becomes '}'.
  if (name == "#" && !check_nullness && at(t_index) == '}') {
    if (c == '-' || c == '?' || c == '#') {
      name += c;
      c = '}';
      t_index++;
    } else if (c && std::strchr("%:=+/", c)) {
      return bad_substitution(string);
    }
  }

  // A lone ! is the parameter $! and needs no second lookup. In posix mode ${!#} and ${!?} are not
  // indirections.
  const bool want_indir =
      name.size() > 1 && name[0] == '!' &&
      (legal_variable_starter(name[1]) || is_digit(name[1]) || name[1] == '@' || name[1] == '*' ||
       (!posixly_correct && (name[1] == '#' || name[1] == '?')));
  int var_is_special = (!name.empty() && all_digits(name)) ||
                       (name.size() == 1 && special_param_char(name[0])) ||
                       (want_indir && name.size() == 2 &&
                        (name[1] == '@' || name[1] == '*' ||
                         (!posixly_correct && (name[1] == '#' || name[1] == '?'))));

  // ${#name}: a length.
  if (name.size() > 1 && name[0] == '#') {
    // A length takes no operator, so the name must be followed directly by the closing brace.
    if (c != '}' || !valid_length_expression(name))
      return bad_substitution(string);
    *indexp = t_index;
    // Two kinds of negative result come back: INT64_MIN for an unset parameter under set -u, whose
    // message is still to be given, and other values for errors already reported.
    std::int64_t number = parameter_brace_expand_length(name);
    if (number == INT64_MIN && unbound_vars_is_error)
      return unbound_error(std::string_view(name).substr(1));
    if (number < 0)
      return expand_wdesc_error();
    return {{itos(number), 0}};
  }

  int dollar_at_flags = 0;
  if (name == "@") {
    if (qctx && quoted_dollar_atp)
      *quoted_dollar_atp = 1;
    if (contains_dollar_at)
      *contains_dollar_at = 1;
    // Kept apart from the value's own flags and added only where the value is returned unchanged.
    dollar_at_flags = WF_DOLLAR_AT;
  }

  // ${!prefix*} and ${!prefix@}: the names of the variables that start with the prefix.
  if (want_indir && c == '}' && name.size() > 2 && legal_variable_starter(name[1]) &&
      (name.back() == '*' || name.back() == '@')) {
    *indexp = t_index;
    // Drops the ! and the final * or @: from "!ab*" it takes 2 characters starting at 1, giving
    // "ab".
    std::string_view prefix = std::string_view(name).substr(1, name.size() - 2);
    std::unique_ptr<word_list> names;
    if (auto v = all_variables_matching_prefix(prefix)) {
      // Each word is put in front of the list built so far, so going through the matches backwards
      // leaves them in their original order.
      for (auto it = v->rbegin(); it != v->rend(); ++it)
        names = make_word_list(make_bare_word(*it), std::move(names));
    }
    param_word w;
    if (name.back() == '*') {
      w.text = string_list_dollar_star(names.get());
    } else {
      w.text = string_list_dollar_at(names.get(), quoted);
      if (qctx && quoted_dollar_atp)
        *quoted_dollar_atp = 1;
      if (contains_dollar_at)
        *contains_dollar_at = 1;
      w.flags |= WF_DOLLAR_AT;
    }
    return {w};
  }

  // ${!name[@]} and ${!name[*]}: the indices or keys of an array.
  if (want_indir && c == '}' && valid_array_reference(std::string_view(name).substr(1)) &&
      array_subscript_kind(std::string_view(name).substr(1)) && name.size() > 3 &&
      name[name.size() - 1] == ']') {
    std::string_view ref = std::string_view(name).substr(1);
    *indexp = t_index;
    param_word w;
    w.text = array_keys(ref, quoted);
    // Only @ raises the marks for separate words; the keys for * are returned without them.
    if (array_subscript_kind(ref) == '@') {
      if (qctx && quoted_dollar_atp)
        *quoted_dollar_atp = 1;
      if (contains_dollar_at)
        *contains_dollar_at = 1;
      w.flags |= WF_DOLLAR_AT;
    }
    return {w};
  }

  // The lookups here use the name without its !, but the operators below are given the full name,
  // because get_var_and_type resolves the indirection again from the !.
  const std::string_view vname = want_indir ? std::string_view(name).substr(1) : name;
  if (!valid_brace_expansion_word(vname, var_is_special))
    return bad_substitution(string);

  // The value.
  std::int64_t ind = no_array_index;
  param_expansion tdesc =
      want_indir
          ? parameter_brace_expand_indir(vname, var_is_special, quoted, quoted_dollar_atp,
                                         contains_dollar_at)
          : parameter_brace_expand_word(
                vname, var_is_special, quoted,
                PX_IGNORE_UNBOUND | (pflags & (PX_NO_SPLIT_EXCEPT_AT | PX_ASSIGN_RHS)), &ind);
  if (tdesc.failed())
    return tdesc;
  // The indirect lookup returns no index and ind still holds no_array_index, so the flag must not
  // claim that ind is usable.
  if (want_indir)
    tdesc.value.flags &= ~WF_ARRAY_INDEX;
  std::optional<std::string> temp = std::move(tdesc.value.text);
  const int tflag = tdesc.value.flags;

  // For an array reference the marks for @ and * come from the subscript, since the lookup above
  // does not report them in the direct case.
  if (valid_array_reference(vname))
    chk_atstar(vname, quoted, quoted_dollar_atp, contains_dollar_at);

  const bool var_is_set = temp.has_value();
  // Stays false without the colon, so with an empty x ${x-d} gives the empty value and ${x:-d}
  // gives d. In quotes a special parameter shows its emptiness as a quoted null, which therefore
  // counts as null too.
  const bool var_is_null = check_nullness && (!var_is_set || temp->empty() ||
                                              (var_is_special && qctx && is_quoted_null(*temp)));

  // The operator's word.
  std::optional<std::string> value;
  if (c && c != '}') {
    // strchr also matches the terminating NUL, so the test of c above is needed before this call.
    int xflags = std::strchr("%#/^,:", c) ? XF_OPERATOR_WORD | XF_BRACE_WORD : XF_BRACE_WORD;
    value = extract_dollar_brace_string(string, &t_index, quoted, xflags);
    if (!value || at(t_index) != '}')
      return bad_substitution(string);
    // The word is taken in full even if it turns out not to be needed, so each return below leaves
    // the caller after the closing brace.
    t_index++;
  }
  *indexp = t_index;

  // The set -u test waits until the operator is known: - = ? and + exist to deal with unset
  // parameters and are left out, as are @ and *.
  if ((want_substring || want_patsub || want_casemod || c == '#' || c == '%' || c == '}') &&
      !var_is_set && unbound_vars_is_error && vname != "@" && vname != "*")
    return unbound_error(vname);

  // Tells get_var_and_type that ind holds the element's index; without the flag it starts from
  // index 0.
  const int avflags = (tflag & WF_ARRAY_INDEX) ? AV_USE_INDEX : 0;
  const opt_value val = temp ? opt_value(*temp) : std::nullopt;
  // Turns an operator's result into a word, marking a lone quoted null when in quotes. With
  // need_no_qda the mark is held back if a quoted $@ was seen, since that may stand for no words
  // at all.
  auto operator_result = [&](string_expansion r, bool need_no_qda) -> param_expansion {
    if (r.failed())
      return {{}, r.status};
    param_word w{std::move(r.value), 0};
    if (w.text && is_quoted_null(*w.text) && qctx &&
        (!need_no_qda || !quoted_dollar_atp || *quoted_dollar_atp == 0))
      w.flags |= WF_QUOTED | WF_HAS_QUOTED_NULL;
    return {std::move(w)};
  };

  if (want_substring)
    return operator_result(
        parameter_brace_substring(name, val, ind, value.value_or(std::string()), quoted, avflags),
        true);
  if (want_patsub)
    return operator_result(
        parameter_brace_patsub(name, val, ind, value.value_or(std::string()), quoted, avflags),
        true);
  if (want_casemod)
    return operator_result(
        parameter_brace_casemod(name, val, ind, c, value.value_or(std::string()), quoted, avflags),
        true);

  switch (c) {
  case '}':
    return {{std::move(temp), tflag | dollar_at_flags}};
  case '#':
  case '%':
    // An empty pattern can remove nothing, and an empty or unset value has nothing to remove, so
    // the value is returned with its flags.
    if (!value || value->empty() || !temp || temp->empty())
      return {{std::move(temp), tflag | dollar_at_flags}};
    return operator_result(
        parameter_brace_remove_pattern(name, val, ind, *value, c, quoted, avflags), false);
  case '-':
  case '=':
  case '?':
  case '+':
    break;
  default:
    return bad_substitution(string);
  }

  const int rhs_quoted = qctx ? quoted | QF_DOLLAR_BRACE : quoted;
  // The marks raised so far describe the parameter. Once the operator's word takes its place they
  // would be wrong, and parameter_brace_expand_rhs sets them again for the word.
  auto clear_dollar_at = [&] {
    if (qctx && quoted_dollar_atp)
      *quoted_dollar_atp = 0;
    if (contains_dollar_at)
      *contains_dollar_at = 0;
  };
  // With a usable value - = and ? return it and leave their word unexpanded, so side effects in
  // the word do not happen. Only + goes on to use the word.
  if (var_is_set && !var_is_null) {
    if (c != '+')
      return {{std::move(temp), tflag | dollar_at_flags}};
    clear_dollar_at();
    if (!value)
      return {};
    return parameter_brace_expand_rhs(name, *value, c, rhs_quoted, pflags, quoted_dollar_atp,
                                      contains_dollar_at);
  }
  switch (c) {
  case '=':
    // Positional and special parameters are not variables, so ${1:=x} stops here, before its word
    // is expanded.
    if (var_is_special) {
      last_command_exit_value = 1;
      report_error("$%s: cannot assign in this way", std::string(vname).c_str());
      return expand_wdesc_error();
    }
    [[fallthrough]];
  case '-': {
    clear_dollar_at();
    if (!value)
      return {};
    std::string target(vname);
    // An indirect assignment goes to the variable that is named: with p holding q, ${!p:=x} sets q
    // and not p. If no target is found, the name itself is used.
    if (want_indir && c == '=')
      target = parameter_brace_find_indir(vname, var_is_special, quoted, 1).value_or(target);
    return parameter_brace_expand_rhs(target, *value, c, rhs_quoted, pflags, quoted_dollar_atp,
                                      contains_dollar_at);
  }
  case '?':
    parameter_brace_expand_error(vname, value ? opt_value(*value) : std::nullopt);
    return interactive_shell ? expand_wdesc_error() : expand_wdesc_fatal();
  // Reached by + with an unset or null parameter, which expands to nothing.
  default:
    return {};
  }
}

// ---- Lookup, indirection and the default-value operators.

int valid_brace_expansion_word(std::string_view name, int var_is_special) {
  // Tested apart from var_is_special, because the caller computes that from the name with its !,
  // and for ${!1} it is 0.
  if (!name.empty() && is_digit(name[0]) && all_digits(name))
    return 1;
  if (var_is_special)
    return 1;
  if (valid_array_reference(name))
    return 1;
  return legal_identifier(name) ? 1 : 0;
}

int chk_atstar(std::optional<std::string_view> name, int quoted, int *quoted_dollar_atp,
               int *contains_dollar_at) {
  // No name clears both marks. With a name the marks are only ever raised, so one set earlier by
  // the caller survives.
  if (!name) {
    if (quoted_dollar_atp)
      *quoted_dollar_atp = 0;
    if (contains_dollar_at)
      *contains_dollar_at = 0;
    return 0;
  }
  int which = 0;
  if (*name == "@" || *name == "*")
    which = (*name)[0];
  else if (valid_array_reference(*name))
    which = array_subscript_kind(*name);
  if (which == '@') {
    if (quoted_dollar_atp && quoted_context(quoted))
      *quoted_dollar_atp = 1;
    if (contains_dollar_at)
      *contains_dollar_at = 1;
    return 1;
  }
  // Here quoted must be 0 altogether, so any bit, not just real quotes, keeps * from being treated
  // as separate words.
  if (which == '*' && quoted == 0) {
    if (contains_dollar_at)
      *contains_dollar_at = 1;
    return 1;
  }
  return 0;
}

// Tries a number, a special parameter, a variable, a reference and an array reference, in that
// order. An unset parameter gives a successful result without text, which lets the caller apply a
// default. Only a direct array element fills in *indp and sets WF_ARRAY_INDEX.
param_expansion parameter_brace_expand_word(std::string_view name, int var_is_special, int quoted,
                                            int pflags, std::int64_t *indp) {
  if (indp)
    *indp = no_array_index;
  param_word ret;
  std::intmax_t arg_index;
  if (legal_number(name, &arg_index)) {
    if (std::optional<std::string> v = get_dollar_var_value(arg_index))
      ret.text = requote(*v, quoted);
    return {ret};
  }
  if (var_is_special) {
    std::string tt = "$";
    tt += name;
    std::size_t sindex = 0;
    // These two marks are local and go no further, so callers have to recognise @ themselves, as
    // parameter_brace_expand does for the name "@".
    int qda = 0, hqn = 0;
    return param_expand(tt, &sindex, quoted, nullptr, nullptr, &qda, &hqn, pflags);
  }
  std::string target(name);
  bool arrayref = valid_array_reference(target);
  if (!arrayref) {
    // A variable that exists settles the matter even when it is unset or invisible; an array name
    // alone gives element 0.
    if (shell_variable *var = find_variable(target)) {
      if (var_isset(var) && !invisible_p(var))
        if (const std::string *v = scalar_value(var))
          ret.text = requote(*v, quoted);
      return {ret};
    }
    shell_variable *ref = find_variable_last_nameref(target);
    if (!ref || !nameref_p(ref) || invisible_p(ref) || !value_cell(ref))
      return {ret};
    const std::string t = *value_cell(ref);
    if (!valid_array_reference(t)) {
      if (!t.empty() && !legal_identifier(t)) {
        last_command_exit_value = 1;
        report_error("%s: invalid variable name for name reference", t.c_str());
        return {{}, EXP_ERROR};
      }
      return {ret};
    }
    // A reference to an array element carries on as if the element had been written directly, so
    // it too reports its index.
    target = t;
  }
  int atype = ARRAY_REF_ELEMENT;
  std::int64_t ind = 0;
  // x=${a[@]} is looked up as if quoted, to match what param_expand does for $@ under
  // PX_ASSIGN_RHS.
  int aquoted =
      (pflags & PX_ASSIGN_RHS) && array_subscript_kind(target) ? quoted | QF_DOUBLE_QUOTES : quoted;
  std::optional<std::string> v = array_value(target, aquoted, 0, &atype, &ind);
  // Only a single element is protected with requote here. The joined values of @ and * are passed
  // on just as array_value returned them.
  if (atype == ARRAY_REF_ELEMENT && v) {
    ret.text = requote(*v, quoted);
    ret.flags |= WF_ARRAY_INDEX;
    if (indp)
      *indp = ind;
  } else if (atype == ARRAY_REF_STAR && v && quoted_context(quoted) && is_quoted_null(*v)) {
    ret.text = std::move(v);
    ret.flags |= WF_HAS_QUOTED_NULL;
  } else {
    ret.text = std::move(v);
  }
  return {ret};
}

std::optional<std::string> parameter_brace_find_indir(std::string_view name, int var_is_special,
                                                      int quoted, int find_nameref) {
  // With find_nameref a name reference yields the name it points to, not the value behind it.
  // Assignment through ${!ref:=x} needs this, as do the operators in get_var_and_type.
  if (find_nameref && !var_is_special) {
    shell_variable *v = find_variable_last_nameref(name);
    if (v && nameref_p(v) && value_cell(v) && !value_cell(v)->empty())
      return *value_cell(v);
  }
  param_expansion w =
      parameter_brace_expand_word(name, var_is_special, quoted, PX_IGNORE_UNBOUND, nullptr);
  if (w.failed() || !w.value.text)
    return std::nullopt;
  // The result is used as a name, so the internal quoting that the lookup added must come off in
  // the way that matches the context.
  return quoted_context(quoted) ? dequote_string(*w.value.text) : dequote_escapes(*w.value.text);
}

param_expansion parameter_brace_expand_indir(std::string_view name, int var_is_special, int quoted,
                                             int *quoted_dollar_atp, int *contains_dollar_at) {
  // For a name reference ${!ref} stops after one step and gives the target's name. Other variables
  // take two: with p holding x and x holding 5, ${!p} finds x and then gives 5.
  if (!var_is_special) {
    shell_variable *v = find_variable_last_nameref(name);
    if (v && nameref_p(v) && value_cell(v) && !value_cell(v)->empty())
      return {{*value_cell(v), 0}};
  }
  std::optional<std::string> t = parameter_brace_find_indir(name, var_is_special, quoted, 0);
  // The marks follow the name that was found, so p holding a[@] behaves like ${a[@]}. When nothing
  // was found they are cleared.
  chk_atstar(t ? std::optional<std::string_view>(*t) : std::nullopt, quoted, quoted_dollar_atp,
             contains_dollar_at);
  if (!t)
    return {};
  return parameter_brace_expand_word(*t, is_number_or_special(*t), quoted, 0, nullptr);
}

param_expansion parameter_brace_expand_rhs(std::string_view name, std::string_view value, int op,
                                           int quoted, int, int *qdollaratp, int *hasdollarat) {
  // word may point into this string, so it must live until the expansion below is done.
  std::string stripped;
  std::string_view word = value;
  if (quoted_context(quoted) && !value.empty()) {
    std::size_t pos = 0;
    stripped = string_extract_double_quoted(value, &pos, 1);
    word = stripped;
  }
  int l_hasdollat = 0;
  std::unique_ptr<word_list> l =
      word.empty() ? nullptr : expand_string_for_rhs(word, quoted, &l_hasdollat, nullptr);
  // Written in both directions, so an earlier mark is replaced. A word that expands to several
  // words counts as if it held $@.
  if (hasdollarat)
    *hasdollarat = l_hasdollat || (l && l->next);
  param_word ret;
  if (l) {
    // The result is a single text, so several words are joined in the manner of $*.
    ret.text = (l_hasdollat || l->next) ? string_list_dollar_star(l.get())
                                        : string_list(l.get()).value_or(std::string());
    if (qdollaratp && ((l_hasdollat && quoted) || l->next))
      *qdollaratp = 1;
    // The flag is passed on only when the sole word was itself marked as a quoted null and the
    // joined text is still just that.
    if (!l->next && quoted_context(quoted) && is_quoted_null(*ret.text) &&
        is_quoted_null(l->word->text) && (l->word->flags & WF_HAS_QUOTED_NULL))
      ret.flags |= WF_HAS_QUOTED_NULL;
  } else if (quoted_context(quoted) && l_hasdollat) {
    // The quoted word held $@ but produced no words. A quoted null is put in its place, and both
    // marks let later steps see why.
    ret.text = make_quoted_char(0);
    ret.flags |= WF_HAS_QUOTED_NULL;
    if (qdollaratp)
      *qdollaratp = 1;
  }
  // The remaining case is an assignment, so - and + must return before anything is stored.
  if (op == '-' || op == '+')
    return {ret};

  // The variable must receive the plain text, without the internal quoting of the expansion. The
  // same plain text is also the result.
  std::string assigned = ret.text ? dequote_string(*ret.text) : std::string();
  if (valid_array_reference(name))
    assign_array_element(name, assigned, 0);
  else
    bind_variable(name, assigned, 0);
  // Must come after the assignment, so that the shell's handling of its own variables sees the new
  // value.
  stupidly_hack_special_variables(name);
  return {{std::move(assigned), 0}};
}

void parameter_brace_expand_error(std::string_view name, std::optional<std::string_view> value) {
  last_command_exit_value = 1;
  const std::string n(name);
  // A missing and an empty word are treated alike: ${x:?} gives the standard message, while
  // ${x:?gone} prints "x: gone" with the word expanded first.
  if (value && !value->empty()) {
    std::unique_ptr<word_list> l = expand_string(*value, 0);
    std::string text = string_list(l.get()).value_or(std::string());
    report_error("%s: %s", n.c_str(), text.c_str());
  } else {
    report_error("%s: parameter null or not set", n.c_str());
  }
}

var_and_type get_var_and_type(std::string_view varname, std::optional<std::string_view> value,
                              std::int64_t ind, int quoted, int flags) {
  // The operators work on plain characters, so the protection added by requote is removed here, in
  // the way that fits the context, and they add it again to their results.
  auto dequoted = [&](std::string_view v) {
    return quoted_context(quoted) ? dequote_string(v) : dequote_escapes(v);
  };
  std::string working(varname);
  // The operators pass the name with its !, so the target is looked up here with the same
  // conditions as want_indir. If there is none, the working name is empty.
  if (varname.size() > 1 && varname[0] == '!') {
    char c = varname[1];
    if (legal_variable_starter(c) || is_digit(c) || c == '@' || c == '*' ||
        (!posixly_correct && (c == '#' || c == '?'))) {
      int special = varname.size() == 2 &&
                    (c == '@' || c == '*' || (!posixly_correct && (c == '#' || c == '?')));
      working =
          parameter_brace_find_indir(varname.substr(1), special, quoted, 1).value_or(std::string());
    }
  }
  var_and_type r;
  if (working == "@" || working == "*") {
    r.kind = VK_POSITIONAL | (working == "*" ? VK_STAR : 0);
    // The value is kept as it came, since the operators fetch the positional parameters afresh
    // instead of using this joined text.
    r.value = value ? std::optional<std::string>(*value) : std::nullopt;
    return r;
  }
  if (valid_array_reference(working)) {
    std::string_view sub;
    int sublen = 0;
    shell_variable *v = array_variable_part(working, &sub, &sublen);
    std::int64_t index = (ind != no_array_index && (flags & AV_USE_INDEX)) ? ind : 0;
    int at_star = array_subscript_kind(working);
    r.var = v;
    // For a whole array value stays empty; the operators read the elements through r.var and can
    // then treat each one separately.
    if (v && (array_p(v) || assoc_p(v)) && at_star) {
      r.kind = VK_ARRAY | (at_star == '*' ? VK_STAR : 0);
    } else if (v && !(array_p(v) || assoc_p(v)) && at_star) {
      // A subscript of @ or * on a variable that is no array is treated as the scalar itself.
      r.kind = VK_SCALAR;
      if (value)
        r.value = dequoted(*value);
    } else {
      // A single element is read again and value is ignored, so the text needs no dequoting. The
      // variable may be null here.
      r.kind = VK_ELEMENT;
      int atype = 0;
      r.value = array_value(working, QF_DOUBLE_QUOTES, flags, &atype, &index);
    }
    return r;
  }
  shell_variable *v = find_variable(working);
  // A bare array name means its element 0 or key "0", taken straight from the variable and so free
  // of internal quoting. If that element is missing, r.value stays empty.
  if (v && !invisible_p(v) && (array_p(v) || assoc_p(v))) {
    r.kind = VK_ELEMENT;
    r.var = v;
    if (const std::string *s = scalar_value(v))
      r.value = *s;
    return r;
  }
  // Everything else uses the value already expanded by the caller; without one, r.value stays
  // empty to show that the parameter is unset.
  r.kind = VK_SCALAR;
  if (value)
    r.value = dequoted(*value);
  return r;
}
