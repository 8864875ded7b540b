// The builtin table's storage: rows added and deleted at run time never move the other rows,
// keep their texts after the object they came from is gone, and keep the index sorted.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "builtins/builtins.h"

namespace {

// Two separate functions, so that a lookup shows by its pointer which row it found. The tests
// compare them and do not call them.
int loaded_function(word_list *) { return 0; }
int other_function(word_list *) { return 1; }

// Fixture for tests that change the process-wide builtin table. SetUp readies the index and
// TearDown takes out the rows named with the zz_loaded prefix, so a test that changes any other
// row has to restore it itself.
class BuiltinTableTest : public testing::Test {
protected:
  void SetUp() override { initialize_shell_builtins(); }
  void TearDown() override {
    // Whatever a failed check left behind leaves the index again.
    std::vector<shell_builtin *> added;
    // The rows are collected first and deleted in a second loop, because delete_builtin changes
    // the index that this loop walks.
    for (shell_builtin *b : shell_builtins)
      if (std::string(b->name).rfind("zz_loaded", 0) == 0)
        added.push_back(b);
    for (shell_builtin *b : added)
      delete_builtin(b);
  }

  // A row whose texts live in the caller's strings, as a shared object's would.
  static shell_builtin row(const std::string &name, const std::string &synopsis,
                           const char *const *doc, sh_builtin_func_t f) {
    // The row only borrows the character pointers, so the strings passed in must live until the
    // row is installed.
    return {name.c_str(), f, BI_ENABLED, doc, synopsis.c_str(), nullptr};
  }

  static bool sorted() {
    for (int i = 1; i < num_shell_builtins; i++)
      if (shell_builtin_compare(shell_builtins[i - 1], shell_builtins[i]) >= 0)
        return false;
    return true;
  }
};

TEST_F(BuiltinTableTest, LoadedRowsStayPutAndOwnTheirTexts) {
  int before = num_shell_builtins;
  shell_builtin *echo_row = builtin_address_internal("echo", 0);
  std::string name = "zz_loaded_a", synopsis = "zz_loaded_a [x]", text = "Loaded.\n    \n    Body.";
  const char *doc[] = {text.c_str(), nullptr};
  shell_builtin *a = install_loaded_builtin(row(name, synopsis, doc, loaded_function));
  initialize_shell_builtins();
  // The object's memory goes away.
  name.assign(name.size(), 'X');
  synopsis.assign(synopsis.size(), 'X');
  text.assign(text.size(), 'X');

  // Adds enough rows to make storage that grows by moving its contents show up as a changed
  // address.
  for (int i = 0; i < 64; i++) {
    std::string n = "zz_loaded_" + std::to_string(i);
    install_loaded_builtin(row(n, n, nullptr, other_function));
  }
  initialize_shell_builtins();
  EXPECT_TRUE(sorted());
  // One row named zz_loaded_a and the 64 numbered ones.
  EXPECT_EQ(num_shell_builtins, before + 65);
  EXPECT_EQ(builtin_address_internal("zz_loaded_a", 0), a);
  EXPECT_EQ(builtin_address_internal("echo", 0), echo_row) << "compiled-in rows never move";
  EXPECT_STREQ(a->name, "zz_loaded_a");
  EXPECT_STREQ(a->short_doc, "zz_loaded_a [x]");
  ASSERT_NE(a->long_doc, nullptr);
  EXPECT_STREQ(a->long_doc[0], "Loaded.\n    \n    Body.");
  EXPECT_EQ(a->long_doc[1], nullptr);
  EXPECT_EQ(find_shell_builtin("zz_loaded_a"), loaded_function);

  delete_builtin(a);
  EXPECT_EQ(builtin_address_internal("zz_loaded_a", 1), nullptr);
  EXPECT_EQ(num_shell_builtins, before + 64);
  EXPECT_TRUE(sorted()) << "deleting keeps the order";
  // Deleting takes the row out of the index and clears its function but keeps its memory, so a
  // pointer held elsewhere stays readable.
  EXPECT_TRUE(a->flags & BI_DELETED);
  EXPECT_STREQ(a->name, "zz_loaded_a") << "a deleted row can still be read by who holds it";
  EXPECT_EQ(a->function, nullptr);
}

TEST_F(BuiltinTableTest, ALoadedRowReplacesTheRowOfItsNameInPlace) {
  shell_builtin *echo_row = builtin_address_internal("echo", 0);
  ASSERT_NE(echo_row, nullptr);
  // The row is overwritten in place, so a copy is needed to put the compiled-in echo back;
  // TearDown would not do it.
  shell_builtin saved = *echo_row;
  int before = num_shell_builtins;
  std::string name = "echo", synopsis = "echo loaded";
  // Disabled first, so that finding echo afterwards shows that the install took over the enabled
  // flag of the new row.
  echo_row->flags &= ~BI_ENABLED;
  shell_builtin *r = install_loaded_builtin(row(name, synopsis, nullptr, loaded_function));
  EXPECT_EQ(r, echo_row);
  EXPECT_EQ(num_shell_builtins, before);
  EXPECT_EQ(find_shell_builtin("echo"), loaded_function);
  EXPECT_STREQ(echo_row->short_doc, "echo loaded");
  *echo_row = saved;
}

} // namespace
