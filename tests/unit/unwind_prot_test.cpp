// The unwind-protect stack: order of clean-ups, frames, snapshots, the warnings for missing
// frames, and the guards that close frames on the normal road.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "error.h"
#include "execute_cmd.h"
#include "shell.h"
#include "sig.h"
#include "unwind_prot.h"
#include "xmalloc.h"

extern int line_number;

namespace {

class UnwindProtect : public testing::Test {
protected:
  void SetUp() override {
    clear_unwind_protect_list(1);
    shell_name = "yosk";
    interactive_shell = 0;
    line_number = 0;
    interrupt_immediately = 0;
  }
  void TearDown() override {
    EXPECT_EQ(have_unwind_protects(), 0);
    clear_unwind_protect_list(1);
  }

  // Pushes a clean-up that appends `n` to the log when it runs.
  void note(int n) {
    add_unwind_protect([log = &log_, n] { log->push_back(n); });
  }

  std::vector<int> log_;
};

TEST_F(UnwindProtect, NestedFramesUnwindInnermostFirst) {
  begin_unwind_frame("A");
  note(1);
  note(2);
  begin_unwind_frame("B");
  note(3);
  note(4);
  run_unwind_frame("A");
  EXPECT_EQ(log_, (std::vector<int>{4, 3, 2, 1}));
}

TEST_F(UnwindProtect, RunningAFrameStopsAtItsMarker) {
  note(1);
  begin_unwind_frame("outer");
  note(2);
  begin_unwind_frame("inner");
  note(3);
  run_unwind_frame("inner");
  EXPECT_EQ(log_, (std::vector<int>{3}));
  discard_unwind_frame("outer");
  EXPECT_EQ(log_, (std::vector<int>{3}));
  ASSERT_EQ(have_unwind_protects(), 1);
  run_unwind_protects();
  EXPECT_EQ(log_, (std::vector<int>{3, 1}));
}

TEST_F(UnwindProtect, MissingFrameRunsOrDropsEverythingWithAWarning) {
  line_number = 3;
  note(1);
  begin_unwind_frame("A");
  note(2);
  testing::internal::CaptureStderr();
  discard_unwind_frame("nosuch");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "yosk: line 3: warning: unwind_frame_discard: nosuch: frame not found\n");
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(have_unwind_protects(), 0);

  note(1);
  begin_unwind_frame("A");
  note(2);
  testing::internal::CaptureStderr();
  run_unwind_frame("nosuch");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "yosk: line 3: warning: unwind_frame_run: nosuch: frame not found\n");
  EXPECT_EQ(log_, (std::vector<int>{2, 1}));
}

