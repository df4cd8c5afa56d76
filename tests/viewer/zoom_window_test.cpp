// The zoom window: title, zoom steps and limits, fit and 1:1, the wheel,
// painting at a zoom factor, reuse and Escape.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "image_dispatcher.h"
#include "nist_engine.h"
#include "zoom_window.h"

namespace {

// Sample files live under the folder given by VAZI_CORPUS_DIR at build time.
std::string Corpus(const char* name) { return std::string(VAZI_CORPUS_DIR) + "/" + name; }

// A picture whose pixels tell where they are.
QImage Pattern(int w, int h) {
  // Red is x mod 256 and green is y mod 256, so below 256 pixels a painted pixel shows which
  // source pixel drew it.
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 3) % 256));
  return image;
}

class ZoomWindowTest : public ::testing::Test {
 protected:
  // The engine is created once; messages are swallowed so no test waits on a box.
  void SetUp() override {
    if (!nist_initialized) NIST_Engine_Create();
    SetNISTMessagePresenter([](const std::string&) {});
  }
  void TearDown() override {
    // ShowInZoomWindow reuses an open window, so each test deletes it here to start without one.
    if (ZoomWindow* w = CurrentZoomWindow()) delete w;
    AllNistHasChanged(1);
    clearNist();
    SetNISTMessagePresenter(nullptr);
  }
};

// An empty image opens no window and returns null.
TEST_F(ZoomWindowTest, NothingToShowOpensNothing) { EXPECT_EQ(ShowInZoomWindow(QImage(), 4, 0, ""), nullptr); }

TEST_F(ZoomWindowTest, TitleNamesTypeIdcFingerAndSize) {
  ASSERT_EQ(ReadBinaryNistFile(Corpus("type_6_wvu.an2")), 1);
  CreateAllRecordBitmaps();
  const NistRecord& r = *list_type6_high_resolution_binary_fingerprint_image[10];
  // Index 10 is the eleventh Type-6 record, whose IDC the title gives as 11.
  ZoomWindow* w = ShowInZoomWindow(RecordImage(r), 6, 10, "");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(),
            "Tarvelix NIST (ANSI/NIST-ITL 1-2000) viewer - Type-6 record, IDC 11, Plain left four fingers (14), "
            "1600x950");
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Zoom(), 1.0);  // the print at full size
  // At zoom 1 the canvas is exactly the print's 1600 by 950 pixels.
  EXPECT_EQ(w->Canvas()->size(), QSize(1600, 950));

  // A second print reuses the window.
  ZoomWindow* again = ShowInZoomWindow(Pattern(40, 30), 6, 0, "custom");
  EXPECT_EQ(again, w);
  EXPECT_EQ(w->windowTitle(), "Tarvelix NIST (ANSI/NIST-ITL 1-2000) viewer - custom");
  EXPECT_EQ(w->Image().size(), QSize(40, 30));
}

