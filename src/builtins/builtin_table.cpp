// The builtin table: the compiled-in rows with their help texts, and the lookups by name.
#include "builtins/builtins.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>
#include <optional>
#include <string>

#include "read_ahead.h"

namespace {

// Holds the rows that describe builtins and shell keywords, with their help texts, and finds rows
// by name. The compiled-in rows live in static_shell_builtins and loaded ones in loaded_rows,
// while shell_builtins is a sorted index of pointers to them. The lookups run a binary search over
// that index, so adding or removing a row must keep the order and num_shell_builtins in step. The
// index is filled on the first lookup or installation if nothing did it earlier. The function
// lookups also leave the row they found in current_builtin, and rows from a shared object point at
// text copies kept in loaded_text_store.
constexpr int static_row = BI_ENABLED | BI_STATIC;

// The help texts' line vectors hold addresses that the loader fills in at every start, as the
// rows of the table that point at them do. Both are writable data, so that they share the pages
// that are written anyway instead of each vector costing the start a page of its own among the
// read-only ones that the loader writes before it protects them.

const char *break_doc[] = {
    "Exit for, while, or until loops.\n"
    "    \n"
    "    Exit a FOR, WHILE or UNTIL loop.  If N is specified, break N enclosing\n"
    "    loops.\n"
    "    \n"
    "    Exit Status:\n"
    "    The exit status is 0 unless N is not greater than or equal to 1.",
    nullptr};

// The row pairs this text with continue_builtin in break.cpp, which lowers N to the number of
// enclosing loops: continue 5 inside two loops sets continuing to 2. An N below 1 takes another
// path, where loop_count sets breaking to loop_level and the status is 1, so continue 0 asks to
// leave the loops instead of resuming one. Outside a loop the status is 0 whatever N is, since the
// level is checked before N is read.
const char *continue_doc[] = {
    "Resume for, while, or until loops.\n"
    "    \n"
    "    Resumes the next iteration of the enclosing FOR, WHILE or UNTIL loop.\n"
    "    If N is specified, resumes the Nth enclosing loop.\n"
    "    \n"
    "    Exit Status:\n"
    "    The exit status is 0 unless N is not greater than or equal to 1.",
    nullptr};

// Belongs to the : row. The true row runs the same colon_builtin but has true_doc and lacks
// BI_SPECIAL, so find_special_builtin finds : and not true. A change to colon_builtin reaches both
// commands, and both texts have to stay correct for it.
const char *colon_doc[] = {"Null command.\n"
                           "    \n"
                           "    No effect; the command does nothing.\n"
                           "    \n"
                           "    Exit Status:\n"
                           "    Always succeeds.",
                           nullptr};

// Adjacent string literals join into one string, so this array has two elements: the whole text
// and the null that ends it. A loop over a long_doc, like the one in install_loaded_builtin, stops
// only at that null, so such an array must not go without it.
const char *true_doc[] = {"Return a successful result.\n"
                          "    \n"
                          "    Exit Status:\n"
                          "    Always succeeds.",
                          nullptr};

// While true borrows colon_builtin, the false row needs a function of its own, because its status
// has to differ.
const char *false_doc[] = {"Return an unsuccessful result.\n"
                           "    \n"
                           "    Exit Status:\n"
                           "    Always fails.",
                           nullptr};

// The percent signs are plain text. Code that prints this has to pass it as data, for instance as
// the argument of a %s. Used as a format string, its %b, %q and %n would be read as conversions,
// and %n would write through an argument that was not given.
const char *printf_doc[] = {
    "Formats and prints ARGUMENTS under control of the FORMAT.\n"
    "    \n"
    "    FORMAT is a character string holding plain characters, which are copied\n"
    "    to the standard output, character escape sequences, which are converted\n"
    "    and copied, and format specifications, each of which prints the next\n"
    "    argument.  Besides the specifications of printf(1), printf knows:\n"
    "    \n"
    "      %b\texpand backslash escape sequences in the corresponding argument\n"
    "      %q\tquote the argument in a way that can be reused as shell input\n"
    "      %n\tstore the number of characters printed so far in the variable\n"
    "    \t\tnamed by the argument\n"
    "      %(fmt)T\toutput the date-time string resulting from using FMT as a\n"
    "    \t        format string for strftime(3)\n"
    "    \n"
    "    The format is re-used as necessary to consume all of the arguments.  If\n"
    "    there are fewer arguments than the format requires, extra format\n"
    "    specifications behave as if a zero value or null string, as appropriate,\n"
    "    had been supplied.  A numeric argument may be a quote followed by a\n"
    "    character, which stands for the character's code.\n"
    "    \n"
    "    Options:\n"
    "      -v var\tassign the output to shell variable VAR rather than\n"
    "    \t\tdisplay it on the standard output\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid option or format is given, a numeric\n"
    "    argument is not a valid number, or a write error occurs.",
    nullptr};

const char *echo_doc[] = {
    "Write arguments to the standard output.\n"
    "    \n"
    "    Display the ARGs, separated by a single space character and followed by a\n"
    "    newline, on the standard output.\n"
    "    \n"
    "    Options:\n"
    "      -n\tdo not append a newline\n"
    "      -e\tenable interpretation of the following backslash escapes\n"
    "      -E\texplicitly suppress interpretation of backslash escapes\n"
    "    \n"
    "    `echo' interprets the following backslash-escaped characters:\n"
    "      \\a\talert (bell)\n"
    "      \\b\tbackspace\n"
    "      \\c\tsuppress further output\n"
    "      \\e\tescape character\n"
    "      \\E\tescape character\n"
    "      \\f\tform feed\n"
    "      \\n\tnew line\n"
    "      \\r\tcarriage return\n"
    "      \\t\thorizontal tab\n"
    "      \\v\tvertical tab\n"
    "      \\\\\tbackslash\n"
    "      \\0nnn\tthe character whose ASCII code is NNN (octal).  NNN can be\n"
    "    \t\t0 to 3 octal digits\n"
    "      \\xHH\tthe eight-bit character whose value is HH (hexadecimal).  HH\n"
    "    \t\tcan be one or two hex digits\n"
    "      \\uHHHH\tthe Unicode character whose value is the hexadecimal value HHHH.\n"
    "    \t\tHHHH can be one to four hex digits.\n"
    "      \\UHHHHHHHH the Unicode character whose value is the hexadecimal value\n"
    "    \t\tHHHHHHHH. HHHHHHHH can be one to eight hex digits.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless a write error occurs.",
    nullptr};

// By this text a plain return passes on the last status: a function that runs false and then
// return ends with 1, while return 0 in the same place ends with 0.
const char *return_doc[] = {
    "Return from a shell function.\n"
    "    \n"
    "    Causes a function or sourced script to exit with the return value\n"
    "    specified by N.  If N is omitted, the return status is that of the\n"
    "    last command executed within the function or script.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns N, or failure if the shell is not executing a function or script.",
    nullptr};

// The joined string is parsed afresh, so a word that was quoted is expanded in this second pass:
// eval echo '$HOME' receives echo $HOME as its input and prints the directory.
const char *eval_doc[] = {
    "Execute arguments as a shell command.\n"
    "    \n"
    "    Combine ARGs into a single string, use the result as input to the shell,\n"
    "    and execute the resulting commands.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns exit status of command or success if command is null.",
    nullptr};

const char *exit_doc[] = {
    "Exit the shell.\n"
    "    \n"
    "    Exits the shell with a status of N.  If N is omitted, the exit status\n"
    "    is that of the last command executed.",
    nullptr};

// Apart from the login-shell condition, logout differs from exit in its row: it has its own
// function and no BI_SPECIAL, so find_special_builtin gives null for logout and exit_builtin for
// exit.
const char *logout_doc[] = {
    "Exit a login shell.\n"
    "    \n"
    "    Exits a login shell with exit status N.  Returns an error if not executed\n"
    "    in a login shell.",
    nullptr};

// Both the . row and the source row point at this one array, each with source_builtin, BI_SPECIAL
// and a usage line of its own, so an edit here changes the help of both. The rows remain separate
// records: with BI_ENABLED cleared in one, the lookups still find the other.
const char *source_doc[] = {
    "Execute commands from a file in the current shell.\n"
    "    \n"
    "    Read and execute commands from FILENAME in the current shell.  The\n"
    "    entries in $PATH are used to find the directory containing FILENAME.\n"
    "    If any ARGUMENTS are supplied, they become the positional parameters\n"
    "    when FILENAME is executed.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed in FILENAME; fails if\n"
    "    FILENAME cannot be read.",
    nullptr};

// The alias prefix of the printed lines comes from the reusable flag in alias_builtin, which is
// true outside POSIX mode or when -p is given. In POSIX mode without -p the lines read
// name='value'.
const char *alias_doc[] = {
    "Define or show aliases.\n"
    "    \n"
    "    With no NAME, every alias is printed as an `alias NAME=VALUE' line that\n"
    "    reads back as input.  NAME=VALUE defines NAME as an alias for VALUE; a\n"
    "    NAME alone prints that alias.\n"
    "    \n"
    "    Options:\n"
    "      -p\tprint every alias in the reusable form first\n"
    "    \n"
    "    Exit Status:\n"
    "    Succeeds unless a NAME has no alias or an alias name is not valid.",
    nullptr};

// In unalias_builtin, -a takes precedence: it removes the aliases and returns success without
// looking at the NAMEs. A call with neither -a nor a NAME prints the usage and returns
// STATUS_USAGE, which this text leaves to the usage line.
const char *unalias_doc[] = {"Remove aliases.\n"
                             "    \n"
                             "    Each NAME stops being an alias.\n"
                             "    \n"
                             "    Options:\n"
                             "      -a\tremove every alias\n"
                             "    \n"
                             "    Exit Status:\n"
                             "    Succeeds unless a NAME is not an alias.",
                             nullptr};

// builtin_builtin looks the name up with find_shell_builtin and calls the function it gets with
// the rest of the list, so builtin echo a hands echo_builtin the argument a. That lookup refuses
// disabled rows and rows without a function, so builtin if fails, and so does a builtin that has
// been disabled. Without a name the status is success.
const char *builtin_doc[] = {
    "Run a shell builtin.\n"
    "    \n"
    "    Runs SHELL-BUILTIN with the ARGs, skipping any function of the same name,\n"
    "    so that a function can wrap the builtin it replaces.\n"
    "    \n"
    "    Exit Status:\n"
    "    The status of SHELL-BUILTIN, or failure when it is not a shell builtin.",
    nullptr};

// Frames count outwards from 0: when f has called g and g is running, caller 0 reports the call of
// g and caller 1 the call of f.
const char *caller_doc[] = {
    "Show a frame of the function-call stack.\n"
    "    \n"
    "    Without EXPR, prints the line and the file of the current call.  With\n"
    "    EXPR, prints the line, the function and the file of the call EXPR frames\n"
    "    up from the current one (0 is the current frame), for stack traces.\n"
    "    \n"
    "    Exit Status:\n"
    "    Succeeds unless no function is running or EXPR is beyond the call stack.",
    nullptr};

// An empty CDPATH entry is the working directory, so with CDPATH=:/srv the command cd src tries
// src here before /srv/src. The usage line nests -e inside -P because it has an effect only
// together with it.
const char *cd_doc[] = {
    "Change the working directory.\n"
    "    \n"
    "    Makes DIR the working directory; without DIR, the value of HOME.  A\n"
    "    relative DIR is looked for in each directory of the colon-separated list\n"
    "    CDPATH (an empty entry is the working directory); a directory found there\n"
    "    is printed.  `cd -' goes to OLDPWD and prints it.  With shopt cdable_vars,\n"
    "    a DIR that is no directory may name a variable holding one.\n"
    "    \n"
    "    Options:\n"
    "      -L\tlogical: keep symbolic links, remove `..' by the text (default)\n"
    "      -P\tphysical: resolve symbolic links before `..'\n"
    "      -e\twith -P, fail when the new directory cannot be named\n"
    "      -@\tenter the extended-attribute directory of a file where the\n"
    "    \t\tsystem has them\n"
    "    \n"
    "    Exit Status:\n"
    "    Succeeds when the directory was changed and PWD and OLDPWD were set.",
    nullptr};

// If /tmp/l is a symbolic link to /usr/lib, the only link on either path, then after cd /tmp/l a
// plain pwd prints /tmp/l and pwd -P prints /usr/lib.
const char *pwd_doc[] = {
    "Print the working directory.\n"
    "    \n"
    "    Options:\n"
    "      -L\tthe logical directory, as cd reached it (default)\n"
    "      -P\tthe physical directory, with symbolic links resolved\n"
    "    \n"
    "    Exit Status:\n"
    "    Succeeds unless an option is invalid or the directory cannot be read.",
    nullptr};

// Only functions are skipped, and programs stay in reach, which is the difference from builtin:
// command ls runs the program, while builtin ls fails because the table has no row of that name.
const char *command_doc[] = {
    "Run a command without function lookup, or describe commands.\n"
    "    \n"
    "    Runs COMMAND with ARGs as a builtin or program even when a function of\n"
    "    that name exists.\n"
    "    \n"
    "    Options:\n"
    "      -p\tsearch the standard path that finds every standard utility\n"
    "      -v\tprint the word or path each COMMAND stands for\n"
    "      -V\tprint a sentence describing each COMMAND\n"
    "    \n"
    "    Exit Status:\n"
    "    The status of COMMAND; with -v or -V, failure when no COMMAND was found.",
    nullptr};

// Two uses share this text. With COMMAND the shell's own process is replaced, so on success the
// rest of a script does not run. Without one, exec 3>log leaves descriptor 3 open for the commands
// that follow.
const char *exec_doc[] = {
    "Replace the shell by a program.\n"
    "    \n"
    "    Runs COMMAND in place of the shell, with ARGUMENTS.  Without COMMAND, the\n"
    "    redirections stay in force in the shell.  When COMMAND cannot be run, a\n"
    "    non-interactive shell exits unless shopt execfail is set.\n"
    "    \n"
    "    Options:\n"
    "      -a name\tgive COMMAND the zeroth argument NAME\n"
    "      -c\trun COMMAND with an empty environment\n"
    "      -l\tput a dash in front of the zeroth argument\n"
    "    \n"
    "    Exit Status:\n"
    "    Succeeds unless COMMAND cannot be found or run, or a redirection fails.",
    nullptr};

const char *hash_doc[] = {
    "Remember or show where commands are.\n"
    "    \n"
    "    Each NAME is looked up along PATH and its location remembered.  Without\n"
    "    NAME, the remembered locations are listed with their use counts.\n"
    "    \n"
    "    Options:\n"
    "      -d\tforget each NAME\n"
    "      -l\tlist as commands that read back as input\n"
    "      -p pathname\tremember PATHNAME as the location of each NAME\n"
    "      -r\tforget every location\n"
    "      -t\tprint the location of each NAME, after the NAME when there are\n"
    "    \t\tseveral\n"
    "    \n"
    "    Exit Status:\n"
    "    Succeeds unless a NAME is not found or an option is invalid.",
    nullptr};

// The status is the reverse of the value: let x=5 returns 0 and let x=0 returns 1, though both
// assign. The last ARG decides, so let x=0 y=1 returns 0. A script under set -e can therefore stop
// at let x=0.
const char *let_doc[] = {
    "Evaluate arithmetic expressions.\n"
    "    \n"
    "    Each ARG is evaluated as an arithmetic expression on 64-bit integers, with\n"
    "    the operators and precedence of C; shell variables may be operands.\n"
    "    \n"
    "    Exit Status:\n"
    "    1 when the last ARG evaluates to 0 or an ARG is invalid, 0 otherwise.",
    nullptr};

// With the parameters a b c, shift 2 leaves c as $1 and $# at 1. shift 3 leaves none and still
// succeeds, while shift 4 fails because N is more than $#.
const char *shift_doc[] = {
    "Shift the positional parameters.\n"
    "    \n"
    "    Drops the first N positional parameters ($N+1 becomes $1); N is 1 when\n"
    "    not given.\n"
    "    \n"
    "    Exit Status:\n"
    "    Succeeds unless N is negative or more than $#.",
    nullptr};

// -a and -o appear here twice, and the number of arguments tells the uses apart: with two, -a f
// asks whether the file f exists, and with three, x -a y joins two expressions. The [ row runs the
// same test_builtin, and conditional_doc sends its readers to these primaries, so a change to the
// operators concerns those texts as well.
const char *test_doc[] = {
    "Evaluate a conditional expression.\n"
    "    \n"
    "    The status is 0 when EXPR is true and 1 when it is false; how EXPR is\n"
    "    read depends on the number of arguments.\n"
    "    \n"
    "    Files:  -a -e exists, -b block device, -c character device, -d directory,\n"
    "            -f regular file, -g set-group-id, -h -L symbolic link, -k sticky,\n"
    "            -p named pipe, -r -w -x readable, writable, executable by you,\n"
    "            -s not empty, -S socket, -t FD a terminal, -u set-user-id,\n"
    "            -O -G owned by your user or group, -N modified since last read;\n"
    "            F1 -nt F2 newer, F1 -ot F2 older, F1 -ef F2 the same file.\n"
    "    Strings: -z empty, -n or STRING alone not empty, S1 = S2 and S1 != S2\n"
    "            equal or not, S1 < S2 and S1 > S2 sort before or after.\n"
    "    Numbers: N1 -eq -ne -lt -le -gt -ge N2 compare integers.\n"
    "    Other:  -o OPTION set -o option on, -v VAR variable set, -R VAR name\n"
    "            reference; ! EXPR, EXPR1 -a EXPR2, EXPR1 -o EXPR2, ( EXPR ).\n"
    "    \n"
    "    Exit Status:\n"
    "    0 for true, 1 for false, 2 for an invalid expression.",
    nullptr};

// The [ and test rows hold the same function, so code that has only the pointer a lookup returned
// cannot tell the two apart. The row the lookup leaves in current_builtin can, by its name.
const char *bracket_doc[] = {
    "Evaluate a conditional expression.\n"
    "    \n"
    "    The same as the test builtin, except that the last argument must be `]'.",
    nullptr};

// times and time are different kinds of row: times has a function and BI_SPECIAL and can be looked
// up and called, while time has a null function and serves as a help topic for the keyword.
const char *times_doc[] = {
    "Show process times.\n"
    "    \n"
    "    Prints the user and system times used by the shell and then those used\n"
    "    by the children it has waited for.\n"
    "    \n"
    "    Exit Status:\n"
    "    Always succeeds.",
    nullptr};

// -x is a form of its own, shown after the word or in the usage line: jobs -x kill %1 runs kill
// with the process group number of job 1 in place of %1.
const char *jobs_doc[] = {
    "Display status of jobs.\n"
    "    \n"
    "    Lists the active jobs, or those that JOBSPEC names.\n"
    "    \n"
    "    Options:\n"
    "      -l\tlist process IDs as well\n"
    "      -n\tlist only the jobs that changed since the last report\n"
    "      -p\tlist only the process IDs\n"
    "      -r\tlist only running jobs\n"
    "      -s\tlist only stopped jobs\n"
    "    \n"
    "    With -x, COMMAND is run after each job specification among ARGS has been\n"
    "    replaced by the process group of that job.\n"
    "    \n"
    "    Exit Status:\n"
    "    Success unless an option is invalid or a job is not found; with -x, the\n"
    "    status of COMMAND.",
    nullptr};

const char *disown_doc[] = {
    "Remove jobs from the shell.\n"
    "    \n"
    "    Removes each JOBSPEC from the job table; without one, the current job.\n"
    "    \n"
    "    Options:\n"
    "      -a\tall jobs when no JOBSPEC is given\n"
    "      -h\tkeep the jobs, but spare them the SIGHUP the shell sends its jobs\n"
    "      -r\tonly running jobs\n"
    "    \n"
    "    Exit Status:\n"
    "    Success unless an option or a JOBSPEC is invalid.",
    nullptr};

const char *fg_doc[] = {
    "Move job to the foreground.\n"
    "    \n"
    "    Makes JOB_SPEC, or the current job, the foreground job and waits for it.\n"
    "    \n"
    "    Exit Status:\n"
    "    The status of the job, or failure when an error occurs.",
    nullptr};

// The usage lines show how bg differs from fg: bg takes several job_specs and fg one, as only one
// job can be in the foreground of the terminal at a time.
const char *bg_doc[] = {
    "Move jobs to the background.\n"
    "    \n"
    "    Continues each JOB_SPEC, or the current job, in the background, as if it\n"
    "    had been started with `&'.\n"
    "    \n"
    "    Exit Status:\n"
    "    Success unless job control is off or an error occurs.",
    nullptr};

const char *suspend_doc[] = {
    "Suspend shell execution.\n"
    "    \n"
    "    Stops this shell until it receives SIGCONT. A login shell is not\n"
    "    suspended unless -f forces it.\n"
    "    \n"
    "    Exit Status:\n"
    "    Success unless job control is off or an error occurs.",
    nullptr};

// -l translates both ways: kill -l 15 prints TERM and kill -l TERM prints 15. The usage line also
// allows the signal as the option itself, -sigspec, as in kill -TERM.
const char *kill_doc[] = {
    "Send a signal to a job.\n"
    "    \n"
    "    Sends the processes or jobs named by PID or JOBSPEC the signal SIGSPEC or\n"
    "    SIGNUM; without one, SIGTERM.\n"
    "    \n"
    "    Options:\n"
    "      -s sig\tSIG is a signal name\n"
    "      -n sig\tSIG is a signal number\n"
    "      -l\tlist the signal names; with arguments, the names of the numbers\n"
    "    \t\tgiven or the numbers of the names given\n"
    "    \n"
    "    Exit Status:\n"
    "    Success unless an option is invalid or no signal could be sent.",
    nullptr};

// A wait broken off by a trapped SIGTERM, number 15, returns 128 + 15 = 143. The 127 for an ID
// that is not a child looks the same to a script as a child that itself exited with 127.
const char *wait_doc[] = {
    "Wait for job completion and return exit status.\n"
    "    \n"
    "    Waits for each process ID or job specification ID and returns the status\n"
    "    of the last one; without IDs, for every running child, and returns 0.\n"
    "    With -n, waits for the next job to end and returns its status.\n"
    "    \n"
    "    Exit Status:\n"
    "    The status of the last ID; 127 when it is not a child of this shell, or\n"
    "    128 plus the signal when a trapped signal interrupts the wait.",
    nullptr};

// -p and -P differ for a name that is not run as a file: for the builtin echo, -p prints nothing,
// while -P still prints the path of the echo program when PATH has one.
const char *type_doc[] = {
    "Describe how names are run as commands.\n"
    "    \n"
    "    For each NAME, says whether it is an alias, a reserved word, a function,\n"
    "    a builtin or a file, and which.\n"
    "    \n"
    "    Options:\n"
    "      -a\tshow every match, with every executable along PATH\n"
    "      -f\tskip functions\n"
    "      -P\tsearch PATH for each NAME whatever else it is and print the path\n"
    "      -p\tprint the path of NAME when it is a file, else nothing\n"
    "      -t\tprint one word: alias, keyword, function, builtin or file\n"
    "    \n"
    "    Exit Status:\n"
    "    Succeeds when every NAME is found.",
    nullptr};

// Both the declare and the typeset rows run declare_builtin, and this is the text that describes
// the options for the two. As an example of the integer attribute, after declare -i n the
// assignment n=2+3 stores 5; without it, the string 2+3.
const char *declare_doc[] = {
    "Set variable values and attributes.\n"
    "    \n"
    "    Declare variables and give them attributes.  If no NAMEs are given,\n"
    "    display the attributes and values of all variables.\n"
    "    \n"
    "    Options:\n"
    "      -f\trestrict action or display to function names and definitions\n"
    "      -F\trestrict display to function names only (plus line number and\n"
    "    \t\tsource file when debugging)\n"
    "      -g\tcreate global variables when used in a shell function; otherwise\n"
    "    \t\tignored\n"
    "      -p\tdisplay the attributes and value of each NAME\n"
    "    \n"
    "    Options which set attributes:\n"
    "      -a\tto make NAMEs indexed arrays (if supported)\n"
    "      -A\tto make NAMEs associative arrays (if supported)\n"
    "      -i\tto make NAMEs have the `integer' attribute\n"
    "      -l\tto convert the value of each NAME to lower case on assignment\n"
    "      -n\tmake NAME a reference to the variable named by its value\n"
    "      -r\tto make NAMEs readonly\n"
    "      -t\tto make NAMEs have the `trace' attribute\n"
    "      -u\tto convert the value of each NAME to upper case on assignment\n"
    "      -x\tto make NAMEs export\n"
    "    \n"
    "    Using `+' instead of `-' turns off the given attribute.\n"
    "    \n"
    "    Variables with the integer attribute have arithmetic evaluation (see\n"
    "    the `let' command) performed when the variable is assigned a value.\n"
    "    \n"
    "    When used in a function, `declare' makes NAMEs local, as with the `local'\n"
    "    command.  The `-g' option suppresses this behavior.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid option is supplied or a variable\n"
    "    assignment error occurs.",
    nullptr};

// Names declare instead of repeating its text, so the options are described in one place. The row
// still needs an array of its own, since it would otherwise show declare's help without saying
// that the two are synonyms.
const char *typeset_doc[] = {"Set variable values and attributes.\n"
                             "    \n"
                             "    A synonym for `declare'.  See `help declare'.",
                             nullptr};

// Being visible to children means that scope follows the calls: if f makes x local and calls g,
// then g sees f's x and not the global one.
const char *local_doc[] = {
    "Define local variables.\n"
    "    \n"
    "    Create a local variable called NAME, and give it VALUE.  OPTION can\n"
    "    be any option accepted by `declare'.\n"
    "    \n"
    "    Local variables can only be used within a function; they are visible\n"
    "    only to the function where they are defined and its children.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid option is supplied, a variable\n"
    "    assignment error occurs, or the shell is not executing a function.",
    nullptr};

// With OPTSTRING a:b and the parameters -a x -b, the first call sets name to a, OPTARG to x and
// OPTIND to 3, the second sets name to b and OPTIND to 4, and the third fails, which ends a while
// loop. With :a:b and a lone -a, name becomes : and OPTARG a, in place of the ? and the message.
const char *getopts_doc[] = {
    "Parse option arguments.\n"
    "    \n"
    "    Getopts is used by shell procedures to parse positional parameters\n"
    "    as options.\n"
    "    \n"
    "    OPTSTRING contains the option letters to be recognized; if a letter\n"
    "    is followed by a colon, the option is expected to have an argument,\n"
    "    which should be separated from it by white space.\n"
    "    \n"
    "    Each time it is invoked, getopts will place the next option in the\n"
    "    shell variable $name, initializing name if it does not exist, and\n"
    "    the index of the next argument to be processed into the shell\n"
    "    variable OPTIND.  OPTIND is initialized to 1 each time the shell or\n"
    "    a shell script is invoked.  When an option requires an argument,\n"
    "    getopts places that argument into the shell variable OPTARG.\n"
    "    \n"
    "    getopts reports errors in one of two ways.  If the first character\n"
    "    of OPTSTRING is a colon, getopts uses silent error reporting.  In\n"
    "    this mode, no error messages are printed.  If an invalid option is\n"
    "    seen, getopts places the option character found into OPTARG.  If a\n"
    "    required argument is not found, getopts places a ':' into NAME and\n"
    "    sets OPTARG to the option character found.  If getopts is not in\n"
    "    silent mode, and an invalid option is seen, getopts places '?' into\n"
    "    NAME and unsets OPTARG.  If a required argument is not found, a '?'\n"
    "    is placed in NAME, OPTARG is unset, and a diagnostic message is\n"
    "    printed.\n"
    "    \n"
    "    If the shell variable OPTERR has the value 0, getopts disables the\n"
    "    printing of error messages, even if the first character of\n"
    "    OPTSTRING is not a colon.  OPTERR has the value 1 by default.\n"
    "    \n"
    "    Getopts normally parses the positional parameters ($0 - $9), but if\n"
    "    more arguments are given, they are parsed instead.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success if an option is found; fails if the end of options is\n"
    "    encountered or an error occurs.",
    nullptr};

// set without arguments prints the variables, while set -- without more unsets the positional
// parameters. A script that sets the parameters from a list that may be empty therefore needs the
// --: with an empty list, set $list prints variables and set -- $list leaves no parameters.
const char *set_doc[] = {
    "Set or unset values of shell options and positional parameters.\n"
    "    \n"
    "    Change the value of shell attributes and positional parameters, or\n"
    "    display the names and values of shell variables.\n"
    "    \n"
    "    Options:\n"
    "      -a  Mark variables which are modified or created for export.\n"
    "      -b  Notify of job termination immediately.\n"
    "      -e  Exit immediately if a command exits with a non-zero status.\n"
    "      -f  Disable file name generation (globbing).\n"
    "      -h  Remember the location of commands as they are looked up.\n"
    "      -k  All assignment arguments are placed in the environment for a\n"
    "          command, not just those that precede the command name.\n"
    "      -m  Job control is enabled.\n"
    "      -n  Read commands but do not execute them.\n"
    "      -o option-name\n"
    "          Set the variable corresponding to option-name; without a name,\n"
    "          list the options and their values.\n"
    "      -p  Turned on whenever the real and effective user ids do not match.\n"
    "      -t  Exit after reading and executing one command.\n"
    "      -u  Treat unset variables as an error when substituting.\n"
    "      -v  Print shell input lines as they are read.\n"
    "      -x  Print commands and their arguments as they are executed.\n"
    "      -B  the shell will perform brace expansion\n"
    "      -C  If set, disallow existing regular files to be overwritten\n"
    "          by redirection of output.\n"
    "      -E  If set, the ERR trap is inherited by shell functions.\n"
    "      -H  Enable ! style history substitution.\n"
    "      -P  If set, do not resolve symbolic links when executing commands\n"
    "          such as cd which change the current directory.\n"
    "      -T  If set, the DEBUG and RETURN traps are inherited by shell functions.\n"
    "      --  Assign any remaining arguments to the positional parameters.\n"
    "          If there are no remaining arguments, the positional parameters\n"
    "          are unset.\n"
    "      -   Assign any remaining arguments to the positional parameters.\n"
    "          The -x and -v options are turned off.\n"
    "    \n"
    "    Using + rather than - causes these flags to be turned off.  The\n"
    "    flags can also be used upon invocation of the shell.  The current\n"
    "    set of flags may be found in $-.  The remaining n ARGs are positional\n"
    "    parameters and are assigned, in order, to $1, $2, .. $n.  If no\n"
    "    ARGs are given, all shell variables are printed.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid option is given.",
    nullptr};

// -n matters for references: after declare -n r=v, unset r removes v, while unset -n r removes r
// and leaves v alone.
const char *unset_doc[] = {
    "Unset values and attributes of shell variables and functions.\n"
    "    \n"
    "    For each NAME, remove the corresponding variable or function.\n"
    "    \n"
    "    Options:\n"
    "      -f\ttreat each NAME as a shell function\n"
    "      -v\ttreat each NAME as a shell variable\n"
    "      -n\ttreat each NAME as a name reference and unset the variable itself\n"
    "    \t\trather than the variable it references\n"
    "    \n"
    "    Without options, unset first tries to unset a variable, and if that fails,\n"
    "    tries to unset a function.\n"
    "    \n"
    "    Some variables cannot be unset; also see `readonly'.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid option is given or a NAME is read-only.",
    nullptr};

// Six rows carry BI_ASSIGNMENT: alias, declare, export, local, readonly and typeset. They are also
// the rows whose usage line offers name[=value]. Of the six, export and readonly have BI_SPECIAL
// as well.
const char *export_doc[] = {
    "Set export attribute for shell variables.\n"
    "    \n"
    "    Marks each NAME for automatic export to the environment of subsequently\n"
    "    executed commands.  If VALUE is supplied, assign VALUE before exporting.\n"
    "    \n"
    "    Options:\n"
    "      -f\trefer to shell functions\n"
    "      -n\tremove the export property from each NAME\n"
    "      -p\tdisplay a list of all exported variables and functions\n"
    "    \n"
    "    An argument of `--' disables further option processing.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid option is given or NAME is invalid.",
    nullptr};

// The order of the two steps matters: the value is assigned before the mark is set, because once
// NAME is read-only the assignment would itself be refused.
const char *readonly_doc[] = {
    "Mark shell variables as unchangeable.\n"
    "    \n"
    "    Mark each NAME as read-only; the values of these NAMEs may not be\n"
    "    changed by subsequent assignment.  If VALUE is supplied, assign VALUE\n"
    "    before marking as read-only.\n"
    "    \n"
    "    Options:\n"
    "      -a\trefer to indexed array variables\n"
    "      -A\trefer to associative array variables\n"
    "      -f\trefer to shell functions\n"
    "      -p\tdisplay a list of all readonly variables or functions\n"
    "    \n"
    "    An argument of `--' disables further option processing.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid option is given or NAME is invalid.",
    nullptr};

// The status makes the command usable as a test: shopt -q with one OPTNAME prints nothing and
// returns 0 when that option is on and a failure when it is off.
const char *shopt_doc[] = {
    "Set and unset shell options.\n"
    "    \n"
    "    Change the setting of each shell option OPTNAME.  Without any option\n"
    "    arguments, list all shell options with an indication of whether or not each\n"
    "    is set.\n"
    "    \n"
    "    Options:\n"
    "      -o\trestrict OPTNAMEs to those defined for use with `set -o'\n"
    "      -p\tprint each shell option with an indication of its status\n"
    "      -q\tsuppress output\n"
    "      -s\tenable (set) each OPTNAME\n"
    "      -u\tdisable (unset) each OPTNAME\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success if OPTNAME is enabled; fails if an invalid option is\n"
    "    given or OPTNAME is disabled.",
    nullptr};

// An exact match shuts out the longer names: help read shows read alone, though readarray begins
// with it too. No row is named re, so help re falls back to the names beginning with it: read,
// readarray, readonly and return.
const char *help_doc[] = {
    "Display information about builtin commands.\n"
    "    \n"
    "    Shows short summaries of the builtin commands.  With PATTERN, shows the\n"
    "    full help of every command and topic whose name matches PATTERN, or,\n"
    "    when no name matches, whose name begins with PATTERN.\n"
    "    \n"
    "    Options:\n"
    "      -d\tshow a one-line description of each topic\n"
    "      -m\tshow the help in the layout of a manual page\n"
    "      -s\tshow only the usage synopsis of each topic\n"
    "    \n"
    "    Arguments:\n"
    "      PATTERN\tPattern naming help topics\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless PATTERN matches nothing or an invalid option is\n"
    "    given.",
    nullptr};

// To the lookups a disabled builtin is a row without BI_ENABLED: find_shell_builtin misses it,
// while builtin_address, which passes disabled_ok, still returns it. The row stays in the index
// throughout. Loading and deleting go further and change the index itself, through
// install_loaded_builtin and delete_builtin.
const char *enable_doc[] = {
    "Enable and disable shell builtins.\n"
    "    \n"
    "    Enables and disables builtin shell commands.  A disabled builtin is not\n"
    "    found when a command is looked up, so a disk command of the same name\n"
    "    runs in its place.  Without NAMEs, or with -p, lists the builtins.\n"
    "    \n"
    "    Options:\n"
    "      -a\tlist every builtin, showing whether it is enabled\n"
    "      -n\tdisable each NAME, or list the disabled builtins\n"
    "      -p\tlist the builtins in a form that can be reused as input\n"
    "      -s\tlist only the POSIX special builtins\n"
    "    \n"
    "    Options for loading builtins:\n"
    "      -f\tload builtin NAME from the shared object FILENAME\n"
    "      -d\tdelete a builtin that was loaded with -f\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless NAME is not a shell builtin or an error occurs.",
    nullptr};

// The unit depends on the mode: ulimit -f 2048 allows files of 2048 * 1024 bytes, 2 MiB, and in
// POSIX mode 2048 * 512 bytes, 1 MiB. Without -S or -H the hard limit goes down too, and an
// unprivileged process cannot raise that again.
const char *ulimit_doc[] = {
    "Modify shell resource limits.\n"
    "    \n"
    "    Shows or sets the limits on the resources available to the shell and to\n"
    "    the processes it starts.\n"
    "    \n"
    "    Options:\n"
    "      -S\tuse the soft resource limit\n"
    "      -H\tuse the hard resource limit\n"
    "      -a\tshow all current limits\n"
    "      -c\tthe maximum size of core files created\n"
    "      -d\tthe maximum size of a process's data segment\n"
    "      -f\tthe maximum size of files written by the shell and its children\n"
    "      -n\tthe maximum number of open file descriptors\n"
    "      -p\tthe pipe buffer size\n"
    "      -s\tthe maximum stack size\n"
    "      -t\tthe maximum amount of cpu time in seconds\n"
    "      -u\tthe maximum number of user processes\n"
    "      -v\tthe size of virtual memory\n"
    "    \n"
    "    Without -S or -H, setting a limit sets both the soft and the hard limit,\n"
    "    and showing a limit shows the soft one.\n"
    "    \n"
    "    LIMIT is a number in the unit of the resource, or one of `soft', `hard'\n"
    "    and `unlimited', the current soft limit, the current hard limit and no\n"
    "    limit.  Without LIMIT, the current value is shown; without an option,\n"
    "    -f is assumed.\n"
    "    \n"
    "    Sizes are in 1024-byte blocks, except -p, in 512-byte blocks, -t, in\n"
    "    seconds, and -n and -u, which are counts.  In POSIX mode, -c and -f\n"
    "    count 512-byte blocks.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid option is given or an error occurs.",
    nullptr};

// The octal form names the permissions taken away and the symbolic form those kept: umask 022 and
// umask u=rwx,g=rx,o=rx set the same mask, under which a file created with mode 666 gets 644.
const char *umask_doc[] = {
    "Display or set file mode mask.\n"
    "    \n"
    "    Sets the file-creation mask of the shell to MODE.  Without MODE, shows\n"
    "    the current mask.\n"
    "    \n"
    "    MODE is an octal number when it begins with a digit; otherwise it is a\n"
    "    symbolic mode like the one chmod(1) accepts, which says the permissions\n"
    "    that new files keep.\n"
    "    \n"
    "    Options:\n"
    "      -p\tshow the mask in a form that can be reused as input\n"
    "      -S\tshow the mask in symbolic form; without it, it is shown in octal\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless MODE is invalid or an invalid option is given.",
    nullptr};

// The texts from here to variable_help_doc belong to rows with a null function, kept for their
// help alone. The binary search does find such a row, but builtin_address_internal then returns
// null, so looking up for gives the same answer as an unknown word. Code that wants these texts
// has to read the rows themselves.
const char *for_doc[] = {
    "Execute commands for each member in a list.\n"
    "    \n"
    "    The `for' loop runs COMMANDS once for every word of WORDS, after the\n"
    "    words are expanded, with the variable NAME set to that word.  Without\n"
    "    `in WORDS ...;', the positional parameters are the words.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed.",
    nullptr};

// Since an omitted expression counts as 1, for ((;;)) runs until something such as break ends it.
// EXP2 is tested before the first round too, so for ((i=3; i<3; i++)) does not run COMMANDS at
// all.
const char *arith_for_doc[] = {
    "Arithmetic for loop.\n"
    "    \n"
    "    Evaluates the arithmetic expression EXP1 once, then, as long as EXP2\n"
    "    evaluates to a non-zero value, runs COMMANDS and evaluates EXP3.  An\n"
    "    omitted expression counts as 1.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed.",
    nullptr};

// With the words a b c, typing 2 sets NAME to b and REPLY to 2. Typing x sets NAME to null and
// REPLY to x, and COMMANDS still run, so they have to allow for an empty NAME.
const char *select_doc[] = {
    "Select words from a list and execute commands.\n"
    "    \n"
    "    The WORDS are expanded and printed on standard error as a numbered\n"
    "    menu; without `in WORDS', the positional parameters are the words.\n"
    "    Then the PS3 prompt is shown and a line is read from standard input.\n"
    "    A line holding the number of a word sets NAME to that word; any other\n"
    "    line sets NAME to null.  The line itself is kept in REPLY.  COMMANDS\n"
    "    run after each selection, until a break command ends the loop or the\n"
    "    input ends.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed.",
    nullptr};

// A keyword can cover the whole pipeline. A builtin would be one command inside it, and in time a
// | b it would be given only the words of the first part.
const char *time_doc[] = {
    "Report time consumed by pipeline's execution.\n"
    "    \n"
    "    Runs PIPELINE and then prints the real time it took and the user and\n"
    "    system cpu time it used.  The TIMEFORMAT variable sets the format of the\n"
    "    report.\n"
    "    \n"
    "    Options:\n"
    "      -p\tprint the times in the portable POSIX format\n"
    "    \n"
    "    Exit Status:\n"
    "    The status is that of PIPELINE.",
    nullptr};

// The first match wins: for the word ab, a clause a*) placed before *b) runs and the second does
// not, so the general patterns belong last.
const char *case_doc[] = {
    "Execute commands based on pattern matching.\n"
    "    \n"
    "    Matches WORD against each PATTERN in turn and runs the COMMANDS of the\n"
    "    first clause with a matching pattern.  `|' separates several patterns\n"
    "    of one clause.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed.",
    nullptr};

// A failed condition does not become the status of the command: if false; then x; fi returns 0,
// because no list after a then or else ran.
const char *if_doc[] = {
    "Execute commands based on conditional.\n"
    "    \n"
    "    Runs the `if COMMANDS' list; when its status is zero, the `then\n"
    "    COMMANDS' list runs.  Otherwise each `elif COMMANDS' list runs in turn,\n"
    "    and when one has status zero its `then COMMANDS' list runs and the\n"
    "    command ends.  When no list succeeded, the `else COMMANDS' list runs,\n"
    "    if there is one.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed, or zero when no\n"
    "    condition was true.",
    nullptr};

// The condition is a list and only its last command counts, so earlier commands in it may fail
// without ending the loop. The condition also runs before the first round, and COMMANDS may not
// run at all.
const char *while_doc[] = {
    "Execute commands as long as a test succeeds.\n"
    "    \n"
    "    Runs COMMANDS again and again while the last command of the `while'\n"
    "    COMMANDS has status zero.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed.",
    nullptr};

// until is while with the test turned round: until false and while true both go on until something
// else ends them.
const char *until_doc[] = {
    "Execute commands as long as a test does not succeed.\n"
    "    \n"
    "    Runs COMMANDS again and again while the last command of the `until'\n"
    "    COMMANDS has a non-zero status.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed.",
    nullptr};

// Seen from the shell, element 0 is for reading and element 1 for writing: read x <&${COPROC[0]}
// takes a line of COMMAND's output, and echo y >&${COPROC[1]} sends a line to its input.
const char *coproc_doc[] = {
    "Create a coprocess named NAME.\n"
    "    \n"
    "    Runs COMMAND asynchronously, with its standard output and standard input\n"
    "    connected by pipes to the descriptors in elements 0 and 1 of the array\n"
    "    variable NAME in the shell.  The default NAME is \"COPROC\".\n"
    "    \n"
    "    Exit Status:\n"
    "    The coproc command returns 0.",
    nullptr};

// Because the body runs in the calling shell, a cd in it, or an assignment to a variable that was
// not made local, lasts after the call.
const char *function_doc[] = {
    "Define shell function.\n"
    "    \n"
    "    Defines a shell function called NAME.  When NAME is run as a simple\n"
    "    command, COMMANDS run in the calling shell, with the arguments of the\n"
    "    call as the positional parameters, and the function name in $FUNCNAME.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless NAME is readonly.",
    nullptr};

// One redirection serves the whole list: { a; b; } > log collects the output of both commands. The
// braces are words of their own, so the first needs a blank after it and the last a semicolon or
// newline before it.
const char *grouping_braces_doc[] = {
    "Group commands as a unit.\n"
    "    \n"
    "    Runs a list of commands as a group; the redirections of the group apply\n"
    "    to all of them.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the last command executed.",
    nullptr};

// %1 acts as fg %1, and %1 & as bg %1. The row is named by the single character %, which sorts
// before the names of the other compiled-in rows and so opens the table.
const char *fg_percent_doc[] = {
    "Resume job in foreground.\n"
    "    \n"
    "    A job specification on its own resumes that job in the foreground, as\n"
    "    the argument of `fg' would.  Followed by `&', it resumes the job in the\n"
    "    background, as the argument of `bg' would.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns the status of the resumed job.",
    nullptr};

// As with let, the status is the reverse of the value: (( 5 )) returns 0 and (( 0 )) returns 1, so
// if (( n )) takes the then branch when n is not 0.
const char *arith_doc[] = {"Evaluate arithmetic expression.\n"
                           "    \n"
                           "    Evaluates EXPRESSION by the rules of arithmetic evaluation, like\n"
                           "    `let \"EXPRESSION\"'.\n"
                           "    \n"
                           "    Exit Status:\n"
                           "    Returns 1 when EXPRESSION evaluates to 0; returns 0 otherwise.",
                           nullptr};

// The skipped right side can protect a comparison: in [[ -n $x && $x -gt 3 ]] the number is not
// compared when x is empty.
const char *conditional_doc[] = {
    "Execute conditional command.\n"
    "    \n"
    "    Returns a status of 0 or 1 depending on the evaluation of the conditional\n"
    "    expression EXPRESSION.  Its primaries are those of the `test' builtin,\n"
    "    and they combine with these operators:\n"
    "    \n"
    "      ( EXPRESSION )\tthe value of EXPRESSION\n"
    "      ! EXPRESSION\t\ttrue when EXPRESSION is false\n"
    "      EXPR1 && EXPR2\ttrue when both EXPR1 and EXPR2 are true\n"
    "      EXPR1 || EXPR2\ttrue when EXPR1 or EXPR2 is true\n"
    "    \n"
    "    With `==' and `!=', the word to the right is a pattern, matched as by\n"
    "    pathname expansion.  With `=~', it is a POSIX extended regular\n"
    "    expression.\n"
    "    \n"
    "    && and || do not evaluate EXPR2 when EXPR1 alone decides the value.\n"
    "    \n"
    "    Exit Status:\n"
    "    0 or 1 depending on the value of EXPRESSION.",
    nullptr};

// A help topic and not a command: the row is called variables, has no function, and its usage line
// describes the topic. This text ends in a newline where those above do not, so printing it with
// one more newline leaves an empty line after it.
const char *variable_help_doc[] = {
    "Common shell variable names and usage.\n"
    "    \n"
    "    YOSK_VERSION\tVersion information for this shell.\n"
    "    CDPATH\tA colon-separated list of directories to search\n"
    "    \t\tfor directories given as arguments to `cd'.\n"
    "    GLOBIGNORE\tA colon-separated list of patterns naming file names\n"
    "    \t\tto leave out of pathname expansion.\n"
    "    HISTFILE\tThe file the command history is kept in.\n"
    "    HISTFILESIZE\tThe most lines the history file may hold.\n"
    "    HISTSIZE\tThe most history lines a running shell keeps.\n"
    "    HOME\tThe full path of your login directory.\n"
    "    HOSTNAME\tThe name of the current host.\n"
    "    HOSTTYPE\tThe type of CPU this shell runs on.\n"
    "    IGNOREEOF\tHow many end-of-file characters an interactive shell\n"
    "    \t\tignores before it exits.\n"
    "    MACHTYPE\tA string describing the system this shell runs on.\n"
    "    MAILCHECK\tHow often, in seconds, the shell checks for new mail.\n"
    "    MAILPATH\tA colon-separated list of files the shell checks for\n"
    "    \t\tnew mail.\n"
    "    OSTYPE\tThe kind of operating system this shell runs on.\n"
    "    PATH\tA colon-separated list of directories to search for\n"
    "    \t\tcommands.\n"
    "    PROMPT_COMMAND\tA command run before each primary prompt.\n"
    "    PS1\t\tThe primary prompt string.\n"
    "    PS2\t\tThe prompt shown when a command continues on another line.\n"
    "    PWD\t\tThe full path of the current directory.\n"
    "    SHELLOPTS\tA colon-separated list of the enabled shell options.\n"
    "    TERM\tThe name of the current terminal type.\n"
    "    TIMEFORMAT\tThe format of the report of the `time' keyword.\n"
    "    auto_resume\tWhen set, a command word alone first looks for a\n"
    "    \t\tstopped job of that name to resume.\n"
    "    histchars\tThe characters of history expansion and quick\n"
    "    \t\tsubstitution, and the history comment character.\n"
    "    HISTCONTROL\tWhich lines the history leaves out: `ignorespace',\n"
    "    \t\t`ignoredups', `ignoreboth' or `erasedups'.\n"
    "    HISTIGNORE\tA colon-separated list of patterns of lines that the\n"
    "    \t\thistory leaves out.\n",
    nullptr};

// With dirs showing a b c d, pushd +1 rotates the stack to b c d a. pushd -1 counts from the right
// with d as 0, so it brings c to the top and gives c d a b.
const char *pushd_doc[] = {
    "Add directories to stack.\n"
    "    \n"
    "    Adds a directory to the top of the directory stack, or rotates the\n"
    "    stack, making the new top of the stack the current working directory.\n"
    "    Without arguments, exchanges the top two directories.\n"
    "    \n"
    "    Options:\n"
    "      -n\tadd the directory without changing to it, so that only the\n"
    "    \t\tstack changes\n"
    "    \n"
    "    Arguments:\n"
    "      +N\tRotates the stack so that the Nth directory, counting from the\n"
    "    \t\tleft of the list shown by `dirs' from zero, is at the top.\n"
    "    \n"
    "      -N\tRotates the stack so that the Nth directory, counting from the\n"
    "    \t\tright of the list shown by `dirs' from zero, is at the top.\n"
    "    \n"
    "      dir\tAdds DIR to the top of the stack and makes it the current\n"
    "    \t\tworking directory.\n"
    "    \n"
    "    The `dirs' builtin shows the directory stack.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid argument is given or the directory\n"
    "    change fails.",
    nullptr};

// With dirs showing a b c d, popd +1 removes b and popd -1 removes c. Without arguments a goes and
// the shell changes to b.
const char *popd_doc[] = {
    "Remove directories from stack.\n"
    "    \n"
    "    Removes an entry from the directory stack.  Without arguments, removes\n"
    "    the top directory and changes to the new top directory.\n"
    "    \n"
    "    Options:\n"
    "      -n\tremove the entry without changing directory, so that only the\n"
    "    \t\tstack changes\n"
    "    \n"
    "    Arguments:\n"
    "      +N\tRemoves the Nth entry, counting from the left of the list shown\n"
    "    \t\tby `dirs' from zero.\n"
    "    \n"
    "      -N\tRemoves the Nth entry, counting from the right of the list shown\n"
    "    \t\tby `dirs' from zero.\n"
    "    \n"
    "    The `dirs' builtin shows the directory stack.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid argument is given or the directory\n"
    "    change fails.",
    nullptr};

// The numbers shown by -v are those the +N form counts by: with a b c in the stack, dirs +0 shows
// a, the current directory, and dirs -0 shows c.
const char *dirs_doc[] = {
    "Display directory stack.\n"
    "    \n"
    "    Shows the directories of the directory stack, the current directory\n"
    "    first.  `pushd' adds directories to the stack and `popd' removes them.\n"
    "    \n"
    "    Options:\n"
    "      -c\tclear the directory stack, removing every entry\n"
    "      -l\tshow directories in full, without `~' for the home directory\n"
    "      -p\tshow one entry per line\n"
    "      -v\tshow one entry per line, with its position in the stack\n"
    "    \n"
    "    Arguments:\n"
    "      +N\tShows the Nth entry, counting from the left of the list shown by\n"
    "    \t\tdirs without options, starting with zero.\n"
    "    \n"
    "      -N\tShows the Nth entry, counting from the right of the list shown by\n"
    "    \t\tdirs without options, starting with zero.\n"
    "    \n"
    "    Exit Status:\n"
    "    Returns success unless an invalid option is given or an error occurs.",
    nullptr};

// An empty ARG and a missing one are different requests: trap '' INT ignores the signal, while
// trap - INT and trap INT put it back as it was at the start. INT, SIGINT, int and 2 name the same
// signal here.
const char *trap_doc[] = {
    "Run commands when signals and shell events arrive.\n"
    "    \n"
    "    Each SIGNAL_SPEC gets ARG as its trap: a command run when the\n"
    "    signal is caught.  An empty ARG ignores the signals; an ARG of\n"
    "    `-', or a single SIGNAL_SPEC alone, puts each back as it was when the\n"
    "    shell started.  Besides the signals there are EXIT (0), run when the\n"
    "    shell leaves, DEBUG, run before each simple command, ERR, run when a\n"
    "    command fails as set -e would notice, and RETURN, run when a function\n"
    "    or a file read with . or source is done.\n"
    "    \n"
    "    Without operands the traps that are set are listed as trap commands\n"
    "    that read back as input.\n"
    "    \n"
    "    Options:\n"
    "      -l\tlist the signal names with their numbers\n"
    "      -p\tlist the traps of each SIGNAL_SPEC, or all traps\n"
    "    \n"
    "    A SIGNAL_SPEC is a signal number or name, in any case, with or without\n"
    "    the SIG prefix.\n"
    "    \n"
    "    Exit Status:\n"
    "    Succeeds unless a SIGNAL_SPEC or an option is invalid.",
    nullptr};

// With the usual IFS, the line a b c read into x and y gives x the value a and y the value b c,
// since the last NAME takes the rest unsplit.
const char *read_doc[] = {
    "Read a line of input and split it into variables.\n"
    "    \n"
    "    Reads one line from the standard input (or from descriptor FD with -u),\n"
    "    splits it into fields at the characters of IFS and assigns the fields to\n"
    "    the NAMEs in turn; the last NAME receives the rest of the line.  Without\n"
    "    NAMEs the whole line goes to REPLY.  A backslash quotes the next\n"
    "    character, and a backslash before a newline joins two lines.\n"
    "    \n"
    "    Options:\n"
    "      -a array\tstore the fields in the indexed array ARRAY from index 0\n"
    "      -d delim\tend the input at the first character of DELIM (NUL when\n"
    "    \t\tDELIM is empty) instead of at a newline\n"
    "      -e\tread with the line editor; -i text gives its initial text\n"
    "      -n nchars\tstop after NCHARS characters, or earlier at the delimiter\n"
    "      -N nchars\tstop after exactly NCHARS characters; the delimiter and\n"
    "    \t\tIFS are not used\n"
    "      -p prompt\tshow PROMPT on standard error first (terminal input only)\n"
    "      -r\ta backslash is an ordinary character\n"
    "      -s\tdo not echo what is typed on a terminal\n"
    "      -t timeout\tgive up after TIMEOUT seconds (fractions allowed; TMOUT\n"
    "    \t\tgives the default); with 0, only report whether input is\n"
    "    \t\twaiting\n"
    "      -u fd\tread from descriptor FD\n"
    "    \n"
    "    Exit Status:\n"
    "    0 when a line was read; 1 at end of file, for a bad option argument or a\n"
    "    failed assignment; more than 128 after a time-out or a signal.",
    nullptr};

// On the lines a b c d, mapfile -s 1 -n 2 -O 10 stores b at index 10 and c at 11. As -O is given,
// the array is not emptied first and its other elements stay.
const char *mapfile_doc[] = {
    "Read lines into the elements of an indexed array.\n"
    "    \n"
    "    Reads the lines of the standard input (or of descriptor FD with -u) into\n"
    "    the indexed array ARRAY, one line per element; MAPFILE when no ARRAY is\n"
    "    named.  The array is emptied first unless -O is given.\n"
    "    \n"
    "    Options:\n"
    "      -n count\tstore at most COUNT lines (0: all of them)\n"
    "      -O origin\tstore from index ORIGIN on (default 0)\n"
    "      -s count\tskip the first COUNT lines\n"
    "      -t\tremove the newline at the end of each line\n"
    "      -u fd\tread from descriptor FD\n"
    "      -C callback\trun CALLBACK every QUANTUM lines, with the index and the\n"
    "    \t\tline about to be stored as its arguments\n"
    "      -c quantum\tthe number of lines between callbacks (default 5000)\n"
    "    \n"
    "    Exit Status:\n"
    "    0, unless an option is invalid or ARRAY is readonly or not an indexed\n"
    "    array.",
    nullptr};

// The readarray row runs mapfile_builtin and its usage line offers the same options, so a change
// to that function applies under both names.
const char *readarray_doc[] = {"Read lines into the elements of an indexed array.\n"
                               "    \n"
                               "    The same command as `mapfile'.",
                               nullptr};

} // namespace

