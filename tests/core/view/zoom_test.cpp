// The image window's geometry: fitted scales, content sizes, the picture pixel
// under a point, zooming around a point and the zoom kept in the settings.
#include <gtest/gtest.h>

#include "core/view/zoom.h"

namespace tav1::view {
namespace {

struct FitCase {
  const char* name;
  int w, h, viewW, viewH;
  Scale expected;
};

TEST(FitScale, LargestScaleThatFits) {
  const FitCase cases[] = {
      {"square photo in a wide window", 8000, 8000, 1600, 1000, {1, 8}},
      {"no simple fraction fits well", 8000, 8000, 1600, 1596, {16, 81}},
      {"same size", 640, 480, 640, 480, {1, 1}},
      {"3 x 2 enlarged in whole pixels", 3, 2, 1600, 1000, {500, 1}},
      {"8000 x 1 limited by its width", 8000, 1, 1600, 1000, {1, 5}},
      {"window too small: 1/16 and scroll", 8000, 8000, 100, 100, {1, 16}},
      {"empty picture", 0, 0, 100, 100, {1, 1}},
  };
  for (const FitCase& c : cases) {
    const Scale s = FitScale(c.w, c.h, c.viewW, c.viewH);
    EXPECT_EQ(s, c.expected) << c.name;
    if (c.w > 0 && !(s == kSmallestScale)) {
      EXPECT_LE(ContentExtent(c.w, s), c.viewW) << c.name;
      EXPECT_LE(ContentExtent(c.h, s), c.viewH) << c.name;
    }
  }
}

TEST(ViewMapping, ContentExtentAndPictureCoord) {
  // At 1/4 view pixel 2 covers picture pixels 8..11; its centre lies in 10.
  EXPECT_EQ(PictureCoord(2, {1, 4}), 10);
  EXPECT_EQ(PictureCoord(0, {1, 1}), 0);
  EXPECT_EQ(PictureCoord(7, {4, 1}), 1);   // view pixels 4..7 show picture pixel 1
  EXPECT_EQ(PictureCoord(-1, {4, 1}), -1); // left of the picture stays outside
  EXPECT_EQ(PictureCoord(-1, {1, 1}), -1);
  EXPECT_EQ(ContentExtent(8000, {16, 81}), 1581);  // a partly covered last view pixel counts
  EXPECT_EQ(ContentExtent(3, {1, 4}), 1);
  EXPECT_EQ(ContentExtent(3, {8, 1}), 24);
  EXPECT_EQ(ContentExtent(0, {1, 4}), 0);
}

TEST(ViewState, ZoomKeepsThePicturePointUnderTheAnchor) {
  ViewState v;
  v.SetViewport(1600, 1000);
  v.SetPicture(8000, 8000);
  v.SetScroll(3000, 2000);
  ASSERT_EQ(v.PictureX(800), 3800);
  ASSERT_EQ(v.PictureY(500), 2500);
  v.SetZoom(Zoom{false, 2}, 800, 500);  // 1/4
  EXPECT_EQ(v.ScrollX(), 150);
  EXPECT_EQ(v.ScrollY(), 125);
  EXPECT_EQ(v.PictureX(800) / 4, 3800 / 4);  // the same four-pixel block
  EXPECT_EQ(v.PictureY(500) / 4, 2500 / 4);
  v.SetZoom(Zoom{false, 6}, 800, 500);  // 4x
  EXPECT_EQ(v.PictureX(800), 3800);
  EXPECT_EQ(v.PictureY(500), 2500);
  // Near an edge the scroll range wins over the anchor.
  v.SetZoom(Zoom::OneToOne(), 0, 0);
  v.SetScroll(0, 0);
  v.SetZoom(Zoom{false, 7}, 0, 0);
  EXPECT_EQ(v.ScrollX(), 0);
  v.SetZoom(Zoom{false, 0}, 1599, 999);
  EXPECT_EQ(v.ScrollX(), 0);  // 500 x 500 content: nothing to scroll
  EXPECT_EQ(v.MaxScrollY(), 0);
}

TEST(ViewState, StepsFromAFitGoToTheNeighbouringSteps) {
  ViewState v;
  v.SetPicture(8000, 8000);
  v.SetViewport(1600, 1000);
  v.SetZoom(Zoom::Fit(), 0, 0);
  ASSERT_EQ(v.scale(), (Scale{1, 8}));
  EXPECT_EQ(v.ContentWidth(), 1000);
  EXPECT_TRUE(v.StepZoom(+1, 0, 0));
  EXPECT_EQ(v.scale(), (Scale{1, 4}));
  v.SetZoom(Zoom::Fit(), 0, 0);
  EXPECT_TRUE(v.StepZoom(-1, 0, 0));
  EXPECT_EQ(v.scale(), (Scale{1, 16}));
  EXPECT_FALSE(v.StepZoom(-1, 0, 0));
  v.SetZoom(Zoom{false, 7}, 0, 0);
  EXPECT_FALSE(v.StepZoom(+1, 0, 0));
  // A fit between two steps (1/6.2 here) steps to 1/4 and 1/8.
  v.SetViewport(1290, 1290);
  v.SetZoom(Zoom::Fit(), 0, 0);
  EXPECT_TRUE(v.StepZoom(+1, 0, 0));
  EXPECT_EQ(v.scale(), (Scale{1, 4}));
  v.SetZoom(Zoom::Fit(), 0, 0);
  EXPECT_TRUE(v.StepZoom(-1, 0, 0));
  EXPECT_EQ(v.scale(), (Scale{1, 8}));
}

TEST(ViewState, ANewPictureKeepsTheZoomAndStartsAtTheTopLeft) {
  ViewState v;
  v.SetViewport(400, 300);
  v.SetPicture(2000, 2000);
  v.SetZoom(Zoom{false, 5}, 0, 0);
  v.SetScroll(900, 700);
  v.SetPicture(1000, 500);
  EXPECT_EQ(v.zoom(), (Zoom{false, 5}));
  EXPECT_EQ(v.ScrollX(), 0);
  EXPECT_EQ(v.ScrollY(), 0);
  EXPECT_EQ(v.ContentWidth(), 2000);
}

TEST(ZoomCode, SettingsValuesRoundTripAndUnknownOnesAreOneToOne) {
  const std::pair<int, Zoom> known[] = {{0, Zoom::Fit()},      {1, Zoom::OneToOne()}, {8, Zoom{false, 7}},
                                        {2, Zoom{false, 5}},   {-2, Zoom{false, 3}},  {-16, Zoom{false, 0}}};
  for (const auto& [code, zoom] : known) {
    EXPECT_EQ(ZoomFromCode(code), zoom) << code;
    EXPECT_EQ(ZoomCode(zoom), code) << code;
  }
  for (int bad : {3, -1, 16, -32, 100}) EXPECT_EQ(ZoomFromCode(bad), Zoom::OneToOne()) << bad;
}

}  // namespace
}  // namespace tav1::view