TEST_F(ZoomWindowTest, ZoomStepsLimitsFitAndActualSize) {
  ZoomWindow* w = ShowInZoomWindow(Pattern(800, 750), 4, -1, "print");
  ASSERT_NE(w, nullptr);
  // The window is smaller than the 800 by 750 image, so fitting has to shrink it.
  w->resize(500, 400);
  QApplication::processEvents();

  w->ZoomInAction()->trigger();
  EXPECT_DOUBLE_EQ(w->Zoom(), 1.25);
  // 800 × 1.25 = 1000 and 750 × 1.25 = 937.5, which the canvas rounds to 938.
  EXPECT_EQ(w->Canvas()->size(), QSize(1000, 938));
  w->ZoomOutAction()->trigger();
  EXPECT_DOUBLE_EQ(w->Zoom(), 1.0);

  // Far more steps than needed: zoom stops at kMaxZoom and Zoom In is disabled there; the same
  // holds at kMinZoom for Zoom Out.
  for (int i = 0; i < 40; ++i) w->ZoomIn();
  EXPECT_DOUBLE_EQ(w->Zoom(), ZoomWindow::kMaxZoom);
  EXPECT_FALSE(w->ZoomInAction()->isEnabled());
  for (int i = 0; i < 80; ++i) w->ZoomOut();
  EXPECT_DOUBLE_EQ(w->Zoom(), ZoomWindow::kMinZoom);
  EXPECT_FALSE(w->ZoomOutAction()->isEnabled());

  w->FitAction()->trigger();
  const QSize room = w->ScrollArea()->maximumViewportSize();
  const QSize canvas = w->Canvas()->size();
  EXPECT_LE(canvas.width(), room.width());
  EXPECT_LE(canvas.height(), room.height());
  // Fit keeps the aspect ratio: neither side is larger than the viewport, and at least one side
  // fills it to within a pixel.
  EXPECT_TRUE(std::abs(canvas.width() - room.width()) <= 1 || std::abs(canvas.height() - room.height()) <= 1);

  w->ActualSizeAction()->trigger();
  EXPECT_DOUBLE_EQ(w->Zoom(), 1.0);
  EXPECT_EQ(w->Canvas()->size(), QSize(800, 750));
}

TEST_F(ZoomWindowTest, CanvasPaintsTheImageAtTheZoomFactor) {
  const QImage image = Pattern(60, 40);
  ZoomWindow* w = ShowInZoomWindow(image, 4, -1, "pattern");
  ASSERT_NE(w, nullptr);
  // At zoom 2 each source pixel covers a 2 by 2 block, so the canvas is 120 by 80.
  w->SetZoom(2.0);
  const QImage shown = w->Canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(120, 80));
  // Sampling at 2x + 1, 2y + 1 reads inside each block.
  for (const QPoint p : {QPoint(0, 0), QPoint(59, 39), QPoint(31, 7), QPoint(12, 33)})
    EXPECT_EQ(shown.pixel(p.x() * 2 + 1, p.y() * 2 + 1), image.pixel(p)) << p.x() << "," << p.y();
}

TEST_F(ZoomWindowTest, TheWheelZoomsAroundThePointer) {
  ZoomWindow* w = ShowInZoomWindow(Pattern(800, 750), 4, -1, "print");
  ASSERT_NE(w, nullptr);
  w->resize(400, 300);
  QApplication::processEvents();
  QWidget* viewport = w->ScrollArea()->viewport();
  const QPoint at(100, 80);
  // The image point under the pointer, in source pixels, before zooming.
  const QPointF before = w->Canvas()->mapFrom(viewport, at) / w->Zoom();

  // A delta of 120 is one notch up, which is one zoom step, 1.0 to 1.25.
  QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &up);
  EXPECT_DOUBLE_EQ(w->Zoom(), 1.25);
  const QPointF after = w->Canvas()->mapFrom(viewport, at) / w->Zoom();
  // The image point under the pointer stays within one source pixel, so the view zooms around the
  // pointer rather than the corner.
  EXPECT_NEAR(after.x(), before.x(), 1.0);
  EXPECT_NEAR(after.y(), before.y(), 1.0);

  QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &down);
  EXPECT_DOUBLE_EQ(w->Zoom(), 1.0);

  // Dragging scrolls.
  const int x0 = w->ScrollArea()->horizontalScrollBar()->value();
  // Dragging the content 50 pixels left moves the horizontal scroll bar 50 to the right.
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 150), viewport->mapToGlobal(QPointF(150, 150)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
  EXPECT_EQ(w->ScrollArea()->horizontalScrollBar()->value(), x0 + 50);
}

TEST_F(ZoomWindowTest, EscapeClosesTheWindow) {
  // QPointer turns null once the window is destroyed, which the last checks rely on.
  QPointer<ZoomWindow> w = ShowInZoomWindow(Pattern(50, 50), 4, -1, "print");
  ASSERT_TRUE(w);
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  // The window is deleted through a deferred delete, so these events must run before w becomes
  // null.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(CurrentZoomWindow(), nullptr);
}

}  // namespace