// The fields are name, function, flags, long text, usage line and shared-object handle, null in
// these rows. The rows must stay in the order of shell_builtin_compare, since the first index
// takes them over unsorted: for before for ((, then read, readarray, readonly. The binary search
// could miss a row out of place. The closing row with the null name ends the loop over the table
// and must stay last. The table is not const because install_loaded_builtin and delete_builtin
// write into rows.
shell_builtin static_shell_builtins[] = {
    {"%", nullptr, static_row, fg_percent_doc, "job_spec [&]", nullptr},
    {"(( ... ))", nullptr, static_row, arith_doc, "(( expression ))", nullptr},
    {".", source_builtin, static_row | BI_SPECIAL, source_doc, ". filename [arguments]", nullptr},
    {":", colon_builtin, static_row | BI_SPECIAL, colon_doc, ":", nullptr},
    {"[", test_builtin, static_row, bracket_doc, "[ arg... ]", nullptr},
    {"[[ ... ]]", nullptr, static_row, conditional_doc, "[[ expression ]]", nullptr},
    {"alias", alias_builtin, static_row | BI_ASSIGNMENT | BI_POSIX, alias_doc,
     "alias [-p] [name[=value] ... ]", nullptr},
    {"bg", bg_builtin, static_row | BI_POSIX, bg_doc, "bg [job_spec ...]", nullptr},
    {"break", break_builtin, static_row | BI_SPECIAL, break_doc, "break [n]", nullptr},
    {"builtin", builtin_builtin, static_row, builtin_doc, "builtin [shell-builtin [arg ...]]",
     nullptr},
    {"caller", caller_builtin, static_row, caller_doc, "caller [expr]", nullptr},
    {"case", nullptr, static_row, case_doc,
     "case WORD in [PATTERN [| PATTERN]...) COMMANDS ;;]... esac", nullptr},
    {"cd", cd_builtin, static_row | BI_POSIX, cd_doc, "cd [-L|[-P [-e]] [-@]] [dir]", nullptr},
    {"command", command_builtin, static_row | BI_POSIX, command_doc,
     "command [-pVv] command [arg ...]", nullptr},
    {"continue", continue_builtin, static_row | BI_SPECIAL, continue_doc, "continue [n]", nullptr},
    {"coproc", nullptr, static_row, coproc_doc, "coproc [NAME] command [redirections]", nullptr},
    {"declare", declare_builtin, static_row | BI_ASSIGNMENT, declare_doc,
     "declare [-aAfFgilnrtux] [-p] [name[=value] ...]", nullptr},
    {"dirs", dirs_builtin, static_row, dirs_doc, "dirs [-clpv] [+N] [-N]", nullptr},
    {"disown", disown_builtin, static_row, disown_doc, "disown [-h] [-ar] [jobspec ...]", nullptr},
    {"echo", echo_builtin, static_row, echo_doc, "echo [-neE] [arg ...]", nullptr},
    {"enable", enable_builtin, static_row, enable_doc,
     "enable [-a] [-dnps] [-f filename] [name ...]", nullptr},
    {"eval", eval_builtin, static_row | BI_SPECIAL, eval_doc, "eval [arg ...]", nullptr},
    {"exec", exec_builtin, static_row | BI_SPECIAL, exec_doc,
     "exec [-cl] [-a name] [command [arguments ...]] [redirection ...]", nullptr},
    {"exit", exit_builtin, static_row | BI_SPECIAL, exit_doc, "exit [n]", nullptr},
    {"export", export_builtin, static_row | BI_SPECIAL | BI_ASSIGNMENT, export_doc,
     "export [-fn] [name[=value] ...] or export -p", nullptr},
    {"false", false_builtin, static_row | BI_POSIX, false_doc, "false", nullptr},
    {"fg", fg_builtin, static_row | BI_POSIX, fg_doc, "fg [job_spec]", nullptr},
    {"for", nullptr, static_row, for_doc, "for NAME [in WORDS ... ] ; do COMMANDS; done", nullptr},
    {"for ((", nullptr, static_row, arith_for_doc, "for (( exp1; exp2; exp3 )); do COMMANDS; done",
     nullptr},
    {"function", nullptr, static_row, function_doc,
     "function name { COMMANDS ; } or name () { COMMANDS ; }", nullptr},
    {"getopts", getopts_builtin, static_row | BI_POSIX, getopts_doc, "getopts optstring name [arg]",
     nullptr},
    {"hash", hash_builtin, static_row, hash_doc, "hash [-lr] [-p pathname] [-dt] [name ...]",
     nullptr},
    {"help", help_builtin, static_row, help_doc, "help [-dms] [pattern ...]", nullptr},
    {"if", nullptr, static_row, if_doc,
     "if COMMANDS; then COMMANDS; [ elif COMMANDS; then COMMANDS; ]... [ else COMMANDS; ] fi",
     nullptr},
    {"jobs", jobs_builtin, static_row | BI_POSIX, jobs_doc,
     "jobs [-lnprs] [jobspec ...] or jobs -x command [args]", nullptr},
    {"kill", kill_builtin, static_row | BI_POSIX, kill_doc,
     "kill [-s sigspec | -n signum | -sigspec] pid | jobspec ... or kill -l [sigspec]", nullptr},
    {"let", let_builtin, static_row, let_doc, "let arg [arg ...]", nullptr},
    {"local", local_builtin, static_row | BI_ASSIGNMENT, local_doc,
     "local [option] name[=value] ...", nullptr},
    {"logout", logout_builtin, static_row, logout_doc, "logout [n]", nullptr},
    {"mapfile", mapfile_builtin, static_row, mapfile_doc,
     "mapfile [-n count] [-O origin] [-s count] [-t] [-u fd] [-C callback] [-c quantum] [array]",
     nullptr},
    {"popd", popd_builtin, static_row, popd_doc, "popd [-n] [+N | -N]", nullptr},
    {"printf", printf_builtin, static_row, printf_doc, "printf [-v var] format [arguments]",
     nullptr},
    {"pushd", pushd_builtin, static_row, pushd_doc, "pushd [-n] [+N | -N | dir]", nullptr},
    {"pwd", pwd_builtin, static_row | BI_POSIX, pwd_doc, "pwd [-LP]", nullptr},
    {"read", read_builtin, static_row | BI_POSIX, read_doc,
     "read [-ers] [-a array] [-d delim] [-i text] [-n nchars] [-N nchars] [-p prompt] [-t "
     "timeout] [-u fd] [name ...]",
     nullptr},
    {"readarray", mapfile_builtin, static_row, readarray_doc,
     "readarray [-n count] [-O origin] [-s count] [-t] [-u fd] [-C callback] [-c quantum] "
     "[array]",
     nullptr},
    {"readonly", readonly_builtin, static_row | BI_SPECIAL | BI_ASSIGNMENT, readonly_doc,
     "readonly [-aAf] [name[=value] ...] or readonly -p", nullptr},
    {"return", return_builtin, static_row | BI_SPECIAL, return_doc, "return [n]", nullptr},
    {"select", nullptr, static_row, select_doc, "select NAME [in WORDS ... ;] do COMMANDS; done",
     nullptr},
    {"set", set_builtin, static_row | BI_SPECIAL, set_doc,
     "set [-abefhkmnptuvxBCHP] [-o option-name] [--] [arg ...]", nullptr},
    {"shift", shift_builtin, static_row | BI_SPECIAL, shift_doc, "shift [n]", nullptr},
    {"shopt", shopt_builtin, static_row, shopt_doc, "shopt [-pqsu] [-o] [optname ...]", nullptr},
    {"source", source_builtin, static_row | BI_SPECIAL, source_doc, "source filename [arguments]",
     nullptr},
    {"suspend", suspend_builtin, static_row, suspend_doc, "suspend [-f]", nullptr},
    {"test", test_builtin, static_row, test_doc, "test [expr]", nullptr},
    {"time", nullptr, static_row, time_doc, "time [-p] pipeline", nullptr},
    {"times", times_builtin, static_row | BI_SPECIAL, times_doc, "times", nullptr},
    {"trap", trap_builtin, static_row | BI_SPECIAL, trap_doc, "trap [-lp] [[arg] signal_spec ...]",
     nullptr},
    {"true", colon_builtin, static_row | BI_POSIX, true_doc, "true", nullptr},
    {"type", type_builtin, static_row, type_doc, "type [-afptP] name [name ...]", nullptr},
    {"typeset", declare_builtin, static_row | BI_ASSIGNMENT, typeset_doc,
     "typeset [-aAfFgilrtux] [-p] name[=value] ...", nullptr},
    {"ulimit", ulimit_builtin, static_row, ulimit_doc, "ulimit [-SHabcdefilmnpqrstuvxT] [limit]",
     nullptr},
    {"umask", umask_builtin, static_row | BI_POSIX, umask_doc, "umask [-p] [-S] [mode]", nullptr},
    {"unalias", unalias_builtin, static_row | BI_POSIX, unalias_doc, "unalias [-a] name [name ...]",
     nullptr},
    {"unset", unset_builtin, static_row | BI_SPECIAL, unset_doc, "unset [-f] [-v] [-n] [name ...]",
     nullptr},
    {"until", nullptr, static_row, until_doc, "until COMMANDS; do COMMANDS; done", nullptr},
    {"variables", nullptr, static_row, variable_help_doc,
     "variables - Names and meanings of some shell variables", nullptr},
    {"wait", wait_builtin, static_row | BI_POSIX, wait_doc, "wait [-n] [id ...]", nullptr},
    {"while", nullptr, static_row, while_doc, "while COMMANDS; do COMMANDS; done", nullptr},
    {"{ ... }", nullptr, static_row, grouping_braces_doc, "{ COMMANDS ; }", nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

// The index that the lookups search: pointers to the rows in the order of row_before, without a
// null at the end. Sorting and inserting move only the pointers, so the address of a row stays
// good for whoever holds it. While it is empty, the lookups and install_loaded_builtin take it as
// not yet filled.
std::vector<shell_builtin *> shell_builtins;
// Kept equal to shell_builtins.size() by the functions here that change the index. The search
// takes its upper end from this count: a stale value would let it read past the last element after
// an erase and hide the last row after an insertion.
int num_shell_builtins = 0;

namespace {
// The texts of a row read from a shared object. The row points at these copies, so that it
// can be shown and reported by name after the object is closed.
struct loaded_texts {
  // The row's name points at the characters of this string, so it must not be changed once the row
  // is set up.
  std::string name;
  // Without a value when the object's row had no usage line, so that the copied row gets a null
  // again and not an empty string.
  std::optional<std::string> short_doc;
  // One string for each element of the object's long_doc, not counting the closing null.
  std::vector<std::string> doc;
  // The shape a row's long_doc needs: pointers to the strings of doc, in the same order, closed by
  // a null. The row points at this vector's buffer, so the vector must not grow afterwards.
  std::vector<const char *> doc_vector;
};
// The texts of every row loaded so far; rows that pointer holders may still see use them. Lists
// keep the addresses of their elements, and an empty one costs a start nothing.
std::list<loaded_texts> loaded_text_store;
// The rows enable -f added.
std::list<shell_builtin> loaded_rows;
} // namespace
// Written by each call of find_shell_builtin, builtin_address and find_special_builtin, and null
// after a name that was not found. builtin_address_internal called directly leaves it alone. It
// describes the latest lookup only, so it has to be used before the next one.
shell_builtin *current_builtin = nullptr;
// Defined here together with this_shell_builtin, but no function of this table reads or writes the
// two. They hold functions, where current_builtin holds a row.
sh_builtin_func_t last_shell_builtin = nullptr;
sh_builtin_func_t this_shell_builtin = nullptr;

// The first bytes are compared as signed, so one of 0x80 or more is negative and sorts before
// ASCII names: 0xC3 counts as -61 and % as 37. compare_row_name has to follow the same order, or
// the search would turn the wrong way. Neither name may be null, which is why the closing row of
// the table stays out of the index.
int shell_builtin_compare(const shell_builtin *a, const shell_builtin *b) {
  int r = static_cast<signed char>(a->name[0]) - static_cast<signed char>(b->name[0]);
  // Names that differ in the first byte are settled without a call. With equal first bytes strcmp
  // decides, and it gives 0 only for equal names.
  return r != 0 ? r : std::strcmp(a->name, b->name);
}

namespace {
// The strict less-than that is_sorted, sort and upper_bound need: two rows of equal name are not
// before each other.
bool row_before(const shell_builtin *a, const shell_builtin *b) {
  return shell_builtin_compare(a, b) < 0;
}

// The order of a row's name against name, as shell_builtin_compare orders two rows. The bytes
// are compared until the first difference, so a probe of the search never measures the row's
// whole name.
int compare_row_name(const char *row, std::string_view name) {
  // An empty name has no first byte to read. It is placed before the row, so the search keeps
  // moving down until its range is empty and finds nothing.
  if (name.empty())
    return 1;
  // Signed, as in shell_builtin_compare. A difference here skips the loop and is returned as it
  // stands.
  int r = static_cast<signed char>(row[0]) - static_cast<signed char>(name[0]);
  // Goes on only while the bytes so far are equal. The row ends at its null byte, but the name
  // ends by its length, since a string_view need not have a null after it. For the row read and
  // the name readonly, i reaches 4, where the row has ended, and the result is -1.
  for (std::size_t i = 1; r == 0; i++) {
    // From the second byte on the bytes count as unsigned, the way strcmp compares them for the
    // sort.
    auto a = static_cast<unsigned char>(row[i]);
    // The name has ended with everything equal so far, so the row's byte is the answer: 0 when the
    // row ends here too, which is a match, and positive when it goes on. For the row readonly and
    // the name read that byte is the letter o, 111.
    if (i == name.size())
      return a;
    // The row is the shorter one and sorts first. Returning here also keeps i from going past the
    // row's null byte.
    if (a == 0)
      return -1;
    r = a - static_cast<unsigned char>(name[i]);
  }
  return r;
}
} // namespace

// On an empty index this fills it from the table; on a filled one it only restores the order and
// the count. Repeated calls therefore do not add rows twice.
void initialize_shell_builtins() {
  if (shell_builtins.empty()) {
    // The compiled-in rows are stored in name order (a unit test holds the table to it), so the
    // first index needs no sorting.
    shell_builtins.reserve(std::size(static_shell_builtins));
    // Stops at the row with the null name. That leaves 70 rows, at the indices 0 to 69. The
    // pointers lead into static_shell_builtins itself, not to copies, so a change of flags made
    // through the index is a change to the table.
    for (shell_builtin *b = static_shell_builtins; b->name; b++)
      shell_builtins.push_back(b);
    num_shell_builtins = static_cast<int>(shell_builtins.size());
    return;
  }
  // An index already in order costs one pass of comparisons and moves nothing.
  if (!std::is_sorted(shell_builtins.begin(), shell_builtins.end(), row_before))
    std::sort(shell_builtins.begin(), shell_builtins.end(), row_before);
  num_shell_builtins = static_cast<int>(shell_builtins.size());
}

// Binary search for the row of a name. A row that is found may still be refused, and the caller
// gets the same null as for an unknown name. This function does not touch current_builtin; lookup
// adds that.
shell_builtin *builtin_address_internal(std::string_view name, int disabled_ok) {
  // The table is sorted before the first lookup even when start-up has not done it yet.
  if (shell_builtins.empty())
    initialize_shell_builtins();
  // Both ends are inclusive, hence the - 1. Over the 70 compiled-in rows, the search for cd probes
  // 34 (jobs), 16 (declare), 7 (bg), 11 (case), 13 (command) and 12, which is cd.
  int lo = 0, hi = num_shell_builtins - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    shell_builtin *row = shell_builtins[mid];
    int r = compare_row_name(row->name, name);
    if (r == 0) {
      // A matching name is not enough: if and while have rows for their help alone, with no
      // function to return. An enabled row passes whatever disabled_ok is, and a disabled one only
      // when it is set. Returning null at once loses nothing, since a name stands in the index
      // once.
      if (row->function == nullptr || (row->flags & BI_DELETED) ||
          (!(row->flags & BI_ENABLED) && !disabled_ok))
        return nullptr;
      return row;
    }
    // The row was the first operand of the comparison, so a negative result means that it lies
    // before the name and the search goes on to the right of mid. Leaving mid itself out each time
    // makes the loop end.
    if (r < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

namespace {
// The common path of the three function lookups below. The row must have all bits of need_flags,
// and with 0 that holds for any row. current_builtin keeps the row even when a bit is missing:
// find_special_builtin on cd returns null but leaves the cd row there.
sh_builtin_func_t lookup(std::string_view name, int disabled_ok, int need_flags) {
  current_builtin = builtin_address_internal(name, disabled_ok);
  // Comes before the function is handed out, and also runs when nothing was found, with a null
  // row.
  read_ahead_before_builtin(current_builtin);
  if (current_builtin && (current_builtin->flags & need_flags) == need_flags)
    return current_builtin->function;
  return nullptr;
}
} // namespace

// Sees enabled builtins only, so a disabled one looks like an unknown name and the caller can go
// on to a program of that name.
sh_builtin_func_t find_shell_builtin(std::string_view name) { return lookup(name, 0, 0); }
// Returns disabled builtins too, but still gives null for keyword rows, which have no function.
sh_builtin_func_t builtin_address(std::string_view name) { return lookup(name, 1, 0); }
// Gives a function only for an enabled row with BI_SPECIAL, such as export or set. For cd or true,
// which lack the bit, the answer is null.
sh_builtin_func_t find_special_builtin(std::string_view name) {
  return lookup(name, 0, BI_SPECIAL);
}

// Takes over a row read from a shared object and returns the record that now stands for its name.
// The texts are copied first, then a copy of the row is pointed at them, and last that copy
// overwrites a row of the same name or enters the index at its sorted place. The name must not be
// null, while both help texts may be.
shell_builtin *install_loaded_builtin(const shell_builtin &row) {
  // The index has to be filled first. Inserting into an empty one would leave it holding this row
  // alone, and later lookups, which fill it only when it is empty, would not find the compiled-in
  // builtins.
  if (shell_builtins.empty())
    initialize_shell_builtins();
  // A list element does not move when others are added, so the pointers the row gets stay valid.
  // The entry is not removed again, not even when the row is replaced or deleted.
  loaded_texts &texts = loaded_text_store.emplace_back();
  texts.name = row.name;
  if (row.short_doc)
    texts.short_doc = row.short_doc;
  if (row.long_doc) {
    // The walk relies on the null that ends the object's list; without one it would read on past
    // the end.
    for (const char *const *d = row.long_doc; *d; d++)
      texts.doc.emplace_back(*d);
    // Runs only after doc is complete. Had c_str() been taken while strings were still being
    // added, a regrowth of doc could have moved them and left the pointers dangling.
    for (const std::string &d : texts.doc)
      texts.doc_vector.push_back(d.c_str());
    // Added even when the object's list had no lines. The vector then holds just this null, and
    // the row gets an empty list instead of a null pointer.
    texts.doc_vector.push_back(nullptr);
  }

  shell_builtin copy = row;
  copy.name = texts.name.c_str();
  copy.short_doc = texts.short_doc ? texts.short_doc->c_str() : nullptr;
  // Asks the caller's row and not the vector, because data() of an empty vector is not guaranteed
  // to be null.
  copy.long_doc = row.long_doc ? texts.doc_vector.data() : nullptr;
  // Goes through the index by name, disabled and help-only rows included. builtin_address_internal
  // would refuse those, and a second row of the same name would be added. Overwriting in place
  // keeps the row's address and also its position, since the names are equal. What the row held
  // before, a compiled-in function for example, is not saved here.
  for (shell_builtin *b : shell_builtins)
    if (std::strcmp(b->name, copy.name) == 0) {
      *b = copy;
      // The index has gained no element, so the count stays as it is.
      return b;
    }
  // Stored in a list of its own, because the index keeps the address and that must stay valid when
  // more rows are loaded.
  shell_builtin *added = &loaded_rows.emplace_back(copy);
  // In name order at once, so that lookups between two rows of one object find both.
  shell_builtins.insert(
      std::upper_bound(shell_builtins.begin(), shell_builtins.end(), added, row_before), added);
  num_shell_builtins = static_cast<int>(shell_builtins.size());
  return added;
}

// Takes the row out of the index but keeps the record and its texts, so that a pointer to it, as
// current_builtin may be, can still be read. Loading the same name again makes a new row, since
// the erased one is no longer found in the index.
void delete_builtin(shell_builtin *row) {
  // The search is by address, so only this very record is removed and not another row of the same
  // name. A row that is not in the index, for instance one deleted before, is left untouched.
  auto at = std::find(shell_builtins.begin(), shell_builtins.end(), row);
  if (at == shell_builtins.end())
    return;
  // Erasing closes the gap and keeps the order of the rest, so no new sort is needed.
  shell_builtins.erase(at);
  num_shell_builtins = static_cast<int>(shell_builtins.size());
  // The function and the handle belong to an object that may be closed now.
  row->flags |= BI_DELETED;
  // A null function is refused by builtin_address_internal, as BI_DELETED is, and a holder of the
  // row has no pointer left through which to call into the closed object.
  row->function = nullptr;
  row->handle = nullptr;
}
