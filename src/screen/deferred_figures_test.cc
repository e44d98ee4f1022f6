#include "screen/deferred_figures.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string_view>

#include "platform/text_screen.h"

namespace talmor {
namespace {

// A deferred figure whose text is `picture` itself, the first character in
// the figure's colour and the rest in 13 on 1 (a form may change colours).
void formText(TextScreen& screen, const DeferredFigure& field) {
  const std::uint8_t attribute = screen.attribute();
  screen.write(field.picture.substr(0, 1));
  screen.setColour(13, 1);
  screen.write(field.picture.substr(1));
  screen.setAttribute(attribute);
}

TEST(TextScreen, DeferredFiguresReadBackAsIfWrittenAtOnce) {
  // The same random writes on two screens, figures deferred on one and
  // written at once on the other: cells, cursor and colour always agree.
  // The texts overlap, grow and shrink in place, and meet plain writes,
  // line ends, scrolling and clearing.
  static const std::string_view kTexts[] = {"1", "22", "333", "4444", "55555", "abcdefghij"};
  std::mt19937 random(9);
  for (int round = 0; round < 200; ++round) {
    TextScreen deferred;
    TextScreen direct;
    DeferredFigures figures(deferred);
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
          const DeferredFigure field{&formText, 0, 0, text, static_cast<int>(text.size())};
          figures.write(field);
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

TEST(TextScreen, ADeferredFigureIsFormedOnlyWhenItsCellsMatter) {
  static int forms = 0;
  const DeferredFigure field{[](TextScreen& screen, const DeferredFigure& f) {
                              ++forms;
                              screen.write(f.picture);
                            },
                            0, 0, "12", 2};
  TextScreen screen;
  DeferredFigures figures(screen);
  for (int i = 0; i < 100; ++i) {
    screen.locate(10, 10);
    figures.write(field);
  }
  screen.locate(10, 20);
  screen.write("elsewhere");
  EXPECT_EQ(forms, 0);
  EXPECT_EQ(screen.charAt(10, 11), '2');
  EXPECT_EQ(forms, 1);
}

TEST(DeferredFigures, WhatIsWaitingIsPutInWhenTheFiguresEnd) {
  TextScreen screen;
  {
    DeferredFigures figures(screen);
    screen.setColour(4, 0);
    screen.locate(7, 7);
    figures.write(DeferredFigure{[](TextScreen& s, const DeferredFigure& f) { s.write(f.picture); },
                                 0, 0, "end", 3});
    screen.setColour(6, 0);
  }
  // The figure is in its cells, and nothing holds them any more: a later
  // write over it stays as written.
  screen.locate(7, 8);
  screen.write("x");
  EXPECT_EQ(screen.charAt(7, 7), 'e');
  EXPECT_EQ(screen.charAt(7, 8), 'x');
  EXPECT_EQ(screen.charAt(7, 9), 'd');
  EXPECT_EQ(screen.attrAt(7, 9), makeAttribute(4, 0));
  EXPECT_EQ(screen.attrAt(7, 8), makeAttribute(6, 0));
}

}  // namespace
}  // namespace talmor
