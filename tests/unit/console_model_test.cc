// The screen model: where shown bytes land, how lines end and scroll, what
// the control bytes do, which cursor positions are allowed.
#include <gtest/gtest.h>

#include <string>

#include "runtime/console/screen_model.h"

namespace {

using runtime::ScreenModel;

// Trailing blanks are cut off. For an all-blank row find_last_not_of gives npos, and npos + 1
// wraps to 0, so the result is an empty string. Blanks that were shown at the end of a row cannot
// be told from cells never written.
std::string row_of(const ScreenModel& m, int row) {
  std::string s(m.row_text(row));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Row and column count from 1. The defaulted comparison lets one EXPECT_EQ check both at once.
struct Cursor {
  int row;
  int column;
  bool operator==(const Cursor&) const = default;
};
Cursor cursor_of(const ScreenModel& m) { return {m.row(), m.column()}; }
// GoogleTest finds this through the argument's namespace, so it has to stay beside Cursor. A
// failure then prints (2,81) instead of raw bytes.
void PrintTo(const Cursor& c, std::ostream* os) { *os << "(" << c.row << "," << c.column << ")"; }

TEST(ScreenModel, ClearBlanksEveryRowAndHomesTheCursor) {
  ScreenModel m(80, 25);
  // Row 25 lies outside the region that line ends scroll, so it gets text of its own to show that
  // clear blanks it too.
  m.move_cursor(25, 70);
  m.show_text("status");
  m.move_cursor(10, 5);
  m.show_text("text");
  m.clear();
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(row_of(m, r), "") << r;
  }
  EXPECT_EQ(cursor_of(m), (Cursor{1, 1}));
  EXPECT_TRUE(m.cleared());
}

TEST(ScreenModel, AFullRowLeavesThePendingWrapColumn) {
  ScreenModel m(80, 25);
  m.show_text(std::string(80, 'x'));
  // Column 81 means the row is full but the wrap has not happened yet. The next byte or the line
  // end performs it, so a full row followed by end_line moves down one row, not two.
  EXPECT_EQ(cursor_of(m), (Cursor{1, 81}));
  m.end_line();  // no blank row between
  EXPECT_EQ(cursor_of(m), (Cursor{2, 1}));

  ScreenModel n(80, 25);
  n.show_text(std::string(80, 'x'));
  n.show_char('y');  // the 81st byte
  EXPECT_EQ(row_of(n, 2), "y");
  EXPECT_EQ(cursor_of(n), (Cursor{2, 2}));
}

// second_starts is the cell of the second text's first byte. For an empty second text it is the
// cursor itself, since no cell can be looked at.
struct FitCase {
  const char* what;
  int first_length;   // a text shown first at column 1
  int second_length;  // then this one
  Cursor second_starts;
};

// A text fits when column + length - 1 is at most 80. After 19 bytes the column is 20: 61 bytes
// end at 80 and stay, 62 would end at 81 and start at column 1 of row 3.
TEST(ScreenModel, FitRuleMovesATextThatDoesNotFitToTheNextRow) {
  const FitCase cases[] = {
      {"19 + 61 bytes fill the row", 19, 61, {2, 20}},
      {"19 + 62 bytes: the name starts on the next row", 19, 62, {3, 1}},
      {"from the pending-wrap column any text moves", 80, 1, {3, 1}},
      {"an empty text never starts a new line", 80, 0, {2, 81}},
  };
  for (const FitCase& c : cases) {
    ScreenModel m(80, 25);
    m.move_cursor(2, 1);
    m.show_text(std::string(static_cast<std::size_t>(c.first_length), 'a'));
    // This is still row 2 after 80 bytes, because the pending wrap has not left the row.
    const int row_before = m.row();
    m.show_text(std::string(static_cast<std::size_t>(c.second_length), 'b'));
    const int start = c.second_starts.row;
    if (c.second_length > 0) {
      EXPECT_EQ(m.cell(start, c.second_starts.column), 'b') << c.what;
      // The old row must hold the first text alone: a text that moves does so whole, with no part
      // of it left behind.
      if (start != row_before) {
        EXPECT_EQ(row_of(m, row_before), std::string(static_cast<std::size_t>(c.first_length), 'a')) << c.what;
      }
    } else {
      EXPECT_EQ(cursor_of(m), c.second_starts) << c.what;
    }
  }
}

// At column 1 a new row would give no more room, so the 42 bytes start where they are: 40 fill row
// 1 and two go to row 2, leaving the cursor at column 3.
TEST(ScreenModel, LongTextFromColumnOneWrapsByteByByte) {
  ScreenModel m(40, 25);
  m.show_text(std::string(40, 'a') + "bc");
  EXPECT_EQ(row_of(m, 1), std::string(40, 'a'));
  EXPECT_EQ(row_of(m, 2), "bc");
  EXPECT_EQ(cursor_of(m), (Cursor{2, 3}));
}

// Neither showing a text nor ending the line blanks the rest of the row. The second text covers
// columns 1 to 21, so from column 22 on the old "NG_OBJECT_NAME" stays.
TEST(ScreenModel, ShorterTextLeavesTheLongerTextsTail) {
  ScreenModel m(80, 25);
  m.show_text("Converting Object :LONG_OBJECT_NAME");
  m.end_line();
  m.move_cursor(1, 1);
  m.show_text("Converting Object :AB");
  m.end_line();
  EXPECT_EQ(row_of(m, 1), "Converting Object :ABNG_OBJECT_NAME");
}

// On 25 rows the region is rows 1 to 24. A line end on row 24 scrolls it, and one on row 25 does
// the same and brings the cursor back to row 24; row 25 keeps its text both times.
TEST(ScreenModel, LineEndsScrollOnlyTheRegion) {
  for (const int start_row : {24, 25}) {
    ScreenModel m(80, 25);
    for (int r = 1; r <= 25; ++r) {
      m.move_cursor(r, 1);
      m.show_text("row " + std::to_string(r));
    }
    m.move_cursor(start_row, 1);
    m.end_line();
    EXPECT_EQ(row_of(m, 1), "row 2") << start_row;
    EXPECT_EQ(row_of(m, 23), "row 24") << start_row;
    EXPECT_EQ(row_of(m, 24), "") << start_row;
    EXPECT_EQ(row_of(m, 25), "row 25") << start_row;
    EXPECT_EQ(cursor_of(m), (Cursor{24, 1})) << start_row;
  }
}

// An empty row_text skips the row check; it does not demand a blank row.
struct ControlCase {
  const char* what;
  Cursor from;
  std::string bytes;
  Cursor to;
  std::string row_text;  // the text of the `from` row afterwards ("" if untouched)
};

// TAB stops lie at columns 1, 9, 17, 25 and so on, hence 20 goes to 25 and 73 to 81. The case with
// a zero byte gives its length, since the literal would otherwise end there.
TEST(ScreenModel, ControlBytes) {
  const ControlCase cases[] = {
      {"TAB at 20 shows blanks 20..24", {5, 20}, "\t", {5, 25}, ""},
      {"TAB at 1 goes to 9", {5, 1}, "\tx", {5, 10}, "        x"},
      {"TAB at 73 reaches the pending-wrap column", {5, 73}, "\t", {5, 81}, ""},
      {"BEL moves nothing", {5, 7}, "\a", {5, 7}, ""},
      {"0x08 is a character", {5, 1}, "\x08", {5, 2}, "\x08"},
      {"LF and CR both end the line", {5, 3}, "\n\r", {7, 1}, ""},
      {"0x0B homes", {5, 3}, "\x0B", {1, 1}, ""},
      {"right", {5, 3}, "\x1C", {5, 4}, ""},
      {"right from the last column", {5, 80}, "\x1C", {6, 1}, ""},
      {"right from the region's bottom row stays", {24, 80}, "\x1C", {24, 80}, ""},
      {"right on the status row's last column stays", {25, 80}, "\x1C", {25, 80}, ""},
      {"left", {5, 3}, "\x1D", {5, 2}, ""},
      {"left from column 1", {5, 1}, "\x1D", {4, 80}, ""},
      {"left from row 1 column 1 stays", {1, 1}, "\x1D", {1, 1}, ""},
      {"left on the status row", {25, 1}, "\x1D", {25, 1}, ""},
      {"up", {5, 3}, "\x1E", {4, 3}, ""},
      {"up from row 1 stays", {1, 3}, "\x1E", {1, 3}, ""},
      {"up from the status row stays", {25, 3}, "\x1E", {25, 3}, ""},
      {"down", {5, 3}, "\x1F", {6, 3}, ""},
      {"down from the region's bottom stays", {24, 3}, "\x1F", {24, 3}, ""},
      {"other control codes are characters", {5, 1}, std::string("\x00\x01\x1B", 3), {5, 4}, std::string("\x00\x01\x1B", 3)},
  };
  for (const ControlCase& c : cases) {
    ScreenModel m(80, 25);
    m.move_cursor(c.from.row, c.from.column);
    for (char b : c.bytes) m.show_char(static_cast<std::uint8_t>(b));
    EXPECT_EQ(cursor_of(m), c.to) << c.what;
    if (!c.row_text.empty()) {
      // A prefix is compared because row_text returns the row with its padding blanks.
      EXPECT_EQ(std::string(m.row_text(c.from.row)).substr(0, c.row_text.size()), c.row_text) << c.what;
    }
  }
}

TEST(ScreenModel, FormFeedClears) {
  ScreenModel m(80, 25);
  m.show_text("abc");
  m.show_char(0x0C);
  EXPECT_EQ(row_of(m, 1), "");
  EXPECT_EQ(cursor_of(m), (Cursor{1, 1}));
}

struct MoveCase {
  int row;
  int column;
  bool allowed;
};

TEST(ScreenModel, MoveCursorChecksAndAFailureChangesNothing) {
  const MoveCase cases[] = {
      {25, 1, true}, {1, 80, true}, {24, 40, true},
      {0, 1, false}, {26, 1, false}, {1, 0, false}, {1, 81, false}, {256, 1, false}, {-1, 1, false}, {1, 256, false},
  };
  for (const MoveCase& c : cases) {
    ScreenModel m(80, 25);
    // The cursor starts away from home and from each target below, so a refused move that still
    // changed it would show.
    m.move_cursor(7, 9);
    EXPECT_EQ(m.move_cursor(c.row, c.column), c.allowed) << c.row << "," << c.column;
    const Cursor expected = c.allowed ? Cursor{c.row, c.column} : Cursor{7, 9};
    EXPECT_EQ(cursor_of(m), expected) << c.row << "," << c.column;
  }
  // The constructor takes width before rows, while move_cursor takes row before column. Both
  // limits follow the model's size: 43 and 40 pass, 44 and 41 do not.
  ScreenModel small(40, 43);
  EXPECT_TRUE(small.move_cursor(43, 40));
  EXPECT_FALSE(small.move_cursor(44, 1));
  EXPECT_FALSE(small.move_cursor(1, 41));
}

TEST(ScreenModel, HardwareCursorFollowsOnlyControlBytesMovesAndClears) {
  ScreenModel m(80, 25);
  m.move_cursor(3, 1);
  m.show_text("abc");
  EXPECT_EQ(m.hardware_column(), 1);  // not after ordinary characters
  m.end_line();
  EXPECT_EQ(m.hardware_row(), 4);
  EXPECT_EQ(m.hardware_column(), 1);
  // The 81 bytes start on row 4 and wrap to row 5, yet the hardware row stays at 4.
  m.show_text(std::string(81, 'w'));  // the wrap's new line does not move it
  EXPECT_EQ(m.hardware_row(), 4);
}

// The constructor already gives row 24 as the cursor, but the scroll that makes room for it waits
// for take_over.
TEST(ScreenModel, ACursorStartingOnTheStatusRowScrollsOnceAtTheFirstOperation) {
  ScreenModel m(80, 25, 25, 1);
  EXPECT_EQ(cursor_of(m), (Cursor{24, 1}));
  m.take_over();
  EXPECT_EQ(m.dirty(1).first, 1);  // the region was scrolled
  m.mark_clean();
  m.take_over();  // only once
  // A span whose first column is greater than its last is empty: the row has nothing to draw.
  EXPECT_GT(m.dirty(1).first, m.dirty(1).last);
}

// Each row keeps a single span from the first to the last changed column. Changes at 5 to 7 and at
// 20 give 5 to 20, with the untouched cells between them included.
TEST(ScreenModel, DirtySpansCoverWhatChanged) {
  ScreenModel m(80, 25);
  m.move_cursor(3, 5);
  m.show_text("abc");
  m.move_cursor(3, 20);
  m.show_char('z');
  EXPECT_EQ(m.dirty(3).first, 5);
  EXPECT_EQ(m.dirty(3).last, 20);
  EXPECT_GT(m.dirty(2).first, m.dirty(2).last);
  m.mark_clean();
  EXPECT_GT(m.dirty(3).first, m.dirty(3).last);
}

// The hardware cursor stays at row 3, where move_cursor put it, and two line ends from there reach
// row 5, column 1.
TEST(ScreenModel, ReportLineEndsStartAtTheHardwareCursor) {
  ScreenModel m(80, 25);
  m.move_cursor(3, 1);
  m.show_text("abc");  // the cursor moved, the hardware cursor did not
  m.start_report();
  m.report_line_end();
  m.report_line_end();
  EXPECT_EQ(cursor_of(m), (Cursor{5, 1}));
}

}  // namespace
