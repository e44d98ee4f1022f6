#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string_view>

namespace talmor {
namespace {

TEST(TextScreen, StartsBlankInLightGreyAndWrapsPastColumn80) {
  TextScreen screen;
  EXPECT_EQ(screen.charAt(1, 1), ' ');
  EXPECT_EQ(screen.attrAt(25, 80), 7);
  screen.setColour(14, 1);
  screen.locate(3, 79);
  screen.write("ABC");
  EXPECT_EQ(screen.charAt(3, 79), 'A');
  EXPECT_EQ(screen.charAt(3, 80), 'B');
  EXPECT_EQ(screen.charAt(4, 1), 'C');
  EXPECT_EQ(screen.attrAt(4, 1), 30);
  EXPECT_EQ(screen.row(), 4);
  EXPECT_EQ(screen.column(), 2);
}

TEST(TextScreen, BlinkingForegroundAndForegroundOnly) {
  TextScreen screen;
  screen.setColour(17, 7);
  EXPECT_EQ(screen.attribute(), 241);
  screen.setColour(3, 1);
  screen.setForeground(10);
  EXPECT_EQ(screen.attribute(), 0x1A);
}

TEST(TextScreen, LineEndOnRow25ScrollsUp) {
  TextScreen screen;
  screen.locate(1, 1);
  screen.write("top");
  screen.locate(25, 1);
  screen.write("bottom");
  screen.setColour(2, 0);
  screen.lineEnd();
  EXPECT_EQ(screen.charAt(24, 1), 'b');
  EXPECT_EQ(screen.charAt(1, 1), ' ');
  EXPECT_EQ(screen.attrAt(25, 1), 2);
  EXPECT_EQ(screen.row(), 25);
}

class CountingPainter : public DeferredPainter {
 public:
  void paint(TextScreen& screen) override {
    ++paints;
    screen.locate(4, 1);
    screen.setColour(12, 0);
    screen.write("painted");
  }
  int paints = 0;
};

TEST(TextScreen, DeferredPainterRunsBeforeReadsAndOwnedRowsOnly) {
  TextScreen screen;
  CountingPainter painter;
  screen.addPainter(&painter);
  screen.setColour(2, 0);
  screen.markDeferred();
  screen.locate(10, 5);
  screen.write("x");  // a row the painters do not own
  EXPECT_EQ(painter.paints, 0);
  EXPECT_EQ(screen.charAt(4, 1), 'p');
  EXPECT_EQ(painter.paints, 1);
  // Cursor and colour are as the caller left them.
  EXPECT_EQ(screen.row(), 10);
  EXPECT_EQ(screen.column(), 6);
  EXPECT_EQ(screen.attribute(), 2);
  screen.markDeferred();
  screen.locate(24, 1);
  screen.repeat(' ', 80);  // row 24 is no painter's
  EXPECT_EQ(painter.paints, 1);
  screen.locate(23, 1);
  screen.write("y");
  EXPECT_EQ(painter.paints, 2);
}

// A deferred field whose text is `picture` itself, the first character in
// the field's colour and the rest in 13 on 1 (a form may change colours).
void formText(TextScreen& screen, const DeferredField& field) {
  const std::uint8_t attribute = screen.attribute();
  screen.write(field.picture.substr(0, 1));
  screen.setColour(13, 1);
  screen.write(field.picture.substr(1));
  screen.setAttribute(attribute);
}

TEST(TextScreen, DeferredFieldsReadBackAsIfWrittenAtOnce) {
  // The same random writes on two screens, fields deferred on one and
  // written at once on the other: cells, cursor and colour always agree.
  // The texts overlap, grow and shrink in place, and meet plain writes,
  // line ends, scrolling and clearing.
  static const std::string_view kTexts[] = {"1", "22", "333", "4444", "55555", "abcdefghij"};
  std::mt19937 random(9);
  for (int round = 0; round < 200; ++round) {
    TextScreen deferred;
    TextScreen direct;
    // Few places, so that texts meet often, more or fewer of them in a
    // round; row 25 scrolls on a line end.
    const int first = 40 + static_cast<int>(random() % 40);
    for (int step = 0; step < 60; ++step) {
      static const int kRowsUsed[] = {1, 2, 25};
      const int row = kRowsUsed[random() % 3];
      const int column = first + static_cast<int>(random() % (81 - first));
      const std::string_view text = kTexts[random() % std::size(kTexts)];
      const int colour = static_cast<int>(random() % 16);
      for (TextScreen* screen : {&deferred, &direct}) {
        screen->setColour(colour, 0);
        screen->locate(row, column);
      }
      switch (random() % 8) {
        case 0:
          deferred.write(text);
          direct.write(text);
          break;
        case 1:
          deferred.lineEnd();
          direct.lineEnd();
          break;
        case 2:
          if (random() % 10 == 0) {
            deferred.clear();
            direct.clear();
          }
          break;
        default: {
          const DeferredField field{&formText, 0, 0, text, static_cast<int>(text.size())};
          deferred.writeLater(field);
          formText(direct, field);
          break;
        }
      }
      ASSERT_EQ(deferred.row(), direct.row()) << round << "/" << step;
      ASSERT_EQ(deferred.column(), direct.column()) << round << "/" << step;
      ASSERT_EQ(deferred.attribute(), direct.attribute()) << round << "/" << step;
      if (random() % 20 == 0 || step == 59) {
        for (int r = 1; r <= 25; ++r) {
          for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(deferred.charAt(r, c), direct.charAt(r, c)) << r << "," << c;
            ASSERT_EQ(deferred.attrAt(r, c), direct.attrAt(r, c)) << r << "," << c;
          }
        }
      }
    }
  }
}

TEST(TextScreen, ADeferredFieldIsFormedOnlyWhenItsCellsMatter) {
  static int forms = 0;
  const DeferredField field{[](TextScreen& screen, const DeferredField& f) {
                              ++forms;
                              screen.write(f.picture);
                            },
                            0, 0, "12", 2};
  TextScreen screen;
  for (int i = 0; i < 100; ++i) {
    screen.locate(10, 10);
    screen.writeLater(field);
  }
  screen.locate(10, 20);
  screen.write("elsewhere");
  EXPECT_EQ(forms, 0);
  EXPECT_EQ(screen.charAt(10, 11), '2');
  EXPECT_EQ(forms, 1);
}

TEST(TextScreen, SetCellPutsOneCellBackWithoutMovingOrScrolling) {
  TextScreen screen;
  screen.setColour(3, 1);
  screen.locate(7, 9);
  // A figure waiting on the cell is put in first, so it does not land on
  // the set cell later.
  const DeferredField field{[](TextScreen& s, const DeferredField& f) { s.write(f.picture); },
                            0, 0, "77", 2};
  screen.locate(12, 40);
  screen.writeLater(field);
  screen.locate(7, 9);
  screen.setCell(12, 41, 'x', 0x4E);
  screen.setCell(25, 80, 'z', 0x1F);  // the last cell: no scroll
  screen.setCell(26, 1, 'q', 0x07);   // outside: ignored
  EXPECT_EQ(screen.row(), 7);
  EXPECT_EQ(screen.column(), 9);
  EXPECT_EQ(screen.attribute(), makeAttribute(3, 1));
  EXPECT_EQ(screen.charAt(12, 40), '7');
  EXPECT_EQ(screen.charAt(12, 41), 'x');
  EXPECT_EQ(screen.attrAt(12, 41), 0x4E);
  EXPECT_EQ(screen.charAt(25, 80), 'z');
  EXPECT_EQ(screen.attrAt(25, 80), 0x1F);
  EXPECT_EQ(screen.charAt(1, 1), ' ');
  EXPECT_EQ(screen.charAt(24, 80), ' ');
}

}  // namespace
}  // namespace talmor
