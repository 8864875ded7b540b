// The builtins' option scanner: options of a builtin's word list, grouped or one per word,
// introduced by '-' (or '+' where the builtin allows it), with required or optional arguments.
#pragma once

struct word_list;

// The argument of the option just returned, pointing into its word; null when it has none.
extern const char *list_optarg;
// The option character just examined, also when it was refused.
extern int list_optopt;
// '-' or '+': the first character of the word holding the option just returned.
extern int list_opttype;
// Once the scan has ended: the first word that is not an option, null when there is none.
extern word_list *loptend;
// The word the next call examines; null at the end of the list.
extern word_list *lcurrent;

// Every builtin calls it once before its option loop.
void reset_internal_getopt();
// The next option letter of list as opts allows it (a letter with ':' takes an argument, with
// ';' an optional one; a leading '+' allows '+' words); '?' after a message; -1 at the end of
// the options, with loptend set.
int internal_getopt(word_list *list, const char *opts);