TEST_F(UnwindProtect, EmptyStackOperationsDoNothing) {
  testing::internal::CaptureStderr();
  run_unwind_protects();
  remove_unwind_protect();
  run_unwind_frame("A");
  discard_unwind_frame("A");
  clear_unwind_protect_list(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(have_unwind_protects(), 0);
}

TEST_F(UnwindProtect, SnapshotsRestoreOnRunAndNotOnDiscard) {
  static int number;
  static const char *text;
  static long wide;
  number = 1;
  text = "old";
  wide = 1L << 40;

  begin_unwind_frame("vars");
  unwind_protect_mem(&number);
  unwind_protect_mem(&text);
  unwind_protect_mem(&wide);
  number = 2;
  text = "new";
  wide = -1;
  run_unwind_frame("vars");
  EXPECT_EQ(number, 1);
  EXPECT_STREQ(text, "old");
  EXPECT_EQ(wide, 1L << 40);

  begin_unwind_frame("vars");
  unwind_protect_mem(&number);
  number = 3;
  discard_unwind_frame("vars");
  EXPECT_EQ(number, 3);
}

TEST_F(UnwindProtect, LaterSnapshotOfTheSameObjectRunsFirst) {
  // Restoring newest first leaves the value from before the first snapshot.
  static int level;
  level = 0;
  unwind_protect_mem(&level);
  level = 1;
  unwind_protect_mem(&level);
  level = 2;
  run_unwind_protects();
  EXPECT_EQ(level, 0);
}

TEST_F(UnwindProtect, RemoveAndClearDropWithoutRunning) {
  note(1);
  note(2);
  remove_unwind_protect();
  run_unwind_protects();
  EXPECT_EQ(log_, (std::vector<int>{1}));

  note(3);
  begin_unwind_frame("F");
  note(4);
  clear_unwind_protect_list(0);
  EXPECT_EQ(have_unwind_protects(), 0);
  run_unwind_protects();
  EXPECT_EQ(log_, (std::vector<int>{1}));
}

TEST_F(UnwindProtect, CleanupMayPushWhileItsFrameRuns) {
  // The entry is off the stack before it runs, so what it pushes runs next, inside the frame.
  begin_unwind_frame("F");
  add_unwind_protect([self = this] {
    self->log_.push_back(1);
    self->note(2);
  });
  run_unwind_frame("F");
  EXPECT_EQ(log_, (std::vector<int>{1, 2}));
}

TEST_F(UnwindProtect, XfreeIsAReadyMadeCleanup) {
  char *s = static_cast<char *>(xmalloc(32));
  std::strcpy(s, "released on unwind");
  add_unwind_protect(xfree, s);
  run_unwind_protects();
}

TEST_F(UnwindProtect, ChangesHoldImmediateInterruptsOff) {
  static volatile std::sig_atomic_t seen;
  seen = -1;
  interrupt_immediately = 1;
  add_unwind_protect([] { seen = interrupt_immediately; });
  EXPECT_EQ(interrupt_immediately, 1);
  run_unwind_protects();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(interrupt_immediately, 1);
  without_interrupts([] { seen = interrupt_immediately; });
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(interrupt_immediately, 1);
}

TEST_F(UnwindProtect, GuardRunsOrDiscardsOnTheNormalRoad) {
  static int state;
  state = 1;
  {
    unwind_frame frame("restore", UF_RUN);
    unwind_protect_mem(&state);
    state = 2;
  }
  EXPECT_EQ(state, 1);
  {
    unwind_frame frame("keep", UF_DISCARD);
    unwind_protect_mem(&state);
    note(9);
    state = 2;
  }
  EXPECT_EQ(state, 2);
  EXPECT_TRUE(log_.empty());
  {
    unwind_frame frame("early", UF_DISCARD);
    note(5);
    frame.run();
    note(6);
  }
  EXPECT_EQ(log_, (std::vector<int>{5}));
  run_unwind_protects();
  EXPECT_EQ(log_, (std::vector<int>{5, 6}));
}

TEST_F(UnwindProtect, JumpLeavesGuardedFramesForTheCatcher) {
  static int state;
  state = 1;
  int code = TL_NONE;
  try {
    unwind_frame outer("outer", UF_DISCARD);
    note(1);
    {
      unwind_frame inner("inner", UF_DISCARD);
      unwind_protect_mem(&state);
      state = 2;
      note(2);
      jump_to_top_level(TL_DROP_COMMAND);
    }
  } catch (const top_level_unwind &jump) {
    code = jump.code;
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(log_.empty());
    run_unwind_protects();
  }
  EXPECT_EQ(code, TL_DROP_COMMAND);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(log_, (std::vector<int>{2, 1}));
}

TEST_F(UnwindProtect, CatcherRunsOnlyItsOwnFrame) {
  note(1);
  try {
    unwind_frame frame("parse_and_execute top", UF_DISCARD);
    note(2);
    jump_to_top_level(TL_ERROR_EXIT);
  } catch (const top_level_unwind &) {
    run_unwind_frame("parse_and_execute top");
  }
  EXPECT_EQ(log_, (std::vector<int>{2}));
  run_unwind_protects();
  EXPECT_EQ(log_, (std::vector<int>{2, 1}));
}

TEST_F(UnwindProtect, GuardLeavesAFrameTheCatcherAlreadyRan) {
  note(1);
  {
    unwind_frame frame("evalstring", UF_DISCARD);
    note(2);
    try {
      jump_to_top_level(TL_DROP_COMMAND);
    } catch (const top_level_unwind &) {
      run_unwind_frame("evalstring");
    }
    testing::internal::CaptureStderr();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(log_, (std::vector<int>{2}));
  ASSERT_EQ(have_unwind_protects(), 1);
  run_unwind_protects();
  EXPECT_EQ(log_, (std::vector<int>{2, 1}));
}

TEST_F(UnwindProtect, GuardClosesItsOwnFrameNotANewerOneWithTheSameTag) {
  {
    unwind_frame outer("function_calling", UF_RUN);
    note(1);
    // A frame of the same tag that a local catch left open above ours.
    begin_unwind_frame("function_calling");
    note(2);
  }
  EXPECT_EQ(log_, (std::vector<int>{2, 1}));
}

TEST_F(UnwindProtect, AFramesOwnCleanupRunsAfterTheEntriesAboveItAndNotOnDiscard) {
  {
    unwind_frame frame("simple-command", UF_RUN, [log = &log_] { log->push_back(0); });
    note(1);
  }
  {
    unwind_frame frame("kept", UF_DISCARD, [log = &log_] { log->push_back(7); });
    note(8);
  }
  EXPECT_EQ(log_, (std::vector<int>{1, 0}));
  // A catcher running an outer frame by its tag runs the inner frame's clean-up in its turn.
  log_.clear();
  try {
    unwind_frame outer("outer", UF_DISCARD);
    note(1);
    unwind_frame inner("inner", UF_RUN, [log = &log_] { log->push_back(2); });
    note(3);
    jump_to_top_level(TL_DROP_COMMAND);
  } catch (const top_level_unwind &) {
    run_unwind_frame("outer");
  }
  EXPECT_EQ(log_, (std::vector<int>{3, 2, 1}));
}

TEST_F(UnwindProtect, CleanupMayItselfJump) {
  // A clean-up that jumps leaves the entries below it on the stack.
  note(1);
  add_unwind_protect([] { jump_to_top_level(TL_EXIT_SHELL); });
  interrupt_immediately = 1;
  EXPECT_THROW(run_unwind_protects(), top_level_unwind);
  EXPECT_EQ(interrupt_immediately, 1);
  interrupt_immediately = 0;
  EXPECT_EQ(have_unwind_protects(), 1);
  run_unwind_protects();
  EXPECT_EQ(log_, (std::vector<int>{1}));
}

TEST_F(UnwindProtect, PlacedCleanupTakesItsTurnAmongTheEntriesPushedSince) {
  // Placed where it would have been pushed, beneath what was pushed since: the catcher runs it
  // after those, as if it had been pushed then.
  note(1);
  unwind_position at = unwind_protect_position();
  begin_unwind_frame("inner");
  note(3);
  add_unwind_protect_at(at, [log = &log_] { log->push_back(2); });
  EXPECT_TRUE(log_.empty());
  run_unwind_protects();
  EXPECT_EQ(log_, (std::vector<int>{3, 2, 1}));
  // On an empty stack and at its top it is an ordinary entry.
  log_.clear();
  add_unwind_protect_at(unwind_protect_position(), [log = &log_] { log->push_back(4); });
  note(5);
  add_unwind_protect_at(unwind_protect_position(), [log = &log_] { log->push_back(6); });
  run_unwind_protects();
  EXPECT_EQ(log_, (std::vector<int>{6, 5, 4}));
}

TEST_F(UnwindProtect, PlacedCleanupWhoseTurnHasComeRunsAtOnce) {
  // The stack was run down below the place, or run as a whole even where the place was its
  // bottom (the error paths do that before they jump): the clean-up's turn has come.
  struct {
    const char *name;
    bool entry_below;
  } cases[] = {{"above an entry", true}, {"at the bottom", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    if (c.entry_below)
      note(7);
    unwind_position at = unwind_protect_position();
    note(9);
    run_unwind_protects();
    add_unwind_protect_at(at, [log = &log_] { log->push_back(8); });
    EXPECT_EQ(log_, c.entry_below ? (std::vector<int>{9, 7, 8}) : (std::vector<int>{9, 8}));
    EXPECT_EQ(have_unwind_protects(), 0);
  }
  // A stack dropped as a whole drops it too.
  log_.clear();
  unwind_position at = unwind_protect_position();
  note(10);
  clear_unwind_protect_list(1);
  add_unwind_protect_at(at, [log = &log_] { log->push_back(11); });
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(have_unwind_protects(), 0);
}

} // namespace
