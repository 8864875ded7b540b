// A store fixture for expansion tests: setting variables as assignments do, setting the
// positional parameters, and expanding a parsed command line into its bracketed words.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/common.h"
#include "command.h"
#include "make_cmd.h"
#include "parse/parse.h"
#include "sig.h"
#include "store_fixture.h"
#include "subst.h"
#include "variables.h"

class ExpansionTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    set("IFS", " \t\n");
    unbound_vars_is_error = 0;
  }
  void TearDown() override {
    unbound_vars_is_error = 0;
    StoreTest::TearDown();
    setifs(nullptr);
  }

  static void set(const char *name, const char *value) {
    bind_variable(name, std::string_view(value), 0);
    stupidly_hack_special_variables(name);
  }
  static void set_params(std::vector<std::string> params) {
    std::unique_ptr<word_list> list;
    for (auto it = params.rbegin(); it != params.rend(); ++it)
      list = make_word_list(make_bare_word(*it), std::move(list));
    remember_args(list.get(), 1);
  }
  // The words of one command line after expansion, each in brackets.
  static std::string expand(std::string_view line) {
    std::unique_ptr<word_list> words = parse_string_to_word_list(line, 0, "test");
    std::unique_ptr<word_list> result = expand_words(words.get());
    std::string out;
    for (const word_list *l = result.get(); l; l = l->next.get())
      out += "[" + l->word->text + "]";
    return out;
  }
};
